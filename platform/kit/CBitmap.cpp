// PNG decoding goes through libpng's simplified reader, which reports errors through the image
// record instead of a long jump, so a corrupt resource simply yields an empty bitmap.
#include "CBitmap.h"

#include "CDrawContext.h"
#include "os.h"

#include <png.h>

#include <cstring>
#include <vector>

bool CResourceDescription::operator<(const CResourceDescription& other) const {
    if (type != other.type) return type < other.type;
    if (type == kIntegerType) return id < other.id;
    return std::strcmp(name.c_str(), other.name.c_str()) < 0;
}

namespace kit {

cairo_surface_t* decodePng(const uint8_t* data, size_t size) {
    constexpr png_uint_32 kLargest = 16384;
    if (!data || size == 0) return nullptr;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) return nullptr;
    if (image.width == 0 || image.height == 0 || image.width > kLargest || image.height > kLargest) {
        png_image_free(&image);
        return nullptr;
    }
    // In memory a cairo ARGB32 pixel of a little-endian machine is the bytes B, G, R, A.
    image.format = PNG_FORMAT_BGRA;
    const int width = static_cast<int>(image.width);
    const int height = static_cast<int>(image.height);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        png_image_free(&image);
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    uint8_t* pixels = cairo_image_surface_get_data(surface);
    if (!png_image_finish_read(&image, nullptr, pixels, stride, nullptr)) {
        png_image_free(&image);
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // cairo wants premultiplied alpha.
    for (int y = 0; y < height; ++y) {
        uint8_t* p = pixels + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x, p += 4) {
            const unsigned a = p[3];
            if (a != 255) {
                p[0] = static_cast<uint8_t>((p[0] * a + 127) / 255);
                p[1] = static_cast<uint8_t>((p[1] * a + 127) / 255);
                p[2] = static_cast<uint8_t>((p[2] * a + 127) / 255);
            }
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

} // namespace kit

CBitmap::CBitmap(const CResourceDescription& desc) : description(desc) {
    std::string name = desc.type == CResourceDescription::kIntegerType ? std::to_string(desc.id) : desc.name;
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (os::findResource(name.c_str(), data, size)) decode(data, size);
}

CBitmap::CBitmap(const uint8_t* png, size_t size) {
    decode(png, size);
}

CBitmap::CBitmap(cairo_surface_t* image) {
    if (image && cairo_surface_get_type(image) == CAIRO_SURFACE_TYPE_IMAGE) {
        surface = image;
        width = cairo_image_surface_get_width(image);
        height = cairo_image_surface_get_height(image);
    } else if (image) {
        cairo_surface_destroy(image);
    }
}

CBitmap::~CBitmap() {
    if (keyedSurface) cairo_surface_destroy(keyedSurface);
    if (surface) cairo_surface_destroy(surface);
}

void CBitmap::decode(const uint8_t* png, size_t size) {
    surface = kit::decodePng(png, size);
    if (surface) {
        width = cairo_image_surface_get_width(surface);
        height = cairo_image_surface_get_height(surface);
    }
}

void CBitmap::setTransparentColor(const CColor& colour) {
    transparentColor = colour;
    if (keyedSurface) {
        cairo_surface_destroy(keyedSurface);
        keyedSurface = nullptr;
    }
}

void CBitmap::paint(CDrawContext* context, cairo_surface_t* image, const CRect& destination,
                    const CPoint& offset) {
    if (!context || !image || destination.isEmpty()) return;
    cairo_t* cr = context->getCairo();
    cairo_save(cr);
    cairo_rectangle(cr, destination.left, destination.top, destination.width(), destination.height());
    cairo_clip(cr);
    cairo_set_source_surface(cr, image, destination.left - offset.h, destination.top - offset.v);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
}

void CBitmap::draw(CDrawContext* context, const CRect& destination, const CPoint& offset) {
    paint(context, surface, destination, offset);
}

void CBitmap::drawTransparent(CDrawContext* context, const CRect& destination, const CPoint& offset) {
    if (!surface) return;
    if (!keyedSurface) {
        keyedSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        if (cairo_surface_status(keyedSurface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(keyedSurface);
            keyedSurface = nullptr;
            return;
        }
        cairo_surface_flush(surface);
        cairo_surface_flush(keyedSurface);
        const int sourceStride = cairo_image_surface_get_stride(surface);
        const int keyedStride = cairo_image_surface_get_stride(keyedSurface);
        const uint8_t* source = cairo_image_surface_get_data(surface);
        uint8_t* keyed = cairo_image_surface_get_data(keyedSurface);
        const uint32_t key = 0xFF000000u | (uint32_t(transparentColor.red) << 16) |
                             (uint32_t(transparentColor.green) << 8) | transparentColor.blue;
        for (int y = 0; y < height; ++y) {
            const auto* s = reinterpret_cast<const uint32_t*>(source + static_cast<size_t>(y) * sourceStride);
            auto* k = reinterpret_cast<uint32_t*>(keyed + static_cast<size_t>(y) * keyedStride);
            for (int x = 0; x < width; ++x)
                k[x] = s[x] == key ? 0u : s[x];
        }
        cairo_surface_mark_dirty(keyedSurface);
    }
    paint(context, keyedSurface, destination, offset);
}
