// Lines and outlines are drawn without anti-aliasing through pixel centres, so a one-pixel line
// covers exactly the pixels between its end points; text keeps cairo's anti-aliasing.
#include "CDrawContext.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>

namespace {
CFontDesc normalFont("Arial", 12);
CFontDesc normalFontSmall("Arial", 11);
} // namespace

CFontDesc* const kNormalFont = &normalFont;
CFontDesc* const kNormalFontSmall = &normalFontSmall;

CFontDesc::CFontDesc(const char* fontName, int32_t fontSize, int32_t fontStyle)
    : name(fontName ? fontName : "Arial"), size(fontSize), style(fontStyle) {}

const char* CFontDesc::getResolvedFamily() const {
    if (!resolved.empty()) return resolved.c_str();
    resolved = name;
    if (FcInit()) {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
        if (pattern) {
            FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult result = FcResultNoMatch;
            FcPattern* match = FcFontMatch(nullptr, pattern, &result);
            if (match) {
                FcChar8* family = nullptr;
                if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family)
                    resolved = reinterpret_cast<const char*>(family);
                FcPatternDestroy(match);
            }
            FcPatternDestroy(pattern);
        }
    }
    return resolved.c_str();
}

CDrawContext::CDrawContext(cairo_surface_t* surface) : cr(cairo_create(surface)), target(surface) {
    if (cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE)
        clipRect =
            CRect(0, 0, cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface));
    font = kNormalFont;
}

CDrawContext::~CDrawContext() {
    cairo_surface_flush(target);
    cairo_destroy(cr);
}

void CDrawContext::setClipRect(const CRect& clip) {
    clipRect = clip;
    cairo_reset_clip(cr);
    cairo_rectangle(cr, clip.left, clip.top, std::max(0, clip.width()), std::max(0, clip.height()));
    cairo_clip(cr);
}

void CDrawContext::resetClipRect() {
    cairo_reset_clip(cr);
    if (cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE)
        clipRect = CRect(0, 0, cairo_image_surface_get_width(target), cairo_image_surface_get_height(target));
}

void CDrawContext::applyColour(const CColor& c) {
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

void CDrawContext::lineTo(const CPoint& p) {
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    applyColour(frameColor);
    cairo_set_line_width(cr, lineWidth);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    cairo_move_to(cr, penPosition.h + 0.5, penPosition.v + 0.5);
    cairo_line_to(cr, p.h + 0.5, p.v + 0.5);
    cairo_stroke(cr);
    cairo_restore(cr);
    penPosition = p;
}

void CDrawContext::drawRect(const CRect& r, CDrawStyle style) {
    if (r.isEmpty()) return;
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    if (style != kDrawStroked) {
        applyColour(fillColor);
        cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
        cairo_fill(cr);
    }
    if (style != kDrawFilled) {
        applyColour(frameColor);
        cairo_set_line_width(cr, lineWidth);
        cairo_rectangle(cr, r.left + 0.5, r.top + 0.5, r.width() - 1, r.height() - 1);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

void CDrawContext::setFont(const CFontDesc* f, int32_t size, int32_t style) {
    font = f ? f : kNormalFont;
    fontSize = size > 0 ? size : font->getSize();
    fontStyle = style >= 0 ? style : font->getStyle();
}

void CDrawContext::applyFont() {
    const CFontDesc* f = font ? font : kNormalFont;
    // Several style bits: the highest one counts.
    const bool bold = fontStyle == kBoldFace;
    const bool italic = fontStyle >= kItalicFace && fontStyle < kUnderlineFace;
    cairo_select_font_face(cr, f->getResolvedFamily(),
                           italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, fontSize);
}

int32_t CDrawContext::getStringWidth(const char* text) {
    if (!text) return 0;
    applyFont();
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text, &extents);
    return static_cast<int32_t>(extents.x_advance + 0.5);
}

void CDrawContext::drawString(const char* text, const CRect& box, bool opaque, CHoriTxtAlign align) {
    if (!text || box.isEmpty()) return;
    if (opaque) drawRect(box, kDrawFilled);
    cairo_save(cr);
    cairo_rectangle(cr, box.left, box.top, box.width(), box.height());
    cairo_clip(cr);
    applyFont();
    cairo_font_extents_t fontExtents;
    cairo_font_extents(cr, &fontExtents);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text, &extents);
    double x = box.left;
    if (align == kCenterText)
        x = box.left + (box.width() - extents.x_advance) / 2.0;
    else if (align == kRightText)
        x = box.right - extents.x_advance;
    const double baseline = box.top + (box.height() + fontExtents.ascent - fontExtents.descent) / 2.0;
    applyColour(fontColor);
    cairo_move_to(cr, static_cast<int>(x), static_cast<int>(baseline + 0.5));
    cairo_show_text(cr, text);
    if (fontStyle >= kUnderlineFace) {
        cairo_set_line_width(cr, 1);
        const double y = static_cast<int>(baseline + 0.5) + 1.5;
        cairo_move_to(cr, static_cast<int>(x), y);
        cairo_line_to(cr, static_cast<int>(x) + extents.x_advance, y);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}
