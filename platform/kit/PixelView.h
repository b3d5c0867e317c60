// Pixels as the kit draws, decodes and presents them: 32-bit premultiplied ARGB, one uint32_t per
// pixel holding 0xAARRGGBB in the machine's byte order, rows `stride` bytes apart. A PixelView
// points into pixels that someone else owns; a PixelBuffer owns its pixels. Neither takes a lock:
// the thread that draws into pixels is the one that reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kit {

struct PixelView {
    uint8_t* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0; // bytes from the start of one row to the start of the next

    bool isEmpty() const { return data == nullptr || width <= 0 || height <= 0; } // [any]
    // [any]
    uint32_t* row(int32_t y) const {
        return reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    }
    uint32_t pixel(int32_t x, int32_t y) const { return row(y)[x]; } // [any]
};

// The colour channels of a pixel, for tests and tools that compare pictures.
constexpr uint32_t kPixelRgbMask = 0x00FFFFFF;
constexpr uint8_t pixelAlpha(uint32_t p) {
    return static_cast<uint8_t>(p >> 24);
}
constexpr uint8_t pixelRed(uint32_t p) {
    return static_cast<uint8_t>(p >> 16);
}
constexpr uint8_t pixelGreen(uint32_t p) {
    return static_cast<uint8_t>(p >> 8);
}
constexpr uint8_t pixelBlue(uint32_t p) {
    return static_cast<uint8_t>(p);
}

// Width x height pixels, rows packed (stride = 4 x width), all transparent black at first.
class PixelBuffer {
public:
    // Pictures larger than this on either side are refused (an empty buffer).
    static constexpr int32_t kMaxSide = 16384;

    PixelBuffer() = default; // [any]
    // [any] Empty when a side is not in 1..kMaxSide or the memory cannot be had.
    PixelBuffer(int32_t width, int32_t height);
    PixelBuffer(PixelBuffer&& other) noexcept;            // [any]
    PixelBuffer& operator=(PixelBuffer&& other) noexcept; // [any]
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    bool isEmpty() const { return pixels == nullptr; } // [any]
    int32_t width() const { return w; }                // [any]
    int32_t height() const { return h; }               // [any]
    PixelView view() const;                            // [any]
    // [any] A buffer of its own with the same pixels (empty when this one is, or memory is short).
    PixelBuffer copy() const;

private:
    std::unique_ptr<uint32_t[]> pixels;
    int32_t w = 0;
    int32_t h = 0;
};

} // namespace kit
