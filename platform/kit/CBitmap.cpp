/*
 * Turns a resource or PNG bytes into decoded pixels and hands them to a CDrawContext. A resource
 * goes from description to text name to os::findResource to kit::decodePng, and a failed lookup
 * leaves the pixels empty. Size queries use the same lookup but read just the PNG header.
 * Transparent drawing works on a second copy of the pixels, built on demand under keyedMutex.
 */
#include "CBitmap.h"

#include "BitmapDecoder.h"
#include "CDrawContext.h"
#include "os.h"

#include <cstring>

bool CResourceDescription::operator<(const CResourceDescription& other) const {
    if (type != other.type) return type < other.type;
    // Only the field that belongs to the kind is compared, so a leftover name in an integer
    // description does not affect the order.
    if (type == kIntegerType) return id < other.id;
    return std::strcmp(name.c_str(), other.name.c_str()) < 0;
}

namespace {

// An integer id 129 and the name "129" reach the same resource, although operator< treats them as
// different keys.
bool findBitmapResource(const CResourceDescription& desc, const uint8_t*& data, size_t& size) {
    const std::string name =
        desc.type == CResourceDescription::kIntegerType ? std::to_string(desc.id) : desc.name;
    return os::findResource(name.c_str(), data, size);
}

uint32_t bigEndian32(const uint8_t* p) {
    // Each byte is widened before the shift, because a byte of 0x80 or more shifted by 24 would
    // overflow a signed int. Bytes 00 00 01 2C give 300.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

} // namespace

CBitmap::CBitmap(const CResourceDescription& desc) : description(desc) {
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (findBitmapResource(desc, data, size)) pixels = kit::decodePng(data, size);
}

bool CBitmap::pngSize(const uint8_t* png, size_t size, int32_t& width, int32_t& height) {
    width = height = 0;
    // The signature, then the first chunk, which must be IHDR (length 13): width and height as
    // big-endian 32-bit numbers.
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    static const uint8_t kHeader[8] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // 24 bytes cover the signature (8), the chunk length and type (8) and the two sides (8), so
    // the reads at 16 and 20 stay inside the buffer.
    if (png == nullptr || size < 24 || std::memcmp(png, kSignature, 8) != 0 ||
        std::memcmp(png + 8, kHeader, 8) != 0)
        return false;
    const uint32_t w = bigEndian32(png + 16), h = bigEndian32(png + 20);
    constexpr auto kMax = static_cast<uint32_t>(kit::PixelBuffer::kMaxSide);
    // Checked while still unsigned: a side of 0xFFFFFFFF is refused here instead of becoming -1 in
    // the cast.
    if (w == 0 || h == 0 || w > kMax || h > kMax) return false;
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return true;
}

bool CBitmap::resourceSize(const CResourceDescription& desc, int32_t& width, int32_t& height) {
    const uint8_t* data = nullptr;
    size_t size = 0;
    // Cleared here too, because pngSize does not run when the lookup fails.
    width = height = 0;
    return findBitmapResource(desc, data, size) && pngSize(data, size, width, height);
}

CBitmap::CBitmap(const uint8_t* png, size_t size) : pixels(kit::decodePng(png, size)) {}

CBitmap::CBitmap(kit::PixelBuffer&& picture) : pixels(std::move(picture)) {}

CBitmap::~CBitmap() = default;

void CBitmap::setTransparentColor(const CColor& colour) {
    std::lock_guard<std::mutex> lock(keyedMutex);
    transparentColor = colour;
    // Dropping the keyed copy makes the next transparent draw rebuild it with the new colour.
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
            // A failed copy leaves keyed empty, so this draw is skipped and the next one tries
            // again.
            if (keyed.isEmpty()) return;
            // The key has full alpha, so only opaque pixels match: the default magenta is
            // 0xFFFF00FF. A match becomes 0, which is fully transparent in premultiplied ARGB.
            const uint32_t key = 0xFF000000u | (uint32_t(transparentColor.red) << 16) |
                                 (uint32_t(transparentColor.green) << 8) | transparentColor.blue;
            const kit::PixelView k = keyed.view();
            for (int32_t y = 0; y < k.height; ++y) {
                uint32_t* row = k.row(y);
                for (int32_t x = 0; x < k.width; ++x)
                    if (row[x] == key) row[x] = 0u;
            }
        }
        // The view points into keyed and is used after the lock is released, so the colour must
        // not change while another thread draws.
        view = keyed.view();
    }
    context->drawPixels(view, destination, offset);
}
