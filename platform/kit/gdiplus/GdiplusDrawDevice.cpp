// The drawing interface on GDI+: a Graphics on a Bitmap that wraps the target's pixels (GDI+'s
// 32bppPARGB is the kit's pixel format); fills, outlines and lines without anti-aliasing (outlines
// and straight lines as the bands of pixels they cover), images copied one pixel for one (nearest
// neighbour), text anti-aliased in the typographic layout (advance widths without GDI+'s padding).
#include "DrawDevice.h"
#include "GdiplusSession.h"

#include <windows.h>

#include <gdiplus.h>

#include <algorithm>
#include <memory>
#include <string>

namespace kit {
namespace {

std::wstring toWide(const char* text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (length <= 1) return {};
    std::wstring wide(static_cast<size_t>(length), L'\0');
    if (MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length) != length) return {};
    wide.resize(static_cast<size_t>(length - 1));
    return wide;
}

Gdiplus::Color toColor(const CColor& c) {
    return Gdiplus::Color(c.alpha, c.red, c.green, c.blue);
}

std::unique_ptr<Gdiplus::Bitmap> wrap(const PixelView& pixels) {
    return std::make_unique<Gdiplus::Bitmap>(pixels.width, pixels.height, pixels.stride,
                                             PixelFormat32bppPARGB, pixels.data);
}

class GdiplusDrawDevice : public DrawDevice {
public:
    explicit GdiplusDrawDevice(const PixelView& target) : bitmap(wrap(target)) {
        if (bitmap->GetLastStatus() != Gdiplus::Ok) return;
        graphics = std::make_unique<Gdiplus::Graphics>(bitmap.get());
        if (graphics->GetLastStatus() != Gdiplus::Ok) {
            graphics.reset();
            return;
        }
        graphics->SetPageUnit(Gdiplus::UnitPixel);
        graphics->SetSmoothingMode(Gdiplus::SmoothingModeNone);
        graphics->SetPixelOffsetMode(Gdiplus::PixelOffsetModeNone);
        graphics->SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
        graphics->SetCompositingMode(Gdiplus::CompositingModeSourceOver);
        graphics->SetCompositingQuality(Gdiplus::CompositingQualityHighSpeed);
        graphics->SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    }
    ~GdiplusDrawDevice() override {
        if (graphics) graphics->Flush(Gdiplus::FlushIntentionSync);
        format.reset();
        graphics.reset();
        bitmap.reset();
    }
    GdiplusDrawDevice(const GdiplusDrawDevice&) = delete;
    GdiplusDrawDevice& operator=(const GdiplusDrawDevice&) = delete;

    bool isUsable() const { return session.isRunning() && graphics != nullptr; }

    void setClip(const CRect& clip) override {
        graphics->SetClip(
            Gdiplus::Rect(clip.left, clip.top, std::max(0, clip.width()), std::max(0, clip.height())));
    }
    void resetClip() override { graphics->ResetClip(); }

    void fillRect(const CRect& r, const CColor& colour) override { fill(r, colour); }

    void frameRect(const CRect& r, const CColor& colour, int32_t lineWidth) override {
        if (r.isEmpty() || lineWidth <= 0) return;
        // Four bands centred on the outermost pixels (a pen of width w reaches w / 2 either side of
        // the pixel centres), filled so that no corner pixel is blended twice.
        const int32_t inner = (lineWidth - 1) / 2, outer = lineWidth / 2;
        const int32_t l = r.left - outer, t = r.top - outer, rr = r.right + outer, b = r.bottom + outer;
        if (r.width() <= 2 * inner + 1 || r.height() <= 2 * inner + 1) {
            fill(CRect(l, t, rr, b), colour);
            return;
        }
        fill(CRect(l, t, rr, r.top + inner + 1), colour);
        fill(CRect(l, r.bottom - inner - 1, rr, b), colour);
        fill(CRect(l, r.top + inner + 1, r.left + inner + 1, r.bottom - inner - 1), colour);
        fill(CRect(r.right - inner - 1, r.top + inner + 1, rr, r.bottom - inner - 1), colour);
    }

    void drawLine(const CPoint& from, const CPoint& to, const CColor& colour, int32_t lineWidth) override {
        if (lineWidth <= 0) return;
        const int32_t before = (lineWidth - 1) / 2, after = lineWidth / 2;
        if (from.v == to.v || from.h == to.h) {
            // Square caps: the band of pixels from end to end, widened by half the width all round.
            const int32_t x0 = std::min(from.h, to.h), x1 = std::max(from.h, to.h);
            const int32_t y0 = std::min(from.v, to.v), y1 = std::max(from.v, to.v);
            fill(CRect(x0 - before, y0 - before, x1 + after + 1, y1 + after + 1), colour);
            return;
        }
        Gdiplus::Pen pen(toColor(colour), static_cast<Gdiplus::REAL>(lineWidth));
        pen.SetLineCap(Gdiplus::LineCapSquare, Gdiplus::LineCapSquare, Gdiplus::DashCapFlat);
        graphics->DrawLine(&pen, static_cast<Gdiplus::REAL>(from.h), static_cast<Gdiplus::REAL>(from.v),
                           static_cast<Gdiplus::REAL>(to.h), static_cast<Gdiplus::REAL>(to.v));
    }

    void drawImage(const PixelView& image, const CRect& destination, const CPoint& offset) override {
        if (image.isEmpty() || destination.isEmpty()) return;
        // Outside the image nothing is drawn: the copied part is the overlap of the two.
        int32_t srcX = offset.h, srcY = offset.v, dstX = destination.left, dstY = destination.top;
        int32_t w = destination.width(), h = destination.height();
        if (srcX < 0) {
            dstX -= srcX;
            w += srcX;
            srcX = 0;
        }
        if (srcY < 0) {
            dstY -= srcY;
            h += srcY;
            srcY = 0;
        }
        w = std::min(w, image.width - srcX);
        h = std::min(h, image.height - srcY);
        if (w <= 0 || h <= 0) return;
        std::unique_ptr<Gdiplus::Bitmap> picture = wrap(image);
        if (picture->GetLastStatus() != Gdiplus::Ok) return;
        Gdiplus::ImageAttributes attributes;
        attributes.SetWrapMode(Gdiplus::WrapModeClamp);
        graphics->DrawImage(picture.get(), Gdiplus::Rect(dstX, dstY, w, h), srcX, srcY, w, h,
                            Gdiplus::UnitPixel, &attributes);
    }

    int32_t textWidth(const char* text, const FontSpec& font) override {
        if (!text) return 0;
        const std::wstring wide = toWide(text);
        if (wide.empty()) return 0;
        Face face(font);
        Gdiplus::RectF bounds;
        graphics->MeasureString(wide.c_str(), static_cast<INT>(wide.size()), face.font.get(),
                                Gdiplus::PointF(0, 0), typographic(), &bounds);
        return static_cast<int32_t>(bounds.Width + 0.5f);
    }

    void drawText(const char* text, const CRect& box, const FontSpec& font, const CColor& colour,
                  CHoriTxtAlign align) override {
        if (!text || box.isEmpty()) return;
        const std::wstring wide = toWide(text);
        if (wide.empty()) return;
        Face face(font);
        Gdiplus::Region previous;
        graphics->GetClip(&previous);
        graphics->IntersectClip(Gdiplus::Rect(box.left, box.top, box.width(), box.height()));
        Gdiplus::RectF bounds;
        graphics->MeasureString(wide.c_str(), static_cast<INT>(wide.size()), face.font.get(),
                                Gdiplus::PointF(0, 0), typographic(), &bounds);
        double x = box.left;
        if (align == kCenterText)
            x = box.left + (box.width() - bounds.Width) / 2.0;
        else if (align == kRightText)
            x = box.right - bounds.Width;
        // The baseline as on Linux: centred on the font's ascent and descent, on a whole pixel.
        const double baseline = box.top + (box.height() + face.ascent - face.descent) / 2.0;
        const int32_t baseRow = static_cast<int32_t>(baseline + 0.5);
        const int32_t left = static_cast<int32_t>(x);
        Gdiplus::SolidBrush brush(toColor(colour));
        graphics->DrawString(wide.c_str(), static_cast<INT>(wide.size()), face.font.get(),
                             Gdiplus::PointF(static_cast<Gdiplus::REAL>(left),
                                             static_cast<Gdiplus::REAL>(baseRow - face.ascent)),
                             typographic(), &brush);
        if (font.style >= kUnderlineFace)
            graphics->FillRectangle(&brush, left, baseRow + 1, static_cast<INT>(bounds.Width + 0.5f), 1);
        graphics->SetClip(&previous);
    }

    void flush() override { graphics->Flush(Gdiplus::FlushIntentionSync); }

private:
    // The pixels of r, whole: with the pixel grid at integer coordinates and no anti-aliasing a
    // rectangle of integer edges covers exactly its pixels.
    void fill(const CRect& r, const CColor& colour) {
        if (r.isEmpty()) return;
        Gdiplus::SolidBrush brush(toColor(colour));
        graphics->FillRectangle(&brush, r.left, r.top, r.width(), r.height());
    }

    // The GDI+ font for a FontSpec: the family the system has for the name (a sans-serif face when
    // it has none), its size in pixels, the style's highest bit, and the line metrics in pixels.
    struct Face {
        explicit Face(const FontSpec& wanted) {
            const std::wstring name = toWide(wanted.name ? wanted.name : "Arial");
            family = std::make_unique<Gdiplus::FontFamily>(name.c_str());
            if (family->GetLastStatus() != Gdiplus::Ok)
                family.reset(Gdiplus::FontFamily::GenericSansSerif()->Clone());
            INT style = Gdiplus::FontStyleRegular;
            if (wanted.style == kBoldFace)
                style = Gdiplus::FontStyleBold;
            else if (wanted.style >= kItalicFace && wanted.style < kUnderlineFace)
                style = Gdiplus::FontStyleItalic;
            font = std::make_unique<Gdiplus::Font>(family.get(), static_cast<Gdiplus::REAL>(wanted.size),
                                                   style, Gdiplus::UnitPixel);
            const double em = family->GetEmHeight(style);
            if (em > 0) {
                ascent = wanted.size * family->GetCellAscent(style) / em;
                descent = wanted.size * family->GetCellDescent(style) / em;
            }
        }
        std::unique_ptr<Gdiplus::FontFamily> family;
        std::unique_ptr<Gdiplus::Font> font;
        double ascent = 0;
        double descent = 0;
    };

    // Advance widths without GDI+'s padding, trailing spaces counted, one line.
    const Gdiplus::StringFormat* typographic() {
        if (!format) {
            format.reset(Gdiplus::StringFormat::GenericTypographic()->Clone());
            format->SetFormatFlags(format->GetFormatFlags() |
                                   Gdiplus::StringFormatFlagsMeasureTrailingSpaces |
                                   Gdiplus::StringFormatFlagsNoWrap);
        }
        return format.get();
    }

    GdiplusSession session;
    std::unique_ptr<Gdiplus::Bitmap> bitmap;
    std::unique_ptr<Gdiplus::Graphics> graphics;
    std::unique_ptr<Gdiplus::StringFormat> format;
};

} // namespace

std::unique_ptr<DrawDevice> createDrawDevice(const PixelView& target) {
    if (target.isEmpty()) return nullptr;
    auto device = std::make_unique<GdiplusDrawDevice>(target);
    if (!device->isUsable()) return nullptr;
    return device;
}

} // namespace kit
