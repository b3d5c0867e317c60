// Plain value types of the kit: points, rectangles and colours in window pixels, the mouse
// button and modifier bits, the mouse-event result codes that every view answers with, the key
// record, the knob modes and the text and drawing styles. Values only: any thread may use them.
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

// Text styles; a style with several bits set uses only the highest of them.
enum CTxtFace : int32_t {
    kNormalFace = 0,
    kBoldFace = 1,
    kItalicFace = 2,
    kUnderlineFace = 4,
};

enum CHoriTxtAlign : int32_t {
    kLeftText = 0,
    kCenterText = 1,
    kRightText = 2,
};

enum CDrawStyle : int32_t {
    kDrawStroked = 0,
    kDrawFilled = 1,
    kDrawFilledAndStroked = 2,
};

// How a knob follows the mouse; one mode for the whole process (PluginGUIEditor::setKnobMode).
enum CKnobMode : int32_t {
    kCircularMode = 0,
    kRelativCircularMode = 1,
    kLinearMode = 2,
};

// Keys that have no character of their own (CKeyCode::virt). The numbering is the one plug-in hosts
// use, so that a host's key converts to the kit's by copying its fields.
enum CVirtualKey : uint8_t {
    kVKeyNone = 0,
    kVKeyBack,
    kVKeyTab,
    kVKeyClear,
    kVKeyReturn,
    kVKeyPause,
    kVKeyEscape,
    kVKeySpace,
    kVKeyNext,
    kVKeyEnd,
    kVKeyHome,
    kVKeyLeft,
    kVKeyUp,
    kVKeyRight,
    kVKeyDown,
    kVKeyPageUp,
    kVKeyPageDown,
    kVKeySelect,
    kVKeyPrint,
    kVKeyEnter,
    kVKeySnapshot,
    kVKeyInsert,
    kVKeyDelete,
    kVKeyHelp,
    kVKeyNumpad0,
    kVKeyNumpad1,
    kVKeyNumpad2,
    kVKeyNumpad3,
    kVKeyNumpad4,
    kVKeyNumpad5,
    kVKeyNumpad6,
    kVKeyNumpad7,
    kVKeyNumpad8,
    kVKeyNumpad9,
    kVKeyMultiply,
    kVKeyAdd,
    kVKeySeparator,
    kVKeySubtract,
    kVKeyDecimal,
    kVKeyDivide,
    kVKeyF1,
    kVKeyF2,
    kVKeyF3,
    kVKeyF4,
    kVKeyF5,
    kVKeyF6,
    kVKeyF7,
    kVKeyF8,
    kVKeyF9,
    kVKeyF10,
    kVKeyF11,
    kVKeyF12,
    kVKeyNumLock,
    kVKeyScroll,
    kVKeyShift,
    kVKeyControl,
    kVKeyAlt,
    kVKeyEquals,
};
static_assert(kVKeySnapshot == 20 && kVKeyNumpad0 == 24 && kVKeyF1 == 40 && kVKeyNumLock == 52 &&
              kVKeyEquals == 57);

// Modifier bits of a key (CKeyCode::modifier).
enum CKeyModifier : uint8_t {
    kKeyShift = 1 << 0,
    kKeyAlternate = 1 << 1,
    kKeyCommand = 1 << 2, // the Windows or command key
    kKeyControl = 1 << 3,
};

// One key press or release as the kit's views receive it.
struct CKeyCode {
    int32_t character = 0; // ASCII, 0 if none
    uint8_t virt = 0;      // CVirtualKey, 0 if none
    uint8_t modifier = 0;  // CKeyModifier bits
    bool operator==(const CKeyCode&) const = default;
};
