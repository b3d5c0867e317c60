/*
 * Records what it is asked to present or resize and answers the pointer state last set by hand; no
 * call here can fail.
 */
#include "FramePort.h"

namespace kit {

void OffscreenFramePort::present(const PixelView&, const CRect& area) {
    ++presentCount;
    lastPresented = area;
}

bool OffscreenFramePort::queryPointer(CPoint& where, int32_t& buttons) {
    where = pointer;
    buttons = pointerButtons;
    return true;
}

bool OffscreenFramePort::resizeWindow(int32_t w, int32_t h, bool resizeParents) {
    width = w;
    height = h;
    lastResizeParents = resizeParents;
    return true;
}

} // namespace kit
