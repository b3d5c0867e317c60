// The platform beneath the kit in a build without a window system (BUILD_EDITOR off): nothing is
// drawn, no bitmap is decoded and no window is made, so frames stay off screen and blank. Such a
// build offers no editor; the kit and the editor framework are there only so that the host
// adapter's editor bridge is whole.
#include "BitmapDecoder.h"
#include "DrawDevice.h"
#include "FramePort.h"

namespace kit {

std::unique_ptr<DrawDevice> createDrawDevice(const PixelView&) {
    return nullptr;
}

PixelBuffer decodePng(const uint8_t*, size_t) {
    return {};
}

std::unique_ptr<FramePort> createNativeFramePort(void*, int32_t, int32_t) {
    return nullptr;
}

} // namespace kit
