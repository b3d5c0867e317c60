/*
 * Allocates, moves and copies blocks of pixels. A refused or failed allocation leaves null pixels
 * with both sides 0, the state that view and copy test for.
 */
#include "PixelView.h"

#include <cstring>
#include <new>
#include <utility>

namespace kit {

PixelBuffer::PixelBuffer(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return;
    pixels.reset(new (std::nothrow) uint32_t[static_cast<size_t>(width) * static_cast<size_t>(height)]());
    if (pixels) {
        w = width;
        h = height;
    }
}

// The source's sides are zeroed along with its pointer, so a moved-from buffer is a consistent
// empty one.
PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept
    : pixels(std::move(other.pixels)), w(std::exchange(other.w, 0)), h(std::exchange(other.h, 0)) {}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept {
    pixels = std::move(other.pixels);
    w = std::exchange(other.w, 0);
    h = std::exchange(other.h, 0);
    return *this;
}

PixelView PixelBuffer::view() const {
    if (!pixels) return {};
    return {reinterpret_cast<uint8_t*>(pixels.get()), w, h, w * 4};
}

PixelBuffer PixelBuffer::copy() const {
    PixelBuffer twin(w, h);
    // An empty source has sides 0, which the constructor refuses, so the copy never reads null
    // pixels.
    if (!twin.isEmpty()) std::memcpy(twin.pixels.get(), pixels.get(), static_cast<size_t>(w) * h * 4);
    return twin;
}

} // namespace kit
