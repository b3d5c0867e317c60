// tzm-skin: writes the five skin pictures of the de-esser panel into a folder.
//   tzm-skin <output folder> [--preview <file.png>]
// The preview lays a few control pictures over the background at twice the size, for judging the
// look without building the editor.
// Each file is written under a temporary name and renamed when complete.
#include "SkinPictures.h"

#include <cairo.h>
#include <cstdio>
#include <string>

namespace {

// Writes a picture to a temporary file beside its final name, then renames it. A reader therefore
// finds either the whole PNG or whatever stood there before. The folder is not created, so a
// missing one ends in the first error branch.
bool writePng(cairo_surface_t* surface, const std::string& folder, const char* name) {
    const std::string path = folder + "/" + name;
    const std::string temporary = path + ".tmp";
    cairo_surface_flush(surface);
    if (cairo_surface_write_to_png(surface, temporary.c_str()) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "tzm-skin: cannot write %s\n", temporary.c_str());
        // A failed write can leave part of a file behind, so the temporary name is cleared on both
        // error paths.
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "tzm-skin: cannot rename %s to %s\n", temporary.c_str(), path.c_str());
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

namespace skin {
// An opaque picture (RGB24: the PNG is written without an alpha channel).
struct Picture {
    cairo_surface_t* surface;
    cairo_t* cr;
    // The context is created from the surface, so the surface has to stay declared before it:
    // members are initialised in order of declaration, whatever the initialiser list says.
    Picture(int width, int height)
        : surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)), cr(cairo_create(surface)) {}
    ~Picture() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    // A copy would hold the same two cairo handles and the destructor would release them twice.
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
};
} // namespace skin

namespace {

// Background with the knob at 40 %, Auto Threshold and B and M lit and the meter at 6 dB, at 2x.
bool writePreview(const skin::Picture& background, const skin::Picture& knob, const skin::Picture& button,
                  const skin::Picture& meter, const std::string& path) {
    using namespace skin;
    Picture panel(kPanelWidth * 2, kPanelHeight * 2);
    cairo_scale(panel.cr, 2, 2);
    // Draws one picture of a vertical strip at (x, y), with h the height of a single picture. The
    // source is shifted up by the pictures before it: knob picture 24 at y = 27 puts the strip's
    // top at 27 - 24 * 75 = -1773, so its rows 1800 to 1874 land on 27 to 101. The clip hides the
    // rest of the strip.
    auto blit = [&](const Picture& from, double x, double y, double h, int picture) {
        cairo_save(panel.cr);
        cairo_rectangle(panel.cr, x, y, cairo_image_surface_get_width(from.surface), h);
        cairo_clip(panel.cr);
        cairo_set_source_surface(panel.cr, from.surface, x, y - picture * h);
        // Each source pixel becomes a clean 2 x 2 square; a smoothing filter would blur the
        // details the preview is there to judge.
        cairo_pattern_set_filter(cairo_get_source(panel.cr), CAIRO_FILTER_NEAREST);
        cairo_paint(panel.cr);
        cairo_restore(panel.cr);
    };
    blit(background, 0, 0, kPanelHeight, 0);
    // Picture 24 of the 61 stands for 24 / 60 = 0.4.
    blit(knob, kKnobLeft, kKnobTop, kKnobSize, 24);
    blit(button, kAutoLeft, kButtonTop, kButtonSize, 1);
    blit(button, kFilterLeft, kButtonTop, kButtonSize, 0);
    blit(button, kActiveLeft, kButtonTop, kButtonSize, 1);
    blit(button, kPairLeft, kSettingTop, kButtonSize, 0);
    blit(button, kPairRight, kSettingTop, kButtonSize, 1);
    blit(button, kPairLeft, kModeTop, kButtonSize, 1);
    blit(button, kPairRight, kModeTop, kButtonSize, 0);
    blit(meter, kMeterLeft, kMeterTop, kMeterHeight, 3);
    // Splits the path for writePng, which joins it again: "out/a.png" gives "out" and "a.png", a
    // bare "a.png" gives "." as the folder.
    const size_t slash = path.rfind('/');
    return writePng(panel.surface, slash == std::string::npos ? "." : path.substr(0, slash),
                    path.substr(slash == std::string::npos ? 0 : slash + 1).c_str());
}

} // namespace

// Returns 0 when everything was written, 1 when a file could not be written and 2 for wrong
// arguments.
int main(int argc, char** argv) {
    const bool preview = argc == 4 && std::string(argv[2]) == "--preview";
    if (argc != 2 && !preview) {
        std::fprintf(stderr, "usage: tzm-skin <output folder> [--preview <file.png>]\n");
        return 2;
    }
    const std::string folder = argv[1];
    using namespace skin;

    // Has to be drawn before the knob strip, since every knob frame copies the plate behind it
    // from this surface.
    Picture background(kPanelWidth, kPanelHeight);
    drawBackground(background.cr);

    Picture knob(kKnobSize, kKnobSize * kKnobFrames);
    for (int frame = 0; frame < kKnobFrames; ++frame) {
        cairo_save(knob.cr);
        cairo_translate(knob.cr, 0, frame * kKnobSize);
        // Keeps a frame's drawing inside its own 75 rows, so nothing spills into its neighbours in
        // the strip.
        cairo_rectangle(knob.cr, 0, 0, kKnobSize, kKnobSize);
        cairo_clip(knob.cr);
        // Dividing by 60 rather than 61 makes the first frame exactly 0 and the last exactly 1;
        // over the 300 degree sweep that is 5 degrees a frame.
        drawKnobFrame(knob.cr, background.surface, frame / static_cast<double>(kKnobFrames - 1));
        cairo_restore(knob.cr);
    }

    // Two pictures, unlit above lit, so the lit state serves as the picture number.
    Picture button(kButtonSize, kButtonSize * 2);
    for (int lit = 0; lit < 2; ++lit) {
        cairo_save(button.cr);
        cairo_translate(button.cr, 0, lit * kButtonSize);
        drawButton(button.cr, lit == 1);
        cairo_restore(button.cr);
    }

    Picture meter(kMeterWidth, kMeterHeight * kMeterFrames);
    for (int frame = 0; frame < kMeterFrames; ++frame) {
        cairo_save(meter.cr);
        cairo_translate(meter.cr, 0, frame * kMeterHeight);
        drawMeterFrame(meter.cr, frame);
        cairo_restore(meter.cr);
    }

    Picture about(kPanelWidth, kPanelHeight);
    drawAbout(about.cr);

    // Stops at the first failure; files renamed before it stay in the folder.
    const bool ok =
        writePng(background.surface, folder, "Background.png") &&
        writePng(knob.surface, folder, "Knob.png") && writePng(button.surface, folder, "Button.png") &&
        writePng(meter.surface, folder, "MeterGR.png") && writePng(about.surface, folder, "About.png");
    if (ok && preview && !writePreview(background, knob, button, meter, argv[3])) return 1;
    return ok ? 0 : 1;
}
