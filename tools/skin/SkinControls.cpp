// The control pictures of the de-esser panel (the knob's frames, the button, the meter's frames) and
// the about picture.
#include "SkinPictures.h"

#include "SkinPaint.h"
#include "SkinStyle.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <tuple>

namespace skin {

// Paints the control pictures and the about picture on a cairo context whose origin is the
// picture's top left corner. Each control is built in layers from back to front, so the order of
// the fills decides what stays visible. The knob frame starts from a copy of the finished panel
// background, so the background surface has to be painted before it is passed in. The button and
// meter frames cover their whole area themselves and need no backdrop. None of these functions
// saves the context, so the last source colour and line width remain set for the caller.
void drawKnobFrame(cairo_t* cr, cairo_surface_t* background, double value) {
    // The negative offset slides the background so that its point (kKnobLeft, kKnobTop) lands on
    // 0, 0. The frame thus begins with exactly the patch of panel it will cover, tick marks
    // included.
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
    cairo_pattern_t* skirt = cairo_pattern_create_linear(c - 27, c - 27, c + 27, c + 27);
    cairo_pattern_add_color_stop_rgb(skirt, 0, 0.30, 0.31, 0.33);
    cairo_pattern_add_color_stop_rgb(skirt, 1, 0.06, 0.06, 0.07);
    cairo_set_source(cr, skirt);
    cairo_fill(cr);
    // The context holds its own reference to a pattern set as source, so ours can be dropped here;
    // without this each frame would leak one gradient.
    cairo_pattern_destroy(skirt);
    cairo_set_line_width(cr, 1.0);
    for (int ridge = 0; ridge < 48; ++ridge) {
        // Ridges sit 7.5 degrees apart, counted from the pointer angle. Ridge 0 therefore lies
        // under the amber notch, which is drawn later and hides it.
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
    // The fill keeps the circle as the current path, so the stroke below outlines the same cap
    // without building it again.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(cap);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    // Gives seven rings, at radii 3, 5.5, 8 and so on up to 18, all inside the cap's radius of 20.
    // They come before the pointer so that it stays unbroken on top.
    for (double r = 3; r < 19; r += 2.5) { // fine concentric machining rings
        cairo_arc(cr, c, c, r, 0, 2 * M_PI);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.06);
        cairo_stroke(cr);
    }
    // Pointer line on the cap.
    polar(c, c, 7.0, angle, px0, py0);
    polar(c, c, 18.0, angle, px1, py1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 2.4);
    cairo_set_source_rgb(cr, 0.10, 0.10, 0.11);
    cairo_move_to(cr, px0, py0);
    cairo_line_to(cr, px1, py1);
    cairo_stroke(cr);
    // Back to cairo's default, so that a later stroke on this context, such as the index notch of
    // another frame, does not get round ends.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

// Both states share one geometry and differ only in the lens gradient and the strength of the
// reflection, so swapping the two pictures shifts nothing on the panel.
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
    // Insets of 1, 3.5 and 5 leave a strip of each earlier layer showing as bezel, ring and gap
    // around the lens.
    roundedRect(cr, inset, inset, s - 2 * inset, s - 2 * inset, 2);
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
    roundedRect(cr, inset + 0.5, inset + 0.5, s - 2 * inset - 1, s - 2 * inset - 1, 2);
    cairo_set_line_width(cr, 1.0);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.7);
    cairo_stroke(cr);
}

// Draws one lamp lit at most. Picture 0 has none lit, picture 1 lights the rightmost lamp, and
// picture kMeterSegments lights the leftmost.
void drawMeterFrame(cairo_t* cr, int picture) {
    cairo_rectangle(cr, 0, 0, kMeterWidth, kMeterHeight);
    setColour(cr, kWell);
    cairo_fill(cr);
    const double segment = kMeterWidth / static_cast<double>(kMeterSegments);
    // Pictures count from the right while the loop counts from the left. The -1 for picture 0
    // matches no index, so all lamps stay dim.
    const int litFromLeft = picture > 0 ? kMeterSegments - picture : -1;
    for (int i = 0; i < kMeterSegments; ++i) {
        // Heavy reduction (left) red, medium amber, light (right) yellow-green.
        const Rgb colour = i < 3 ? hex(0xff3b2a) : i < 6 ? kAmber : hex(0xd8e830);
        // Neighbours round the same boundary, so the gap between two lamps is always 2 pixels even
        // when the segment width is fractional. With a width of 15.4, lamp 0 ends at 14 and lamp 1
        // runs from 16 to 30.
        const double x0 = std::round(i * segment) + 1.0;
        const double x1 = std::round((i + 1) * segment) - 1.0;
        const bool lit = i == litFromLeft;
        if (lit) { // glow around the lit lamp
            // Reaches 1 pixel past the lamp on either side and 2 above and below. It must precede
            // the lamp body, which covers its middle.
            cairo_rectangle(cr, x0 - 1, 2, x1 - x0 + 2, kMeterHeight - 4);
            setColour(cr, colour, 0.35);
            cairo_fill(cr);
        }
        cairo_rectangle(cr, x0, 4, x1 - x0, kMeterHeight - 8);
        setColour(cr, lit ? mix(colour, hex(0xffffff), 0.25) : mix(kWell, colour, 0.22));
        cairo_fill(cr);
        cairo_rectangle(cr, x0, 4, x1 - x0, 3);
        cairo_set_source_rgba(cr, 1, 1, 1, lit ? 0.35 : 0.06);
        cairo_fill(cr);
    }
}

// Covers the full panel area, so nothing painted earlier shows through.
void drawAbout(cairo_t* cr) {
    cairo_pattern_t* bg = cairo_pattern_create_linear(0, 0, 0, kPanelHeight);
    cairo_pattern_add_color_stop_rgb(bg, 0, 0.17, 0.18, 0.20);
    cairo_pattern_add_color_stop_rgb(bg, 1, 0.07, 0.07, 0.08);
    cairo_rectangle(cr, 0, 0, kPanelWidth, kPanelHeight);
    cairo_set_source(cr, bg);
    cairo_fill(cr);
    cairo_pattern_destroy(bg);
    // The two strips use different seeds, so their streaks do not mirror each other.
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
    // Uses the same rectangle constants as the front panel, so the logo keeps its place when the
    // about picture replaces it.
    drawLogo(cr, kLogoLeft, kLogoTop, kLogoRight, kLogoBottom);
    TextStyle hint = label(6.5, false, kPrintDim);
    hint.align = Align::Right;
    printText(cr, "click to close", kLogoRight - 2, kLogoBottom + 14, hint);
}

} // namespace skin
