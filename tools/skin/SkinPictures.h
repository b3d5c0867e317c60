// The five skin pictures of the de-esser panel. Each function draws one picture (or one frame of a
// picture strip) with its top-left corner at the context's origin. The positions repeat the panel's
// control layout, so printed labels, scales and recesses line up with the controls drawn over them.
#pragma once

#include <cairo.h>

namespace skin {

constexpr int kPanelWidth = 588;
constexpr int kPanelHeight = 120;
constexpr int kKnobSize = 75;
constexpr int kKnobFrames = 61;
constexpr int kButtonSize = 36;
constexpr int kMeterWidth = 69;
constexpr int kMeterHeight = 19;
constexpr int kMeterFrames = 11;
constexpr int kMeterSegments = 10;

// Knob, buttons, meter and hot area in panel coordinates (left, top).
constexpr double kKnobLeft = 110, kKnobTop = 27;
constexpr double kMeterLeft = 222, kMeterTop = 24;
constexpr double kButtonTop = 68;
constexpr double kAutoLeft = 214, kFilterLeft = 268, kActiveLeft = 322;
constexpr double kPairLeft = 400, kPairRight = 438, kSettingTop = 32, kModeTop = 68;
constexpr double kLogoLeft = 513, kLogoTop = 37, kLogoRight = 582, kLogoBottom = 82;

void drawBackground(cairo_t* cr);
// One knob position, value 0..1, over the background behind the knob (the frame is opaque).
void drawKnobFrame(cairo_t* cr, cairo_surface_t* background, double value);
void drawButton(cairo_t* cr, bool lit);
// Picture 0: nothing lit; picture k (1..10): the k-th segment from the right lit.
void drawMeterFrame(cairo_t* cr, int picture);
void drawAbout(cairo_t* cr);

} // namespace skin
