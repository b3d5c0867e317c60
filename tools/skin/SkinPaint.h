// Drawing helpers of the skin generator: colours, rounded shapes, printed text, brushed metal and
// panel screws, all on a cairo context. Everything is deterministic (a fixed-seed noise source), so
// running the generator twice gives the same pictures.
#pragma once

#include <cairo.h>
#include <cstdint>

namespace skin {

struct Rgb {
    double r, g, b;
};

// Colour from 0xRRGGBB.
Rgb hex(uint32_t rgb);
Rgb mix(Rgb a, Rgb b, double t);
void setColour(cairo_t* cr, Rgb c, double alpha = 1.0);

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double radius);

enum class Align { Left, Centre, Right };
struct TextStyle {
    double size = 9.0;
    bool bold = false;
    Rgb colour{1, 1, 1};
    Align align = Align::Centre;
    const char* family = "Liberation Sans";
    double spacing = 0.0; // extra pixels between letters
};
// Prints text with its baseline at y; x is the left edge, centre or right edge after the alignment.
void printText(cairo_t* cr, const char* text, double x, double y, const TextStyle& style);
double textWidth(cairo_t* cr, const char* text, const TextStyle& style);

// Fixed-seed noise source, so that textures come out the same on every run.
class Noise {
public:
    explicit Noise(uint32_t seed) : state(seed) {}
    double next(); // 0..1
private:
    uint32_t state;
};

// Horizontal brushed-metal texture over the rectangle.
void brushedMetal(cairo_t* cr, double x, double y, double w, double h, Rgb base, double grain, uint32_t seed);
// A small cross-head panel screw.
void screw(cairo_t* cr, double cx, double cy, double radius, double angle);
// A recessed window: dark inside, a shadow along the top and left, a highlight along the bottom and right.
void recess(cairo_t* cr, double x, double y, double w, double h, double radius, Rgb inside);

} // namespace skin
