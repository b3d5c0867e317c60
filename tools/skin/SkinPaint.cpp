// Drawing helpers of the skin generator (see SkinPaint.h).
#include "SkinPaint.h"

#include <cmath>
#include <string>

namespace skin {

// Low-level painting on a cairo context: colour arithmetic, rounded paths, text with optional
// letter spacing, and the textures and fittings built from them. Colours travel as 0..1 components
// and reach cairo through setColour, while text passes through selectFont both when measured and
// when printed, so the two agree. The brushed metal draws its randomness from a Noise object
// created afresh in each call, so a texture depends only on its arguments. The larger shapes
// restore the context when done; the path, colour and text helpers change its path, source or font
// and leave it so.
Rgb hex(uint32_t rgb) {
    return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
}

// Linear blend: t = 0 gives a and t = 1 gives b. From 0.2 to 1.0 with t = 0.25 a component becomes
// 0.4. The result is not clamped, so keep t within 0..1.
Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

void setColour(cairo_t* cr, Rgb c, double alpha) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double radius) {
    // Limits the radius to half the shorter side, so opposite corners cannot overlap: a 10 by 4
    // box with radius 3 gets 2.
    const double r = std::fmin(radius, std::fmin(w, h) / 2.0);
    // Starts a path with no current point; otherwise cairo would join the previous point to the
    // first arc. The straight sides come from the lines cairo adds between successive arcs.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

static void selectFont(cairo_t* cr, const TextStyle& style) {
    cairo_select_font_face(cr, style.family, CAIRO_FONT_SLANT_NORMAL,
                           style.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, style.size);
}

double textWidth(cairo_t* cr, const char* text, const TextStyle& style) {
    selectFont(cr, style);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text, &ext);
    const size_t letters = std::string(text).size();
    // Spacing goes between letters only, so three letters at 3.0 add 6 pixels. The test also keeps
    // an empty string from wrapping the unsigned subtraction.
    return ext.x_advance + (letters > 1 ? style.spacing * static_cast<double>(letters - 1) : 0.0);
}

void printText(cairo_t* cr, const char* text, double x, double y, const TextStyle& style) {
    const double width = textWidth(cr, text, style);
    double left = x;
    if (style.align == Align::Centre) left = x - width / 2.0;
    if (style.align == Align::Right) left = x - width;
    selectFont(cr, style);
    setColour(cr, style.colour);
    if (style.spacing == 0.0) {
        cairo_move_to(cr, left, y);
        cairo_show_text(cr, text);
        return;
    }
    char letter[2] = {0, 0};
    // Spaced text is placed byte by byte, so it has to be plain ASCII; a multi-byte character
    // would be split. Unspaced text goes to cairo whole, above.
    for (const char* p = text; *p != 0; ++p) {
        letter[0] = *p;
        cairo_text_extents_t ext;
        cairo_text_extents(cr, letter, &ext);
        cairo_move_to(cr, left, y);
        cairo_show_text(cr, letter);
        left += ext.x_advance + style.spacing;
    }
}

double Noise::next() {
    // Unsigned overflow wraps modulo 2^32, which is the modulus of this generator.
    state = state * 1664525u + 1013904223u;
    // Drops the low 8 bits, the least random ones in such a generator, and scales the other 24.
    // The result can be 0 but never reaches 1.
    return static_cast<double>(state >> 8) / static_cast<double>(1u << 24);
}

void brushedMetal(cairo_t* cr, double x, double y, double w, double h, Rgb base, double grain,
                  uint32_t seed) {
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    // Streaks may run past the right edge, and the clip cuts them off there. The restore at the
    // end lifts it again.
    cairo_clip(cr);
    setColour(cr, base);
    cairo_paint(cr);
    Noise noise(seed);
    cairo_set_line_width(cr, 1.0);
    for (double row = y + 0.5; row < y + h; row += 1.0) {
        // Each scan line gets a few streaks of slightly lighter or darker metal.
        for (int streak = 0; streak < 6; ++streak) {
            const double start = x + noise.next() * w;
            const double length = 20.0 + noise.next() * w * 0.5;
            // Maps 0..1 to -grain..grain: a draw of 0.75 with grain 0.04 gives 0.02, a faint white
            // streak, and negative values give black ones.
            const double shade = (noise.next() - 0.5) * 2.0 * grain;
            if (shade > 0)
                cairo_set_source_rgba(cr, 1, 1, 1, shade);
            else
                cairo_set_source_rgba(cr, 0, 0, 0, -shade);
            cairo_move_to(cr, start, row);
            cairo_line_to(cr, start + length, row);
            cairo_stroke(cr);
        }
    }
    cairo_restore(cr);
}

void screw(cairo_t* cr, double cx, double cy, double radius, double angle) {
    cairo_save(cr);
    // Countersink shadow.
    cairo_arc(cr, cx, cy, radius + 1.0, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
    cairo_fill(cr);
    cairo_pattern_t* head =
        cairo_pattern_create_radial(cx - radius * 0.4, cy - radius * 0.4, 0.5, cx, cy, radius);
    cairo_pattern_add_color_stop_rgb(head, 0, 0.86, 0.87, 0.88);
    cairo_pattern_add_color_stop_rgb(head, 1, 0.42, 0.43, 0.45);
    cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
    cairo_set_source(cr, head);
    cairo_fill(cr);
    cairo_pattern_destroy(head);
    cairo_set_line_width(cr, 1.2);
    cairo_set_source_rgba(cr, 0.12, 0.12, 0.13, 0.9);
    for (int arm = 0; arm < 2; ++arm) {
        const double a = angle + arm * M_PI / 2;
        cairo_move_to(cr, cx - std::cos(a) * radius * 0.7, cy - std::sin(a) * radius * 0.7);
        cairo_line_to(cr, cx + std::cos(a) * radius * 0.7, cy + std::sin(a) * radius * 0.7);
    }
    // Both arms are stroked as one path, so the translucent colour is not laid down twice where
    // they cross.
    cairo_stroke(cr);
    cairo_restore(cr);
}

void recess(cairo_t* cr, double x, double y, double w, double h, double radius, Rgb inside) {
    cairo_save(cr);
    // Highlight below and to the right, shadow above and to the left: light from the top left.
    roundedRect(cr, x - 0.5, y - 0.5, w + 2.0, h + 2.0, radius + 1);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.16);
    cairo_fill(cr);
    roundedRect(cr, x - 1.5, y - 1.5, w + 2.0, h + 2.0, radius + 1);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
    cairo_fill(cr);
    roundedRect(cr, x, y, w, h, radius);
    setColour(cr, inside);
    cairo_fill(cr);
    cairo_restore(cr);
}

} // namespace skin
