// The background picture of the de-esser panel: the plate, the title, the knob's and the meter's
// scales, the buttons' labels, the setting and mode pairs, and the logo.
#include "SkinPictures.h"

#include "SkinPaint.h"
#include "SkinStyle.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <tuple>

namespace skin {
namespace {

// Strokes the line twice, dark first and then faint white one pixel further right and down, so it
// reads as a groove lit from the upper left. The half pixel puts a vertical or horizontal stroke
// of width 1 on one pixel row or column: for x = 99 the dark stroke covers 99 to 100 and the light
// one 100 to 101.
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

// Has to run before the other parts: its shading spans the whole panel and would tint whatever was
// already drawn.
void drawPlate(cairo_t* cr) {
    brushedMetal(cr, 0, 0, kPanelWidth, kPanelHeight, kPlate, 0.035, 0x7a3u);
    // Soft vertical shading: a little lighter at the top edge, darker towards the bottom.
    cairo_pattern_t* shade = cairo_pattern_create_linear(0, 0, 0, kPanelHeight);
    cairo_pattern_add_color_stop_rgba(shade, 0, 1, 1, 1, 0.08);
    // Zero alpha at half height leaves the metal as it is there; the lightening ends and the
    // darkening begins at this point.
    cairo_pattern_add_color_stop_rgba(shade, 0.5, 1, 1, 1, 0.0);
    cairo_pattern_add_color_stop_rgba(shade, 1, 0, 0, 0, 0.18);
    cairo_rectangle(cr, 0, 0, kPanelWidth, kPanelHeight);
    cairo_set_source(cr, shade);
    cairo_fill(cr);
    // The context keeps its own reference to a source pattern, so this releases only the one
    // created above; without it each drawing would leak a pattern.
    cairo_pattern_destroy(shade);
    // Bevelled plate edge.
    cairo_set_line_width(cr, 1.0);
    // Inset by half a pixel so that the whole stroke lies inside the panel; on the edge itself,
    // half its width would fall outside.
    cairo_rectangle(cr, 0.5, 0.5, kPanelWidth - 1, kPanelHeight - 1);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.8);
    cairo_stroke(cr);
    // An open path up the left side and along the top, one pixel inside the dark frame: only these
    // two edges catch the light.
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
    // The rule runs from x = 22 to 90, so its middle is the 56 at which the three texts are
    // placed.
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
        const double a = knobAngle(tick / 20.0);
        double x0, y0, x1, y1;
        // Every tick ends at radius 36, so the major ones grow inwards: 5.5 long against 4 for the
        // others.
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
        // The comma keeps both shifts under the if; with a semicolon in its place, y would move
        // for every number.
        if (tick == 20) x += 7, y -= 4;
        char text[4];
        std::snprintf(text, sizeof text, "%d", tick);
        printText(cr, text, x, y + 2.7, num);
    }
    printText(cr, "S-Reduction", kKnobCx, 115, label(8.5));
}

void drawMeterScale(cairo_t* cr) {
    recess(cr, kMeterLeft - 2, kMeterTop - 2, kMeterWidth + 4, kMeterHeight + 4, 2, kWell);
    TextStyle num = label(7.0, true, kPrint);
    // The cast keeps the fraction of the segment width even if both constants are integers.
    const double segment = kMeterWidth / static_cast<double>(kMeterSegments);
    // Segment i from the left marks 20 - 2 i dB of reduction.
    for (int i = 0; i < kMeterSegments; i += 3) {
        char text[8];
        // The minus sign is part of the format, so the number after it must not go negative: i = 3
        // prints "-14", but i = 12 would print "--4".
        std::snprintf(text, sizeof text, "-%d", 20 - 2 * i);
        const double x = kMeterLeft + (i + 0.5) * segment;
        printText(cr, text, x, kMeterTop - 5, num);
    }
    for (int i = 0; i < kMeterSegments; ++i) {
        // Snapped to the middle of a pixel column so that the thin mark stays sharp; the numbers
        // above use the unsnapped position.
        const double x = std::floor(kMeterLeft + (i + 0.5) * segment) + 0.5;
        cairo_set_line_width(cr, 1.0);
        setColour(cr, kPrintDim);
        cairo_move_to(cr, x, kMeterTop - 4);
        // Marks under a number are 1.5 long, the others 1; both stop short of the recess, which
        // begins 2 above the meter.
        cairo_line_to(cr, x, kMeterTop - (i % 3 == 0 ? 2.5 : 3.0));
        cairo_stroke(cr);
    }
    TextStyle caption = label(8.0, true);
    // Right alignment here and left alignment below keep both captions 5 away from the meter,
    // whatever their text widths.
    caption.align = Align::Right;
    printText(cr, "SR", kMeterLeft - 5, kMeterTop + 12.5, caption);
    caption.align = Align::Left;
    printText(cr, "dB", kMeterLeft + kMeterWidth + 5, kMeterTop + 12.5, caption);
}

// Takes the button's own corner and draws the recess one unit larger on every side, leaving a rim
// around the button.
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
    // Measured with the longer word, so both rows share one left edge and the block is centred
    // over the button. If "Female" were 30 wide, the block would be 38 and start 19 left of the
    // middle, rounded to a whole pixel.
    const double width = keySize + keyGap + textWidth(cr, "Female", voicing);
    const double keyLeft = std::round(kFilterLeft + mid - width / 2.0);
    voicing.align = Align::Left;
    // The entries must deduce to the same tuple type for the braced list to compile, so the
    // baselines need their decimals: a plain 54 would make an int.
    for (const auto& [name, baseline, lit] :
         {std::tuple{"Male", 54.0, false}, std::tuple{"Female", 63.5, true}}) {
        roundedRect(cr, keyLeft, baseline - 5.5, keySize, keySize, 1.0);
        setColour(cr, lit ? kAmber : kWell);
        // Keeps the path so that the stroke below can outline the same square.
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 0.8);
        setColour(cr, kPrintDim);
        cairo_stroke(cr);
        printText(cr, name, keyLeft + keySize + keyGap, baseline, voicing);
    }
    // A single line, set on the lower of the two baselines so that it stays next to its button.
    printText(cr, "Active", kActiveLeft + mid, 63.5, label(8.0));
}

void drawPairs(cairo_t* cr) {
    const double mid = kButtonSize / 2.0;
    for (double left : {kPairLeft, kPairRight}) {
        buttonWell(cr, left, kSettingTop);
        buttonWell(cr, left, kModeTop);
    }
    TextStyle letter = label(9.5);
    printText(cr, "A", kPairLeft + mid, kSettingTop - 5, letter);
    printText(cr, "B", kPairRight + mid, kSettingTop - 5, letter);
    // The mode letters go below their row, while A and B stand above theirs.
    printText(cr, "M", kPairLeft + mid, kModeTop + kButtonSize + 11, letter);
    printText(cr, "S", kPairRight + mid, kModeTop + kButtonSize + 11, letter);
    TextStyle side = label(7.0, true, kPrintSmall);
    side.align = Align::Right;
    printText(cr, "SET", kPairLeft - 5, kSettingTop + 21, side);
    printText(cr, "MODE", kPairLeft - 5, kModeTop + 21, side);
}

} // namespace

// Everything is placed relative to the given box, so the logo can be drawn at other positions;
// only the text size and the margins are fixed. The box must be wider than 24, since the amber bar
// keeps 12 free at each end.
void drawLogo(cairo_t* cr, double left, double top, double right, double bottom) {
    const double w = right - left, h = bottom - top;
    roundedRect(cr, left + 2, top + 2, w - 4, h - 4, 4);
    cairo_pattern_t* plate = cairo_pattern_create_linear(0, top, 0, bottom);
    cairo_pattern_add_color_stop_rgb(plate, 0, 0.16, 0.17, 0.19);
    cairo_pattern_add_color_stop_rgb(plate, 1, 0.07, 0.07, 0.08);
    cairo_set_source(cr, plate);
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

// Later parts paint over earlier ones, so the plate comes first. The drawing functions here set
// colour and line width without restoring them, so a new part must set its own before it paints.
void drawBackground(cairo_t* cr) {
    drawPlate(cr);
    drawTitle(cr);
    drawKnobScale(cr);
    drawMeterScale(cr);
    drawButtonLabels(cr);
    drawPairs(cr);
    drawLogo(cr, kLogoLeft, kLogoTop, kLogoRight, kLogoBottom);
}

} // namespace skin
