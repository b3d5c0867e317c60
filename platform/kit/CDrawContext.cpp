// The drawing state of a context over the platform's drawing device.
#include "CDrawContext.h"

#include "DrawDevice.h"

namespace {
// Static objects whose first reference must never be dropped: a forget that reached zero would
// call delete on memory that new did not allocate.
CFontDesc normalFont("Arial", 12);
CFontDesc normalFontSmall("Arial", 11);
} // namespace

CFontDesc* const kNormalFont = &normalFont;
CFontDesc* const kNormalFontSmall = &normalFontSmall;

CFontDesc::CFontDesc(const char* fontName, int32_t fontSize, int32_t fontStyle)
    : name(fontName ? fontName : "Arial"), size(fontSize), style(fontStyle) {}

// clipRect is copied from bounds, which works because bounds is declared before it in the class.
CDrawContext::CDrawContext(const kit::PixelView& target)
    : device(kit::createDrawDevice(target)), bounds(0, 0, target.width, target.height), clipRect(bounds) {
    font = kNormalFont;
}

CDrawContext::~CDrawContext() {
    // Pending drawing has to finish while the device still exists.
    flush();
}

void CDrawContext::flush() {
    if (device) device->flush();
}

void CDrawContext::setClipRect(const CRect& clip) {
    clipRect = clip;
    if (device) device->setClip(clip);
}

void CDrawContext::resetClipRect() {
    if (device) device->resetClip();
    clipRect = bounds;
}

void CDrawContext::lineTo(const CPoint& p) {
    if (device) device->drawLine(penPosition, p, frameColor, lineWidth);
    // The pen moves even without a device, so successive calls chain from the last end point.
    penPosition = p;
}

void CDrawContext::drawRect(const CRect& r, CDrawStyle style) {
    if (r.isEmpty() || !device) return;
    // The fill comes first so that the outline stays visible on the border pixels. A style that is
    // neither stroked nor filled gets both.
    if (style != kDrawStroked) device->fillRect(r, fillColor);
    if (style != kDrawFilled) device->frameRect(r, frameColor, lineWidth);
}

void CDrawContext::setFont(const CFontDesc* f, int32_t size, int32_t style) {
    // The pointer is kept without adding a reference, so the font must outlive its use here. Size
    // and style are copied: later changes to the font need another setFont.
    font = f ? f : kNormalFont;
    fontSize = size > 0 ? size : font->getSize();
    fontStyle = style >= 0 ? style : font->getStyle();
}

kit::FontSpec CDrawContext::currentFont() const {
    const CFontDesc* f = font ? font : kNormalFont;
    return kit::FontSpec{f->getName(), fontSize, fontStyle};
}

int32_t CDrawContext::getStringWidth(const char* text) {
    if (!text || !device) return 0;
    return device->textWidth(text, currentFont());
}

void CDrawContext::drawString(const char* text, const CRect& box, bool opaque, CHoriTxtAlign align) {
    if (!text || box.isEmpty()) return;
    // Empty text still fills the box; null text leaves it untouched.
    if (opaque) drawRect(box, kDrawFilled);
    if (device) device->drawText(text, box, currentFont(), fontColor, align);
}

void CDrawContext::drawPixels(const kit::PixelView& pixels, const CRect& destination, const CPoint& offset) {
    if (!device || pixels.isEmpty() || destination.isEmpty()) return;
    device->drawImage(pixels, destination, offset);
}
