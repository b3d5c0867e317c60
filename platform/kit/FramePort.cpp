#include "FramePort.h"

namespace kit {

namespace {
FramePortFactory installedFactory = nullptr;
} // namespace

void setFramePortFactory(FramePortFactory factory) {
    installedFactory = factory;
}
FramePortFactory getFramePortFactory() {
    return installedFactory;
}

void OffscreenFramePort::present(cairo_surface_t*, const CRect& area) {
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
