// Drawing on a cairo image surface: lines, rectangles, bitmaps and text in the kit's fonts.
// Fonts are named as the skin names them ("Arial") and resolved through fontconfig, which gives
// the metric-compatible face installed (Liberation Sans for Arial).
#pragma once

#include "CBaseObject.h"
#include "KitTypes.h"

#include <cairo.h>

#include <cstdint>
#include <string>

// Text styles; a style with several bits set uses only the highest of them.
enum CTxtFace : int32_t {
    kNormalFace = 0,
    kBoldFace = 1,
    kItalicFace = 2,
    kUnderlineFace = 4,
};

enum CHoriTxtAlign : int32_t {
    kLeftText = 0,
    kCenterText = 1,
    kRightText = 2,
};

enum CDrawStyle : int32_t {
    kDrawStroked = 0,
    kDrawFilled = 1,
    kDrawFilledAndStroked = 2,
};

class CFontDesc : public CBaseObject {
public:
    CFontDesc(const char* name, int32_t size, int32_t style = kNormalFace);
    const char* getName() const { return name.c_str(); }
    int32_t getSize() const { return size; }
    int32_t getStyle() const { return style; }
    void setSize(int32_t s) { size = s; }
    void setStyle(int32_t s) { style = s; }
    // The family fontconfig answers for the name (cached).
    const char* getResolvedFamily() const;

private:
    std::string name;
    int32_t size;
    int32_t style;
    mutable std::string resolved;
};

// The kit's fonts: normal Arial 12 px, small normal Arial 11 px (process-wide, never released).
extern CFontDesc* const kNormalFont;
extern CFontDesc* const kNormalFontSmall;

class CDrawContext : public CBaseObject {
public:
    // Draws onto `surface` (not owned); the clip starts as the whole surface.
    explicit CDrawContext(cairo_surface_t* surface);
    ~CDrawContext() override;
    CDrawContext(const CDrawContext&) = delete;
    CDrawContext& operator=(const CDrawContext&) = delete;

    cairo_t* getCairo() const { return cr; }

    void setClipRect(const CRect& clip);
    const CRect& getClipRect() const { return clipRect; }
    void resetClipRect();

    void setFrameColor(const CColor& c) { frameColor = c; }
    const CColor& getFrameColor() const { return frameColor; }
    void setFillColor(const CColor& c) { fillColor = c; }
    const CColor& getFillColor() const { return fillColor; }
    void setFontColor(const CColor& c) { fontColor = c; }
    const CColor& getFontColor() const { return fontColor; }
    void setLineWidth(int32_t w) { lineWidth = w; }
    int32_t getLineWidth() const { return lineWidth; }

    // Lines run through pixel centres: a line from (0, 0) to (4, 0) colours pixels 0 to 4 of row 0.
    void moveTo(const CPoint& p) { penPosition = p; }
    void lineTo(const CPoint& p);
    void drawLine(const CPoint& from, const CPoint& to) {
        moveTo(from);
        lineTo(to);
    }
    // Filled: the pixels of the rectangle; stroked: its outline on the outermost pixels.
    void drawRect(const CRect& r, CDrawStyle style = kDrawStroked);
    void fillRect(const CRect& r) { drawRect(r, kDrawFilled); }

    // size 0 or below: the font's own size; style -1: the font's own style.
    void setFont(const CFontDesc* font, int32_t size = 0, int32_t style = -1);
    const CFontDesc* getFont() const { return font; }
    int32_t getFontSize() const { return fontSize; }
    int32_t getFontStyle() const { return fontStyle; }
    // Text width in pixels in the current font.
    int32_t getStringWidth(const char* text);
    // Draws one line of text in the box, centred vertically, aligned horizontally; with opaque the
    // box is filled with the fill colour first.
    void drawString(const char* text, const CRect& box, bool opaque = false,
                    CHoriTxtAlign align = kCenterText);

private:
    void applyColour(const CColor& c);
    void applyFont();

    cairo_t* cr;
    cairo_surface_t* target;
    CRect clipRect;
    CPoint penPosition;
    CColor frameColor = kBlackCColor;
    CColor fillColor = kWhiteCColor;
    CColor fontColor = kWhiteCColor;
    int32_t lineWidth = 1;
    const CFontDesc* font = nullptr;
    int32_t fontSize = 12;
    int32_t fontStyle = kNormalFace;
};
