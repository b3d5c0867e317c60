// The drawing interface beneath CDrawContext: the few operations the kit asks of a platform's 2-D
// library, on one picture of premultiplied ARGB pixels. The Linux build draws with cairo
// (cairo/CairoDrawDevice.cpp); a Windows build puts a GDI+ device beside it. Coordinates are pixels
// of the picture, rectangles have exclusive right and bottom edges, colours are straight (not
// premultiplied) RGBA. A device is used on one thread at a time, the one that draws the picture.
#pragma once

#include "KitTypes.h"
#include "PixelView.h"

#include <cstdint>
#include <memory>

namespace kit {

// A font as the skin names it: a family name ("Arial"; the device finds the face the system has
// for it), a size in pixels and CTxtFace style bits (several bits: the highest one counts).
struct FontSpec {
    const char* name = "Arial";
    int32_t size = 12;
    int32_t style = kNormalFace;
};

class DrawDevice {
public:
    virtual ~DrawDevice() = default;

    // [UI] Later operations touch only pixels inside `clip` (an empty rectangle hides everything),
    // until the next setClip or resetClip; resetClip opens the whole picture again.
    virtual void setClip(const CRect& clip) = 0;
    virtual void resetClip() = 0;

    // [UI] Fills the pixels of `r` with the colour (blended by its alpha), without anti-aliasing.
    virtual void fillRect(const CRect& r, const CColor& colour) = 0;
    // [UI] The outline of `r`, `lineWidth` pixels wide, centred on its outermost pixels, without
    // anti-aliasing: with width 1 exactly the outermost pixels.
    virtual void frameRect(const CRect& r, const CColor& colour, int32_t lineWidth) = 0;
    // [UI] A line through the centres of the pixels `from` and `to`, both included (square caps),
    // `lineWidth` pixels wide, without anti-aliasing.
    virtual void drawLine(const CPoint& from, const CPoint& to, const CColor& colour, int32_t lineWidth) = 0;
    // [UI] Copies `image` into `destination`, the image's pixel `offset` landing on the destination's
    // top-left corner, one pixel for one (no scaling), blended by the image's alpha. Transparency is
    // the image's own alpha: a colour-keyed bitmap hands its keyed copy (CBitmap::drawTransparent).
    virtual void drawImage(const PixelView& image, const CRect& destination, const CPoint& offset) = 0;

    // [UI] The advance width of one line of text in the font, rounded to whole pixels.
    virtual int32_t textWidth(const char* text, const FontSpec& font) = 0;
    // [UI] One line of anti-aliased text inside `box` (clipped to it): vertically centred on the
    // font's ascent and descent, aligned left, centred or right, underlined with kUnderlineFace.
    virtual void drawText(const char* text, const CRect& box, const FontSpec& font, const CColor& colour,
                          CHoriTxtAlign align) = 0;

    // [UI] Finishes every pending operation, so that the picture's pixels can be read or presented.
    virtual void flush() = 0;
};

// [UI] The platform's device on `target`, which must outlive it; null when none can be made (an
// empty target, memory short). Defined once per platform: the cairo device on Linux.
std::unique_ptr<DrawDevice> createDrawDevice(const PixelView& target);

} // namespace kit
