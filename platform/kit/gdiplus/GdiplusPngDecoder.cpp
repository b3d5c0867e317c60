// PNG decoding with GDI+ on Windows: the bytes through a memory stream, the picture read as straight
// ARGB and premultiplied here with the same rounding as the Linux decoder, so that both builds hold
// the same pixels.
#include "BitmapDecoder.h"
#include "GdiplusSession.h"

#include <windows.h>

#include <gdiplus.h>
#include <objidl.h>

#include <cstring>
#include <memory>

namespace kit {

// Any failure on the way, from a bad signature to a refused lock, comes back as an empty
// PixelBuffer.
PixelBuffer decodePng(const uint8_t* data, size_t size) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The size is tested before the compare, so memcmp never reads past a short input. Other
    // formats GDI+ could decode, such as JPEG, end here.
    if (!data || size < sizeof signature || std::memcmp(data, signature, sizeof signature) != 0) return {};
    if (size > 0x7FFFFFFF) return {};
    // Declared ahead of the bitmap so that it is destroyed after it: GDI+ objects must be gone
    // before the last session shuts GDI+ down.
    GdiplusSession session;
    if (!session.isRunning()) return {};
    // CreateStreamOnHGlobal needs a movable block, hence the lock around the copy.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!memory) return {};
    void* bytes = GlobalLock(memory);
    if (!bytes) {
        GlobalFree(memory);
        return {};
    }
    std::memcpy(bytes, data, size);
    GlobalUnlock(memory);
    IStream* stream = nullptr;
    // Ownership passes only on success; on failure the block is still ours to free.
    if (CreateStreamOnHGlobal(memory, TRUE, &stream) != S_OK) { // the stream frees the memory
        GlobalFree(memory);
        return {};
    }
    PixelBuffer pixels;
    {
        // GDI+ may read from the stream for as long as the bitmap lives, so the inner scope ends
        // the bitmap before the stream is released.
        std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromStream(stream));
        if (bitmap && bitmap->GetLastStatus() == Gdiplus::Ok) {
            const auto width = static_cast<int32_t>(bitmap->GetWidth());
            const auto height = static_cast<int32_t>(bitmap->GetHeight());
            if (width > 0 && height > 0 && width <= PixelBuffer::kMaxSide && height <= PixelBuffer::kMaxSide)
                pixels = PixelBuffer(width, height);
            if (!pixels.isEmpty()) {
                // Straight ARGB written straight into the buffer (0xAARRGGBB: the bytes B, G, R, A).
                const PixelView view = pixels.view();
                // With ImageLockModeUserInputBuf GDI+ fills the buffer described here instead of
                // allocating one, so stride and Scan0 must be set before LockBits.
                Gdiplus::BitmapData locked{};
                locked.Width = static_cast<UINT>(width);
                locked.Height = static_cast<UINT>(height);
                locked.Stride = view.stride;
                locked.PixelFormat = PixelFormat32bppARGB;
                locked.Scan0 = view.data;
                Gdiplus::Rect all(0, 0, width, height);
                if (bitmap->LockBits(&all, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf,
                                     PixelFormat32bppARGB, &locked) == Gdiplus::Ok) {
                    bitmap->UnlockBits(&locked);
                    for (int32_t y = 0; y < height; ++y) {
                        uint8_t* p = view.data + static_cast<size_t>(y) * static_cast<size_t>(view.stride);
                        for (int32_t x = 0; x < width; ++x, p += 4) {
                            const unsigned a = p[3];
                            // Opaque pixels would come out unchanged. Otherwise adding 127 rounds
                            // to nearest: 201 at alpha 128 gives (25728 + 127) / 255 = 101, where
                            // plain division gives 100. Alpha 0 clears the colour.
                            if (a != 255) {
                                p[0] = static_cast<uint8_t>((p[0] * a + 127) / 255);
                                p[1] = static_cast<uint8_t>((p[1] * a + 127) / 255);
                                p[2] = static_cast<uint8_t>((p[2] * a + 127) / 255);
                            }
                        }
                    }
                } else {
                    // A failed lock drops the buffer, so the caller doesn't take its contents for
                    // a picture.
                    pixels = PixelBuffer();
                }
            }
        }
    }
    stream->Release();
    return pixels;
}

} // namespace kit
