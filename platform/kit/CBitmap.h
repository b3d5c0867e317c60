// Bitmaps of the kit: PNG resources embedded in the module, found by name without regard to case
// (os::findResource) and decoded once per CBitmap by the platform's decoder (BitmapDecoder.h) into
// the kit's pixels. One decoded bitmap may be shared by the editors of instances on several threads:
// once made it is only read, and its keyed copy for transparent drawing is made under a lock.
#pragma once

#include "CBaseObject.h"
#include "KitTypes.h"
#include "PixelView.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

class CDrawContext;

// Names a resource: an integer identifier or a name. Integer identifiers are looked up under
// their decimal text ("129").
struct CResourceDescription {
    enum Type : int32_t { kIntegerType = 0, kStringType = 1 };
    Type type = kIntegerType;
    int32_t id = 0;
    std::string name;

    CResourceDescription() = default;                                                // [any]
    CResourceDescription(int32_t resourceId) : type(kIntegerType), id(resourceId) {} // [any]
    CResourceDescription(const char* resourceName)
        : type(kStringType), name(resourceName ? resourceName : "") {} // [any]
    // [any] Kind first (identifiers before names), then id, then byte-wise name.
    bool operator<(const CResourceDescription& other) const;
};

class CBitmap : public CBaseObject {
public:
    // [any] Loads and decodes the resource; a missing or undecodable resource gives an empty
    // bitmap (width and height 0, isLoaded false) that draws nothing.
    explicit CBitmap(const CResourceDescription& description);
    // [any] Decodes PNG bytes held by the caller.
    CBitmap(const uint8_t* png, size_t size);
    // [any] Takes over pixels made by the caller (empty pixels: an empty bitmap).
    explicit CBitmap(kit::PixelBuffer&& pixels);
    ~CBitmap() override; // [any]
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    // [any] The width and height that PNG bytes declare in their header, without decoding them; false
    // (and 0 x 0) when the bytes are no PNG header or a side is outside 1..PixelBuffer::kMaxSide.
    static bool pngSize(const uint8_t* png, size_t size, int32_t& width, int32_t& height);
    // [any] The same for a resource (as the constructor finds it); false when it is missing.
    static bool resourceSize(const CResourceDescription& description, int32_t& width, int32_t& height);

    int32_t getWidth() const { return pixels.width(); }                                // [any]
    int32_t getHeight() const { return pixels.height(); }                              // [any]
    bool isLoaded() const { return !pixels.isEmpty(); }                                // [any]
    const CResourceDescription& getResourceDescription() const { return description; } // [any]
    // [any] The decoded pixels (read only).
    kit::PixelView getPixels() const { return pixels.view(); }

    // [UI] Copies the part of the bitmap that starts at `offset` into `destination`, blending by
    // the picture's own alpha.
    void draw(CDrawContext* context, const CRect& destination, const CPoint& offset = CPoint());
    // [UI] The same, with pixels of the transparent colour (default magenta 255, 0, 255) left out.
    void drawTransparent(CDrawContext* context, const CRect& destination, const CPoint& offset = CPoint());
    // [UI] Before the bitmap is drawn transparently on other threads.
    void setTransparentColor(const CColor& colour);
    const CColor& getTransparentColor() const { return transparentColor; } // [UI]

private:
    CResourceDescription description;
    kit::PixelBuffer pixels;
    kit::PixelBuffer keyed; // made on the first transparent draw
    std::mutex keyedMutex;
    CColor transparentColor{255, 0, 255, 255};
};
