// Plain value types of the kit: points, rectangles and colours in window pixels, the mouse
// button and modifier bits and the mouse-event result codes that every view answers with.
#pragma once

#include <algorithm>
#include <cstdint>

// Mouse buttons and modifier keys as one bit set.
enum CButton : int32_t {
    kLButton = 0x02,
    kMButton = 0x04,
    kRButton = 0x08,
    kShift = 0x10,
    kControl = 0x20,
    kAlt = 0x40,
};

// Results of the mouse-down, -moved and -up handlers.
enum CMouseEventResult : int32_t {
    kMouseEventNotImplemented = 0,
    kMouseEventHandled = 1,
    kMouseEventNotHandled = 2,
    kMouseDownEventHandledButDontNeedMovedOrUpEvents = 3,
};

struct CPoint {
    int32_t h = 0; // x
    int32_t v = 0; // y
    CPoint() = default;
    CPoint(int32_t x, int32_t y) : h(x), v(y) {}
    CPoint& offset(int32_t dx, int32_t dy) {
        h += dx;
        v += dy;
        return *this;
    }
    bool operator==(const CPoint&) const = default;
};

// Right and bottom are exclusive: a rectangle 0, 0, 75, 75 covers 75 x 75 pixels.
struct CRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    CRect() = default;
    CRect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}
    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    bool isEmpty() const { return right <= left || bottom <= top; }
    CRect& offset(int32_t dx, int32_t dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return *this;
    }
    CRect& moveTo(int32_t x, int32_t y) { return offset(x - left, y - top); }
    // Inside, right and bottom edges excluded (the hit test of views).
    bool pointInside(const CPoint& p) const {
        return p.h >= left && p.h < right && p.v >= top && p.v < bottom;
    }
    bool rectOverlap(const CRect& r) const {
        return !isEmpty() && !r.isEmpty() && r.left < right && r.right > left && r.top < bottom &&
               r.bottom > top;
    }
    CRect& bound(const CRect& r) { // intersection
        left = std::max(left, r.left);
        top = std::max(top, r.top);
        right = std::max(left, std::min(right, r.right));
        bottom = std::max(top, std::min(bottom, r.bottom));
        return *this;
    }
    CRect& unite(const CRect& r) {
        if (r.isEmpty()) return *this;
        if (isEmpty()) return *this = r;
        left = std::min(left, r.left);
        top = std::min(top, r.top);
        right = std::max(right, r.right);
        bottom = std::max(bottom, r.bottom);
        return *this;
    }
    bool operator==(const CRect&) const = default;
};

struct CColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 255;
    bool operator==(const CColor&) const = default;
};

constexpr CColor kWhiteCColor{255, 255, 255, 255};
constexpr CColor kBlackCColor{0, 0, 0, 255};
constexpr CColor kTransparentCColor{255, 255, 255, 0};
