// Bitmaps of the kit: PNG resources embedded in the module, found by name without regard to
// case (os::findResource) and decoded with libpng into a cairo image surface once per CBitmap.
#pragma once

#include "CBaseObject.h"
#include "KitTypes.h"

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <string>

class CDrawContext;

// Names a resource: an integer identifier or a name. Integer identifiers are looked up under
// their decimal text ("129").
struct CResourceDescription {
    enum Type : int32_t { kIntegerType = 0, kStringType = 1 };
    Type type = kIntegerType;
    int32_t id = 0;
    std::string name;

    CResourceDescription() = default;
    CResourceDescription(int32_t resourceId) : type(kIntegerType), id(resourceId) {}
    CResourceDescription(const char* resourceName)
        : type(kStringType), name(resourceName ? resourceName : "") {}
    // Kind first (identifiers before names), then id, then byte-wise name.
    bool operator<(const CResourceDescription& other) const;
};

class CBitmap : public CBaseObject {
public:
    // Loads and decodes the resource; a missing or undecodable resource gives an empty bitmap
    // (width and height 0, isLoaded false) that draws nothing.
    explicit CBitmap(const CResourceDescription& description);
    // Decodes PNG bytes held by the caller.
    CBitmap(const uint8_t* png, size_t size);
    // Takes over a cairo image surface (one reference).
    explicit CBitmap(cairo_surface_t* image);
    ~CBitmap() override;
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    int32_t getWidth() const { return width; }
    int32_t getHeight() const { return height; }
    bool isLoaded() const { return surface != nullptr; }
    const CResourceDescription& getResourceDescription() const { return description; }
    cairo_surface_t* getSurface() const { return surface; }

    // Copies the part of the bitmap that starts at `offset` into `destination`, blending by the
    // picture's own alpha.
    void draw(CDrawContext* context, const CRect& destination, const CPoint& offset = CPoint());
    // The same, with pixels of the transparent colour (default magenta 255, 0, 255) left out.
    void drawTransparent(CDrawContext* context, const CRect& destination, const CPoint& offset = CPoint());
    void setTransparentColor(const CColor& colour);
    const CColor& getTransparentColor() const { return transparentColor; }

private:
    void decode(const uint8_t* png, size_t size);
    void paint(CDrawContext* context, cairo_surface_t* image, const CRect& destination, const CPoint& offset);

    CResourceDescription description;
    cairo_surface_t* surface = nullptr;
    cairo_surface_t* keyedSurface = nullptr; // made on first transparent draw
    int32_t width = 0;
    int32_t height = 0;
    CColor transparentColor{255, 0, 255, 255};
};

namespace kit {
// Decodes PNG bytes into a premultiplied ARGB32 cairo image surface; null when the bytes are not a
// PNG libpng can read or the picture is larger than 16384 x 16384.
cairo_surface_t* decodePng(const uint8_t* data, size_t size);
} // namespace kit
