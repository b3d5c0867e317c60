// What the skin pictures share: the panel's palette (a dark brushed-metal front plate with light print
// and amber lamps; every control picture is opaque, so it looks the same whatever the kit does with
// transparency), the knob's centre and sweep, the print styles, and the logo (on the background and
// on the about picture).
#pragma once

#include "SkinPaint.h"
#include "SkinPictures.h"

#include <cairo.h>

#include <cmath>

namespace skin {

inline const Rgb kPlate = hex(0x34373c);
inline const Rgb kPrint = hex(0xe6e6e1);
inline const Rgb kPrintDim = hex(0x9a9da1);
// Small print (under 8 px) a step brighter than kPrintDim, so it stays readable at 100 %.
inline const Rgb kPrintSmall = hex(0xc4c6c8);
inline const Rgb kAmber = hex(0xffad2e);
inline const Rgb kWell = hex(0x141517);

constexpr double kKnobCx = kKnobLeft + kKnobSize / 2.0;
constexpr double kKnobCy = kKnobTop + kKnobSize / 2.0;
// The knob turns clockwise through 300 degrees centred on the top (the framework knob's angle range):
// 0 at the lower left, 20 at the lower right.
constexpr double kSweepStart = -150.0 * M_PI / 180.0;
constexpr double kSweep = 300.0 * M_PI / 180.0;

inline double knobAngle(double value) {
    return kSweepStart + kSweep * value;
}
// Point at a clockwise angle from the top, at a radius around a centre.
inline void polar(double cx, double cy, double radius, double angle, double& x, double& y) {
    x = cx + radius * std::sin(angle);
    y = cy - radius * std::cos(angle);
}

inline TextStyle label(double size, bool bold = true, Rgb colour = kPrint) {
    TextStyle s;
    s.size = size;
    s.bold = bold;
    s.colour = colour;
    return s;
}

// The logo within the given rectangle.
void drawLogo(cairo_t* cr, double left, double top, double right, double bottom);

} // namespace skin
