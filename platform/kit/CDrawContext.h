// Drawing on a picture of the kit's pixels: lines, rectangles, bitmaps and text in the kit's fonts.
// The context keeps the drawing state (colours, line width, font, clip, pen) and hands each
// operation to the platform's drawing device (DrawDevice.h). Fonts are named as the skin names
// them ("Arial"); the device finds the face the system has for the name.
#pragma once

#include "CBaseObject.h"
#include "DrawDevice.h"
#include "KitTypes.h"
#include "PixelView.h"

#include <cstdint>
#include <memory>
#include <string>

class CFontDesc : public CBaseObject {
public:
    CFontDesc(const char* name, int32_t size, int32_t style = kNormalFace); // [any]
    const char* getName() const { return name.c_str(); }                    // [any]
    int32_t getSize() const { return size; }                                // [any]
    int32_t getStyle() const { return style; }                              // [any]
    void setSize(int32_t s) { size = s; }                                   // [UI]
    void setStyle(int32_t s) { style = s; }                                 // [UI]

private:
    std::string name;
    int32_t size;
    int32_t style;
};

// The kit's fonts: normal Arial 12 px, small normal Arial 11 px (process-wide, never released).
extern CFontDesc* const kNormalFont;
extern CFontDesc* const kNormalFontSmall;

// Every operation runs on the thread that draws the target picture (the UI thread).
class CDrawContext : public CBaseObject {
public:
    // [UI] Draws onto `target` (not owned, must outlive the context); the clip starts as the whole
    // picture. Without a drawing device (an empty target) every operation does nothing.
    explicit CDrawContext(const kit::PixelView& target);
    ~CDrawContext() override; // finishes the drawing (flush)
    CDrawContext(const CDrawContext&) = delete;
    CDrawContext& operator=(const CDrawContext&) = delete;

    // [UI] Finishes pending drawing, so that the target's pixels can be read or presented.
    void flush();

    void setClipRect(const CRect& clip);                  // [UI]
    const CRect& getClipRect() const { return clipRect; } // [UI]
    void resetClipRect();                                 // [UI]

    void setFrameColor(const CColor& c) { frameColor = c; }    // [UI]
    const CColor& getFrameColor() const { return frameColor; } // [UI]
    void setFillColor(const CColor& c) { fillColor = c; }      // [UI]
    const CColor& getFillColor() const { return fillColor; }   // [UI]
    void setFontColor(const CColor& c) { fontColor = c; }      // [UI]
    const CColor& getFontColor() const { return fontColor; }   // [UI]
    void setLineWidth(int32_t w) { lineWidth = w; }            // [UI]
    int32_t getLineWidth() const { return lineWidth; }         // [UI]

    // [UI] Lines run through pixel centres: a line from (0, 0) to (4, 0) colours pixels 0 to 4 of row 0.
    void moveTo(const CPoint& p) { penPosition = p; }
    void lineTo(const CPoint& p); // [UI]
    // [UI]
    void drawLine(const CPoint& from, const CPoint& to) {
        moveTo(from);
        lineTo(to);
    }
    // [UI] Filled: the pixels of the rectangle; stroked: its outline on the outermost pixels.
    void drawRect(const CRect& r, CDrawStyle style = kDrawStroked);
    void fillRect(const CRect& r) { drawRect(r, kDrawFilled); } // [UI]

    // [UI] size 0 or below: the font's own size; style -1: the font's own style.
    void setFont(const CFontDesc* font, int32_t size = 0, int32_t style = -1);
    const CFontDesc* getFont() const { return font; }  // [UI]
    int32_t getFontSize() const { return fontSize; }   // [UI]
    int32_t getFontStyle() const { return fontStyle; } // [UI]
    // [UI] Text width in pixels in the current font.
    int32_t getStringWidth(const char* text);
    // [UI] Draws one line of text in the box, centred vertically, aligned horizontally; with opaque the
    // box is filled with the fill colour first.
    void drawString(const char* text, const CRect& box, bool opaque = false,
                    CHoriTxtAlign align = kCenterText);

    // [UI] Copies pixels of a picture into `destination` from `offset` on, blended by their alpha (the
    // drawing of CBitmap).
    void drawPixels(const kit::PixelView& pixels, const CRect& destination, const CPoint& offset);

private:
    kit::FontSpec currentFont() const;

    std::unique_ptr<kit::DrawDevice> device;
    CRect bounds;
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
