// The five skin pictures of the de-esser panel (see SkinPictures.h). A dark brushed-metal front
// plate with light print and amber lamps; every control picture is opaque, so it looks the same
// whatever the kit does with transparency.
#include "SkinPictures.h"

#include "SkinPaint.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <tuple>

namespace skin {
namespace {

// Paints the whole front panel and the pictures laid over it. drawBackground composes the panel
// from the helpers in the unnamed namespace, working in panel coordinates, while the knob, button
// and meter functions draw at 0, 0 of their own small picture. Both sides use the same position
// constants and the same knobAngle and polar, which is what makes the pointer meet its tick and
// each lamp sit under its mark. The background has to be finished before drawKnobFrame, which
// copies a patch of it. The colours below are shared by all parts, so changing one alters several
// pictures.
const Rgb kPlate = hex(0x34373c);
const Rgb kPrint = hex(0xe6e6e1);
const Rgb kPrintDim = hex(0x9a9da1);
// Small print (under 8 px) a step brighter than kPrintDim, so it stays readable at 100 %.
const Rgb kPrintSmall = hex(0xc4c6c8);
const Rgb kAmber = hex(0xffad2e);
const Rgb kWell = hex(0x141517);

// Knob centre in panel coordinates. It matches the centre kKnobSize / 2 inside a frame once that
// frame is placed at (kKnobLeft, kKnobTop), so ticks and pointer turn about the same point.
constexpr double kKnobCx = kKnobLeft + kKnobSize / 2.0;
constexpr double kKnobCy = kKnobTop + kKnobSize / 2.0;
// The knob turns clockwise through 300 degrees centred on the top (the framework knob's angle range):
// 0 at the lower left, 20 at the lower right.
constexpr double kSweepStart = -150.0 * M_PI / 180.0;
constexpr double kSweep = 300.0 * M_PI / 180.0;

// Takes a value of 0..1 and returns radians from the top: 0 gives -150 degrees, 0.5 gives straight
// up, 1 gives +150. Values outside that range are not limited.
double knobAngle(double value) {
    return kSweepStart + kSweep * value;
}
// Point at a clockwise angle from the top, at a radius around a centre.
void polar(double cx, double cy, double radius, double angle, double& x, double& y) {
    // Sine goes with x and cosine is subtracted from y because y grows downwards. Angle 0 gives
    // the point straight above the centre, and -150 degrees lies half a radius to the left and
    // 0.87 of a radius below.
    x = cx + radius * std::sin(angle);
    y = cy - radius * std::cos(angle);
}

// Starting point for all print on the panel. Alignment stays centred and spacing 0 unless the
// caller changes them on the returned copy.
TextStyle label(double size, bool bold = true, Rgb colour = kPrint) {
    TextStyle s;
    s.size = size;
    s.bold = bold;
    s.colour = colour;
    return s;
}

// A dark line with a faint light one a pixel further right and down, which reads as a groove. The
// half-pixel offsets keep straight lines sharp: a vertical line at x = 99 fills pixel column 99
// dark and column 100 light.
void engravedLine(cairo_t* cr, double x0, double y0, double x1, double y1) {
    cairo_set_line_width(cr, 1.0);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
    cairo_move_to(cr, x0 + 0.5, y0 + 0.5);
    cairo_line_to(cr, x1 + 0.5, y1 + 0.5);
    cairo_stroke(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.10);
    cairo_move_to(cr, x0 + 1.5, y0 + 1.5);
    cairo_line_to(cr, x1 + 1.5, y1 + 1.5);
    cairo_stroke(cr);
}

void drawPlate(cairo_t* cr) {
    brushedMetal(cr, 0, 0, kPanelWidth, kPanelHeight, kPlate, 0.035, 0x7a3u);
    // Soft vertical shading: a little lighter at the top edge, darker towards the bottom.
    cairo_pattern_t* shade = cairo_pattern_create_linear(0, 0, 0, kPanelHeight);
    cairo_pattern_add_color_stop_rgba(shade, 0, 1, 1, 1, 0.08);
    // Fully transparent halfway down, so the metal shows unchanged there.
    cairo_pattern_add_color_stop_rgba(shade, 0.5, 1, 1, 1, 0.0);
    cairo_pattern_add_color_stop_rgba(shade, 1, 0, 0, 0, 0.18);
    cairo_rectangle(cr, 0, 0, kPanelWidth, kPanelHeight);
    cairo_set_source(cr, shade);
    cairo_fill(cr);
    cairo_pattern_destroy(shade);
    // Bevelled plate edge.
    cairo_set_line_width(cr, 1.0);
    // Inset by half a pixel so the 1 pixel stroke fills the outermost pixel row and column instead
    // of being cut in half by the picture's edge.
    cairo_rectangle(cr, 0.5, 0.5, kPanelWidth - 1, kPanelHeight - 1);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.8);
    cairo_stroke(cr);
    // Runs up the left side and along the top only, just inside the dark outline, so the plate
    // seems lit from the top left like the recesses.
    cairo_move_to(cr, 1.5, kPanelHeight - 1.5);
    cairo_line_to(cr, 1.5, 1.5);
    cairo_line_to(cr, kPanelWidth - 1.5, 1.5);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.18);
    cairo_stroke(cr);
    screw(cr, 9, 10, 3.5, 0.3);
    screw(cr, 9, kPanelHeight - 10, 3.5, 1.1);
    screw(cr, kPanelWidth - 9, 10, 3.5, 0.7);
    screw(cr, kPanelWidth - 9, kPanelHeight - 10, 3.5, 0.1);
    // Section dividers.
    engravedLine(cr, 99, 12, 99, kPanelHeight - 13);
    engravedLine(cr, 203, 12, 203, kPanelHeight - 13);
    engravedLine(cr, 373, 12, 373, kPanelHeight - 13);
    engravedLine(cr, 497, 12, 497, kPanelHeight - 13);
}

void drawTitle(cairo_t* cr) {
    TextStyle vendor = label(10.5, true, kAmber);
    vendor.spacing = 3.0;
    printText(cr, "TZM", 56, 45, vendor);
    TextStyle name = label(19.0, true);
    printText(cr, "De-Esser", 56, 67, name);
    cairo_set_source_rgba(cr, kAmber.r, kAmber.g, kAmber.b, 0.8);
    // Spans 22 to 90, so its middle is 56, the x on which the title lines are centred.
    cairo_rectangle(cr, 22, 73, 68, 1.2);
    cairo_fill(cr);
    TextStyle sub = label(6.5, true, kPrintSmall);
    printText(cr, "SIBILANCE PROCESSOR", 56, 84, sub);
}

void drawKnobScale(cairo_t* cr) {
    // Dark well under the knob, then the tick ring: 21 ticks for 0..20, longer every 5.
    cairo_arc(cr, kKnobCx, kKnobCy + 1, 29.5, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    cairo_fill(cr);
    for (int tick = 0; tick <= 20; ++tick) {
        const bool major = tick % 5 == 0;
        // Tick 5 gives 0.25 and thus -75 degrees, the same angle the pointer takes for that value.
        const double a = knobAngle(tick / 20.0);
        double x0, y0, x1, y1;
        // All ticks end at radius 36; the major ones start further in, which makes them longer.
        // Both start outside the well's 29.5.
        polar(kKnobCx, kKnobCy, major ? 30.5 : 32.0, a, x0, y0);
        polar(kKnobCx, kKnobCy, 36.0, a, x1, y1);
        cairo_set_line_width(cr, major ? 1.6 : 1.0);
        setColour(cr, major ? kPrint : kPrintDim);
        cairo_move_to(cr, x0, y0);
        cairo_line_to(cr, x1, y1);
        cairo_stroke(cr);
    }
    TextStyle num = label(7.5, true);
    for (int tick = 0; tick <= 20; tick += 5) {
        double x, y;
        polar(kKnobCx, kKnobCy, 43.5, knobAngle(tick / 20.0), x, y);
        // The end marks sit low beside the knob: move them out sideways, clear of the caption.
        if (tick == 0) x -= 7, y -= 4;
        if (tick == 20) x += 7, y -= 4;
        // Room for two digits and the terminator, enough for 20.
        char text[4];
        std::snprintf(text, sizeof text, "%d", tick);
        // The y passed is a baseline, so it is lowered by 2.7 to centre the digits on the computed
        // point.
        printText(cr, text, x, y + 2.7, num);
    }
    printText(cr, "S-Reduction", kKnobCx, 115, label(8.5));
}

void drawMeterScale(cairo_t* cr) {
    // The recess is 2 pixels larger than the meter picture on every side, which leaves a dark rim
    // once a frame is laid over it.
    recess(cr, kMeterLeft - 2, kMeterTop - 2, kMeterWidth + 4, kMeterHeight + 4, 2, kWell);
    TextStyle num = label(7.0, true, kPrint);
    // The cast keeps the fraction, as in drawMeterFrame; both must divide alike, or the marks
    // drift away from the lamps.
    const double segment = kMeterWidth / static_cast<double>(kMeterSegments);
    // Segment i from the left marks 20 - 2 i dB of reduction.
    for (int i = 0; i < kMeterSegments; i += 3) {
        char text[8];
        // Only every third segment gets a number, so the row reads -20, -14, -8 and so on from the
        // left.
        std::snprintf(text, sizeof text, "-%d", 20 - 2 * i);
        const double x = kMeterLeft + (i + 0.5) * segment;
        printText(cr, text, x, kMeterTop - 5, num);
    }
    for (int i = 0; i < kMeterSegments; ++i) {
        // Snaps the tick to the middle of a pixel column so that it stays sharp: 230.9 becomes
        // 230.5.
        const double x = std::floor(kMeterLeft + (i + 0.5) * segment) + 0.5;
        cairo_set_line_width(cr, 1.0);
        setColour(cr, kPrintDim);
        cairo_move_to(cr, x, kMeterTop - 4);
        cairo_line_to(cr, x, kMeterTop - (i % 3 == 0 ? 2.5 : 3.0));
        cairo_stroke(cr);
    }
    TextStyle caption = label(8.0, true);
    caption.align = Align::Right;
    printText(cr, "SR", kMeterLeft - 5, kMeterTop + 12.5, caption);
    caption.align = Align::Left;
    printText(cr, "dB", kMeterLeft + kMeterWidth + 5, kMeterTop + 12.5, caption);
}

// Takes the button's own top left corner and sinks a well 1 pixel wider on each side, so a rim
// shows around the button picture.
void buttonWell(cairo_t* cr, double left, double top) {
    recess(cr, left - 1, top - 1, kButtonSize + 2, kButtonSize + 2, 2.5, kWell);
}

void drawButtonLabels(cairo_t* cr) {
    const double mid = kButtonSize / 2.0;
    for (double left : {kAutoLeft, kFilterLeft, kActiveLeft})
        buttonWell(cr, left, kButtonTop);
    printText(cr, "Auto", kAutoLeft + mid, 54, label(8.0));
    printText(cr, "Threshold", kAutoLeft + mid, 63.5, label(8.0));
    // Both voicings printed alike, each after a small lamp key: dark for "Male", lit for
    // "Female", the states the button below shows.
    TextStyle voicing = label(8.0);
    const double keySize = 5.0, keyGap = 3.0;
    // Measured with the longer of the two names. Both rows then share one left edge, and the block
    // as a whole is centred on the button.
    const double width = keySize + keyGap + textWidth(cr, "Female", voicing);
    // Rounded to a whole pixel so the sides of the small lamp keys stay crisp.
    const double keyLeft = std::round(kFilterLeft + mid - width / 2.0);
    voicing.align = Align::Left;
    // Both tuples must have the same type for this braced list to compile. The names decay to
    // const char*, and the baselines have to remain doubles: 54 in place of 54.0 would break the
    // loop.
    for (const auto& [name, baseline, lit] :
         {std::tuple{"Male", 54.0, false}, std::tuple{"Female", 63.5, true}}) {
        // The key's lower edge ends half a pixel above the baseline, so it stands level with the
        // letters beside it.
        roundedRect(cr, keyLeft, baseline - 5.5, keySize, keySize, 1.0);
        setColour(cr, lit ? kAmber : kWell);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 0.8);
        setColour(cr, kPrintDim);
        cairo_stroke(cr);
        printText(cr, name, keyLeft + keySize + keyGap, baseline, voicing);
    }
    // A single line, set on the lower baseline of the two-line captions so that it sits just as
    // close to its button.
    printText(cr, "Active", kActiveLeft + mid, 63.5, label(8.0));
}

void drawPairs(cairo_t* cr) {
    const double mid = kButtonSize / 2.0;
    // Two columns by two rows: each pass sinks the upper and the lower well of one column.
    for (double left : {kPairLeft, kPairRight}) {
        buttonWell(cr, left, kSettingTop);
        buttonWell(cr, left, kModeTop);
    }
    TextStyle letter = label(9.5);
    printText(cr, "A", kPairLeft + mid, kSettingTop - 5, letter);
    printText(cr, "B", kPairRight + mid, kSettingTop - 5, letter);
    printText(cr, "M", kPairLeft + mid, kModeTop + kButtonSize + 11, letter);
    printText(cr, "S", kPairRight + mid, kModeTop + kButtonSize + 11, letter);
    TextStyle side = label(7.0, true, kPrintSmall);
    side.align = Align::Right;
    // Right-aligned to end 5 pixels before the left column, so a longer word grows outwards and
    // never into the buttons.
    printText(cr, "SET", kPairLeft - 5, kSettingTop + 21, side);
    printText(cr, "MODE", kPairLeft - 5, kModeTop + 21, side);
}

// Fits the plate, the mark and the amber rule into the given rectangle. The rule keeps 12 from
// either side, so the width has to be more than 24.
void drawLogo(cairo_t* cr, double left, double top, double right, double bottom) {
    const double w = right - left, h = bottom - top;
    roundedRect(cr, left + 2, top + 2, w - 4, h - 4, 4);
    cairo_pattern_t* plate = cairo_pattern_create_linear(0, top, 0, bottom);
    cairo_pattern_add_color_stop_rgb(plate, 0, 0.16, 0.17, 0.19);
    cairo_pattern_add_color_stop_rgb(plate, 1, 0.07, 0.07, 0.08);
    cairo_set_source(cr, plate);
    // Keeps the path, so the pale outline below follows the plate's edge exactly.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(plate);
    cairo_set_line_width(cr, 1.0);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.22);
    cairo_stroke(cr);
    TextStyle mark = label(19.0, true, kPrint);
    mark.spacing = 1.5;
    printText(cr, "TZM", left + w / 2, top + h / 2 + 5.5, mark);
    cairo_set_source_rgba(cr, kAmber.r, kAmber.g, kAmber.b, 0.9);
    cairo_rectangle(cr, left + 12, top + h / 2 + 9, w - 24, 1.5);
    cairo_fill(cr);
}

} // namespace

// The plate must come first because it covers the whole panel. The other parts are printed on top
// of it.
void drawBackground(cairo_t* cr) {
    drawPlate(cr);
    drawTitle(cr);
    drawKnobScale(cr);
    drawMeterScale(cr);
    drawButtonLabels(cr);
    drawPairs(cr);
    drawLogo(cr, kLogoLeft, kLogoTop, kLogoRight, kLogoBottom);
}

void drawKnobFrame(cairo_t* cr, cairo_surface_t* background, double value) {
    // Shifts the panel picture so the knob's corner falls on 0, 0. The context and the background
    // need the same scale, or the copied ticks would not join those around the frame.
    cairo_set_source_surface(cr, background, -kKnobLeft, -kKnobTop);
    cairo_paint(cr);
    const double c = kKnobSize / 2.0;
    const double angle = knobAngle(value);
    // Drop shadow towards the lower right.
    cairo_arc(cr, c + 1.5, c + 2.5, 27.5, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
    cairo_fill(cr);
    // Knurled skirt: ridges that turn with the knob, lit from the top left.
    cairo_arc(cr, c, c, 27, 0, 2 * M_PI);
    // The gradient is fixed to the frame and ignores the angle, so only the ridges, the notch and
    // the pointer move from frame to frame.
    cairo_pattern_t* skirt = cairo_pattern_create_linear(c - 27, c - 27, c + 27, c + 27);
    cairo_pattern_add_color_stop_rgb(skirt, 0, 0.30, 0.31, 0.33);
    cairo_pattern_add_color_stop_rgb(skirt, 1, 0.06, 0.06, 0.07);
    cairo_set_source(cr, skirt);
    cairo_fill(cr);
    cairo_pattern_destroy(skirt);
    cairo_set_line_width(cr, 1.0);
    for (int ridge = 0; ridge < 48; ++ridge) {
        // One ridge every 7.5 degrees, turned along with the pointer.
        const double a = angle + ridge * 2 * M_PI / 48;
        double x0, y0, x1, y1;
        polar(c, c, 22.5, a, x0, y0);
        polar(c, c, 26.5, a, x1, y1);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
        cairo_move_to(cr, x0, y0);
        cairo_line_to(cr, x1, y1);
        cairo_stroke(cr);
    }
    // Amber index notch on the skirt.
    double px0, py0, px1, py1;
    polar(c, c, 21.5, angle, px0, py0);
    polar(c, c, 27.0, angle, px1, py1);
    cairo_set_line_width(cr, 2.2);
    setColour(cr, kAmber);
    cairo_move_to(cr, px0, py0);
    cairo_line_to(cr, px1, py1);
    cairo_stroke(cr);
    // Machined aluminium cap; the light stays put while the knob turns.
    cairo_arc(cr, c, c, 20, 0, 2 * M_PI);
    cairo_pattern_t* cap = cairo_pattern_create_radial(c - 7, c - 8, 1, c, c, 21);
    cairo_pattern_add_color_stop_rgb(cap, 0, 0.90, 0.90, 0.91);
    cairo_pattern_add_color_stop_rgb(cap, 0.7, 0.62, 0.63, 0.65);
    cairo_pattern_add_color_stop_rgb(cap, 1, 0.42, 0.43, 0.45);
    cairo_set_source(cr, cap);
    cairo_fill_preserve(cr);
    // Dropping our reference is enough here: the context keeps the gradient until the next source
    // is set.
    cairo_pattern_destroy(cap);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    // The step gives radii from 3 to 18. The next would be 20.5, beyond the cap, and the limit
    // stops before it.
    for (double r = 3; r < 19; r += 2.5) { // fine concentric machining rings
        cairo_arc(cr, c, c, r, 0, 2 * M_PI);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.06);
        cairo_stroke(cr);
    }
    // Pointer line on the cap.
    polar(c, c, 7.0, angle, px0, py0);
    polar(c, c, 18.0, angle, px1, py1);
    // Round ends add half the 2.4 line width, so the pointer reaches from 5.8 to 19.2 and still
    // stays within the cap's radius of 20.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 2.4);
    cairo_set_source_rgb(cr, 0.10, 0.10, 0.11);
    cairo_move_to(cr, px0, py0);
    cairo_line_to(cr, px1, py1);
    cairo_stroke(cr);
    // Restores the default ends. With round ones the index notch of a following frame on this
    // context would stick out past the skirt.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

// Fills the complete square first and then works inwards, each layer leaving a rim of the one
// before.
void drawButton(cairo_t* cr, bool lit) {
    const double s = kButtonSize;
    // Bezel: a dark square frame with a bevelled metal ring.
    cairo_rectangle(cr, 0, 0, s, s);
    setColour(cr, kWell);
    cairo_fill(cr);
    roundedRect(cr, 1, 1, s - 2, s - 2, 3);
    cairo_pattern_t* ring = cairo_pattern_create_linear(0, 0, s, s);
    cairo_pattern_add_color_stop_rgb(ring, 0, 0.55, 0.56, 0.58);
    cairo_pattern_add_color_stop_rgb(ring, 1, 0.16, 0.16, 0.18);
    cairo_set_source(cr, ring);
    cairo_fill(cr);
    cairo_pattern_destroy(ring);
    roundedRect(cr, 3.5, 3.5, s - 7, s - 7, 2.5);
    setColour(cr, hex(0x0b0b0c));
    cairo_fill(cr);
    // The cap: smoked lens, glowing amber when lit.
    const double inset = 5;
    roundedRect(cr, inset, inset, s - 2 * inset, s - 2 * inset, 2);
    // The bright inner circle sits 2 pixels above the centre, so the lens appears to bulge and
    // catch light from above.
    cairo_pattern_t* lens = cairo_pattern_create_radial(s / 2, s / 2 - 2, 1, s / 2, s / 2, s / 2);
    if (lit) {
        cairo_pattern_add_color_stop_rgb(lens, 0, 1.0, 0.93, 0.70);
        cairo_pattern_add_color_stop_rgb(lens, 0.45, 1.0, 0.70, 0.20);
        cairo_pattern_add_color_stop_rgb(lens, 1, 0.75, 0.38, 0.05);
    } else {
        cairo_pattern_add_color_stop_rgb(lens, 0, 0.30, 0.26, 0.22);
        cairo_pattern_add_color_stop_rgb(lens, 1, 0.14, 0.12, 0.11);
    }
    cairo_set_source(cr, lens);
    cairo_fill(cr);
    cairo_pattern_destroy(lens);
    // Reflection across the upper half of the lens.
    roundedRect(cr, inset + 1, inset + 1, s - 2 * inset - 2, (s - 2 * inset) * 0.42, 1.5);
    cairo_set_source_rgba(cr, 1, 1, 1, lit ? 0.22 : 0.10);
    cairo_fill(cr);
    // The half-pixel inset puts the 1 pixel outline just inside the lens edge.
    roundedRect(cr, inset + 0.5, inset + 0.5, s - 2 * inset - 1, s - 2 * inset - 1, 2);
    cairo_set_line_width(cr, 1.0);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.7);
    cairo_stroke(cr);
}

// Every picture repaints the whole meter, dim lamps included, so one can replace another without
// clearing.
void drawMeterFrame(cairo_t* cr, int picture) {
    cairo_rectangle(cr, 0, 0, kMeterWidth, kMeterHeight);
    setColour(cr, kWell);
    cairo_fill(cr);
    const double segment = kMeterWidth / static_cast<double>(kMeterSegments);
    // Picture n lights the n-th lamp from the right, since heavier reduction is marked further
    // left. Picture 0 yields -1, an index the loop never reaches, and leaves the meter dark.
    const int litFromLeft = picture > 0 ? kMeterSegments - picture : -1;
    for (int i = 0; i < kMeterSegments; ++i) {
        // Heavy reduction (left) red, medium amber, light (right) yellow-green.
        const Rgb colour = i < 3 ? hex(0xff3b2a) : i < 6 ? kAmber : hex(0xd8e830);
        // Both edges are rounded from the shared boundary and pulled in by 1, so lamps may differ
        // by a pixel in width but their gaps stay equal.
        const double x0 = std::round(i * segment) + 1.0;
        const double x1 = std::round((i + 1) * segment) - 1.0;
        const bool lit = i == litFromLeft;
        if (lit) { // glow around the lit lamp
            cairo_rectangle(cr, x0 - 1, 2, x1 - x0 + 2, kMeterHeight - 4);
            setColour(cr, colour, 0.35);
            cairo_fill(cr);
        }
        cairo_rectangle(cr, x0, 4, x1 - x0, kMeterHeight - 8);
        // The lit lamp is blended a quarter of the way to white; the dim ones keep 22 % of their
        // colour over the well, so the red, amber and green zones remain visible.
        setColour(cr, lit ? mix(colour, hex(0xffffff), 0.25) : mix(kWell, colour, 0.22));
        cairo_fill(cr);
        cairo_rectangle(cr, x0, 4, x1 - x0, 3);
        cairo_set_source_rgba(cr, 1, 1, 1, lit ? 0.35 : 0.06);
        cairo_fill(cr);
    }
}

// The opaque gradient goes first and hides the whole panel; the strips, the window and the print
// follow on top.
void drawAbout(cairo_t* cr) {
    cairo_pattern_t* bg = cairo_pattern_create_linear(0, 0, 0, kPanelHeight);
    cairo_pattern_add_color_stop_rgb(bg, 0, 0.17, 0.18, 0.20);
    cairo_pattern_add_color_stop_rgb(bg, 1, 0.07, 0.07, 0.08);
    cairo_rectangle(cr, 0, 0, kPanelWidth, kPanelHeight);
    cairo_set_source(cr, bg);
    cairo_fill(cr);
    cairo_pattern_destroy(bg);
    // The seeds differ from each other and from the one in drawPlate, which gives each surface its
    // own streaks.
    brushedMetal(cr, 0, 0, kPanelWidth, 8, kPlate, 0.04, 0x51u);
    brushedMetal(cr, 0, kPanelHeight - 8, kPanelWidth, 8, kPlate, 0.04, 0x52u);
    // The dark window that carries the version line (printed by the editor at 22, 58).
    recess(cr, 14, 40, 150, 27, 3, hex(0x050506));
    TextStyle caption = label(7.0, true, kPrintDim);
    caption.align = Align::Left;
    caption.spacing = 0.8;
    printText(cr, "RELEASE", 22, 35, caption);
    TextStyle name = label(26.0, true);
    printText(cr, "TZM De-Esser", 340, 54, name);
    TextStyle line = label(9.5, false, kPrintDim);
    printText(cr, "Analog-model sibilance processor", 340, 72, line);
    printText(cr, "VST 2.4 plug-in for Linux", 340, 85, line);
    TextStyle by = label(8.0, true, kAmber);
    by.spacing = 1.0;
    printText(cr, "A TZM PRODUCT", 340, 102, by);
    drawLogo(cr, kLogoLeft, kLogoTop, kLogoRight, kLogoBottom);
    TextStyle hint = label(6.5, false, kPrintDim);
    hint.align = Align::Right;
    // Placed from the logo's edges, so the hint follows if the logo rectangle moves.
    printText(cr, "click to close", kLogoRight - 2, kLogoBottom + 14, hint);
}

} // namespace skin
