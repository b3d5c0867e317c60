// Bitmap decoding, one function per platform: libpng on Linux (libpng/PngDecoder.cpp); a Windows
// build decodes with the system's imaging library behind the same function.
#pragma once

#include "PixelView.h"

#include <cstddef>
#include <cstdint>

namespace kit {

// [any] Decodes PNG bytes into premultiplied ARGB pixels; an empty buffer when the bytes are not a
// PNG that can be read or the picture is larger than PixelBuffer::kMaxSide on a side.
PixelBuffer decodePng(const uint8_t* data, size_t size);

} // namespace kit
