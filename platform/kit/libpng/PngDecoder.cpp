// PNG decoding through libpng's simplified reader, which reports errors through the image record
// instead of a long jump, so corrupt bytes simply yield an empty picture.
#include "BitmapDecoder.h"

#include <png.h>

#include <cstring>

namespace kit {

PixelBuffer decodePng(const uint8_t* data, size_t size) {
    if (!data || size == 0) return {};
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) return {};
    if (image.width == 0 || image.height == 0 || image.width > PixelBuffer::kMaxSide ||
        image.height > PixelBuffer::kMaxSide) {
        png_image_free(&image);
        return {};
    }
    PixelBuffer pixels(static_cast<int32_t>(image.width), static_cast<int32_t>(image.height));
    if (pixels.isEmpty()) {
        png_image_free(&image);
        return {};
    }
    // In memory a 0xAARRGGBB pixel of a little-endian machine is the bytes B, G, R, A.
    image.format = PNG_FORMAT_BGRA;
    const PixelView view = pixels.view();
    if (!png_image_finish_read(&image, nullptr, view.data, view.stride, nullptr)) {
        png_image_free(&image);
        return {};
    }
    // The kit's pixels are premultiplied.
    for (int32_t y = 0; y < view.height; ++y) {
        uint8_t* p = view.data + static_cast<size_t>(y) * view.stride;
        for (int32_t x = 0; x < view.width; ++x, p += 4) {
            const unsigned a = p[3];
            if (a != 255) {
                p[0] = static_cast<uint8_t>((p[0] * a + 127) / 255);
                p[1] = static_cast<uint8_t>((p[1] * a + 127) / 255);
                p[2] = static_cast<uint8_t>((p[2] * a + 127) / 255);
            }
        }
    }
    return pixels;
}

} // namespace kit
