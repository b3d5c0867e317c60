#include "CBitmap.h"

#include "BitmapDecoder.h"
#include "CDrawContext.h"
#include "os.h"

#include <cstring>

bool CResourceDescription::operator<(const CResourceDescription& other) const {
    if (type != other.type) return type < other.type;
    if (type == kIntegerType) return id < other.id;
    return std::strcmp(name.c_str(), other.name.c_str()) < 0;
}

CBitmap::CBitmap(const CResourceDescription& desc) : description(desc) {
    std::string name = desc.type == CResourceDescription::kIntegerType ? std::to_string(desc.id) : desc.name;
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (os::findResource(name.c_str(), data, size)) pixels = kit::decodePng(data, size);
}

CBitmap::CBitmap(const uint8_t* png, size_t size) : pixels(kit::decodePng(png, size)) {}

CBitmap::CBitmap(kit::PixelBuffer&& picture) : pixels(std::move(picture)) {}

CBitmap::~CBitmap() = default;

void CBitmap::setTransparentColor(const CColor& colour) {
    std::lock_guard<std::mutex> lock(keyedMutex);
    transparentColor = colour;
    keyed = kit::PixelBuffer();
}

void CBitmap::draw(CDrawContext* context, const CRect& destination, const CPoint& offset) {
    if (context) context->drawPixels(pixels.view(), destination, offset);
}

void CBitmap::drawTransparent(CDrawContext* context, const CRect& destination, const CPoint& offset) {
    if (!context || pixels.isEmpty()) return;
    kit::PixelView view;
    {
        std::lock_guard<std::mutex> lock(keyedMutex);
        if (keyed.isEmpty()) {
            keyed = pixels.copy();
            if (keyed.isEmpty()) return;
            const uint32_t key = 0xFF000000u | (uint32_t(transparentColor.red) << 16) |
                                 (uint32_t(transparentColor.green) << 8) | transparentColor.blue;
            const kit::PixelView k = keyed.view();
            for (int32_t y = 0; y < k.height; ++y) {
                uint32_t* row = k.row(y);
                for (int32_t x = 0; x < k.width; ++x)
                    if (row[x] == key) row[x] = 0u;
            }
        }
        view = keyed.view();
    }
    context->drawPixels(view, destination, offset);
}
