// Lines and outlines are drawn without anti-aliasing through pixel centres, so a one-pixel line
// covers exactly the pixels between its end points; text keeps cairo's anti-aliasing. The device
// wraps the target's pixels in a cairo image surface (cairo's ARGB32 is the kit's pixel format),
// and each image drawn in a surface of its own for the one call.
#include "CairoDrawDevice.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace kit {
namespace {

// Editors of instances on several threads draw text at once; the answers are shared.
std::mutex familyMutex;
// Takes no lock itself: the caller holds familyMutex for as long as it uses the map.
std::map<std::string, std::string>& familyCache() {
    static auto* cache = new std::map<std::string, std::string>; // never destroyed: used up to exit
    return *cache;
}

// Asks for the best match and takes its first family name. Each failure falls back to the name as
// given, so the caller has a string to hand to cairo in any case.
std::string askFontconfig(const std::string& name) {
    std::string family = name;
    if (!FcInit()) return family;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
    if (!pattern) return family;
    // Both substitutions must come before FcFontMatch: they bring in the configured aliases and
    // fill in the properties the name leaves open.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    if (match) {
        FcChar8* found = nullptr;
        if (FcPatternGetString(match, FC_FAMILY, 0, &found) == FcResultMatch && found)
            family = reinterpret_cast<const char*>(found);
        // The found string belongs to the match, so it had to be copied into family before this.
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return family;
}

// Copies no pixels: the surface refers to the caller's memory, which must outlive it. On failure
// cairo returns an error surface, not null, so callers test the status and destroy the surface
// either way.
cairo_surface_t* wrap(const PixelView& pixels) {
    return cairo_image_surface_create_for_data(pixels.data, CAIRO_FORMAT_ARGB32, pixels.width, pixels.height,
                                               pixels.stride);
}

// Owns the surface reference it is given and the context made on it. Drawing methods change the
// context between cairo_save and cairo_restore, so the clip from setClip survives them.
class CairoDrawDevice : public DrawDevice {
public:
    explicit CairoDrawDevice(cairo_surface_t* s) : surface(s), cr(cairo_create(s)) {}
    ~CairoDrawDevice() override {
        cairo_surface_flush(surface);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    CairoDrawDevice(const CairoDrawDevice&) = delete;
    CairoDrawDevice& operator=(const CairoDrawDevice&) = delete;

    void setClip(const CRect& clip) override {
        // cairo_clip intersects with the clip in force, so without the reset successive clips
        // could only shrink.
        cairo_reset_clip(cr);
        // cairo takes a negative width as a rectangle extending the other way: left 10 and right 4
        // would open columns 4 to 9. Clamped to 0, it hides everything.
        cairo_rectangle(cr, clip.left, clip.top, std::max(0, clip.width()), std::max(0, clip.height()));
        cairo_clip(cr);
    }
    void resetClip() override { cairo_reset_clip(cr); }

    void fillRect(const CRect& r, const CColor& colour) override {
        if (r.isEmpty()) return;
        cairo_save(cr);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        source(colour);
        cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
        cairo_fill(cr);
        cairo_restore(cr);
    }

    void frameRect(const CRect& r, const CColor& colour, int32_t lineWidth) override {
        if (r.isEmpty()) return;
        cairo_save(cr);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        source(colour);
        cairo_set_line_width(cr, lineWidth);
        // For 0, 0, 75, 75 and width 1 the path runs from 0.5 to 74.5, so the stroke covers
        // columns 0 and 74 and stays inside the rectangle.
        cairo_rectangle(cr, r.left + 0.5, r.top + 0.5, r.width() - 1, r.height() - 1);
        cairo_stroke(cr);
        cairo_restore(cr);
    }

    void drawLine(const CPoint& from, const CPoint& to, const CColor& colour, int32_t lineWidth) override {
        cairo_save(cr);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        source(colour);
        cairo_set_line_width(cr, lineWidth);
        // Square caps add half the line width at each end: from pixel 2 to pixel 5 with width 1,
        // the path 2.5 to 5.5 grows to 2 to 6 and covers both end pixels.
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
        cairo_move_to(cr, from.h + 0.5, from.v + 0.5);
        cairo_line_to(cr, to.h + 0.5, to.v + 0.5);
        cairo_stroke(cr);
        cairo_restore(cr);
    }

    void drawImage(const PixelView& image, const CRect& destination, const CPoint& offset) override {
        if (image.isEmpty() || destination.isEmpty()) return;
        cairo_surface_t* picture = wrap(image);
        if (cairo_surface_status(picture) == CAIRO_STATUS_SUCCESS) {
            cairo_save(cr);
            // Narrows the clip already set, and only until the restore below.
            cairo_rectangle(cr, destination.left, destination.top, destination.width(), destination.height());
            cairo_clip(cr);
            // Places the image's origin: with destination.left 100 and offset.h 30 it lies at 70,
            // so image column 30 lands on 100. Where the image does not reach, the destination
            // keeps its pixels.
            cairo_set_source_surface(cr, picture, destination.left - offset.h, destination.top - offset.v);
            // The filter belongs to the source pattern, so it must be set after the source is.
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
            cairo_paint(cr);
            cairo_restore(cr);
        }
        // The restore has already put back the earlier source, so the context no longer holds this
        // surface when the caller's pixels go away.
        cairo_surface_destroy(picture);
    }

    int32_t textWidth(const char* text, const FontSpec& font) override {
        if (!text) return 0;
        // No save here, so the font stays selected; this does no harm because both text methods
        // select their own first.
        selectFont(font);
        cairo_text_extents_t extents;
        cairo_text_extents(cr, text, &extents);
        return static_cast<int32_t>(extents.x_advance + 0.5);
    }

    void drawText(const char* text, const CRect& box, const FontSpec& font, const CColor& colour,
                  CHoriTxtAlign align) override {
        if (!text || box.isEmpty()) return;
        cairo_save(cr);
        cairo_rectangle(cr, box.left, box.top, box.width(), box.height());
        cairo_clip(cr);
        selectFont(font);
        cairo_font_extents_t fontExtents;
        cairo_font_extents(cr, &fontExtents);
        cairo_text_extents_t extents;
        cairo_text_extents(cr, text, &extents);
        double x = box.left;
        // Text wider than the box starts left of it and is clipped on both sides: advance 70 in a
        // box of 50 at left 10 gives x = 0.
        if (align == kCenterText)
            x = box.left + (box.width() - extents.x_advance) / 2.0;
        else if (align == kRightText)
            x = box.right - extents.x_advance;
        // With top 0, height 20, ascent 11 and descent 3 the baseline is 14: the text spans 3 to
        // 17, with 3 pixels free above and below.
        const double baseline = box.top + (box.height() + fontExtents.ascent - fontExtents.descent) / 2.0;
        source(colour);
        cairo_move_to(cr, static_cast<int>(x), static_cast<int>(baseline + 0.5));
        cairo_show_text(cr, text);
        // Underline is the highest style bit, so bold plus underline (5) is underlined but not
        // bold, in step with selectFont.
        if (font.style >= kUnderlineFace) {
            cairo_set_line_width(cr, 1);
            // For a baseline of 14 this is 15.5, the centre of pixel row 15, so the line fills
            // that row and leaves row 14 free.
            const double y = static_cast<int>(baseline + 0.5) + 1.5;
            cairo_move_to(cr, static_cast<int>(x), y);
            cairo_line_to(cr, static_cast<int>(x) + extents.x_advance, y);
            cairo_stroke(cr);
        }
        cairo_restore(cr);
    }

    void flush() override { cairo_surface_flush(surface); }

private:
    void source(const CColor& c) {
        cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
    }
    void selectFont(const FontSpec& font) {
        // Several style bits: the highest one counts.
        const bool bold = font.style == kBoldFace;
        // Bold plus italic (3) gives italic alone.
        const bool italic = font.style >= kItalicFace && font.style < kUnderlineFace;
        const std::string family = resolveFontFamily(font.name);
        cairo_select_font_face(cr, family.c_str(), italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                               bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, font.size);
    }

    cairo_surface_t* surface;
    cairo_t* cr;
};

} // namespace

// Holds the lock through the fontconfig query, so threads asking for the same name cause one
// lookup. Fallback answers are cached as well, and a null name shares the entry of "Arial". The
// result is a copy, usable after the lock is gone.
std::string resolveFontFamily(const char* name) {
    const std::string key = name ? name : "Arial";
    std::lock_guard<std::mutex> lock(familyMutex);
    auto& cache = familyCache();
    auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    return cache.emplace(key, askFontconfig(key)).first->second;
}

std::unique_ptr<DrawDevice> createDrawDevice(const PixelView& target) {
    if (target.isEmpty()) return nullptr;
    cairo_surface_t* surface = wrap(target);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // The kit's pixels may have been written directly since cairo last saw them.
    cairo_surface_mark_dirty(surface);
    // The device takes over the surface reference and releases it in its destructor.
    return std::make_unique<CairoDrawDevice>(surface);
}

} // namespace kit
