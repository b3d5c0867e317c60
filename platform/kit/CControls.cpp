/*
 * Turns mouse input into control values, and values into the part of a bitmap to show. Knob and
 * button handlers change value, notify the listener and invalidate; a later draw reads value to
 * choose the offset into the background. Their changes sit between beginEdit and endEdit, which
 * for a knob drag means from mouse down to mouse up. The splash screen instead uses its value as
 * an open flag and moves its view in and out of the frame's modal slot.
 */
#include "CControls.h"

#include "CFrame.h"
#include "ControlHelpers.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

namespace {
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Picture of a strip for a value in minimum..maximum.
int32_t pictureIndex(float value, float vmin, float vmax, int32_t pictures) {
    // A single picture, no pictures or an empty range gives picture 0, which also avoids dividing
    // by zero below.
    if (pictures <= 1 || vmax <= vmin) return 0;
    const float v = (value - vmin) / (vmax - vmin);
    // Adding 0.5 before truncation rounds to the nearest picture: with 5 pictures and a value of
    // 0.6 in 0..1, 4 * 0.6 + 0.5 = 2.9 gives picture 2. The clamp keeps values outside the range
    // on the strip.
    const auto index = static_cast<int32_t>((pictures - 1) * v + 0.5f);
    return std::clamp(index, 0, pictures - 1);
}

} // namespace

void IMultiBitmapControl::autoComputeHeightOfOneImage(const CRect& size, const CBitmap* bitmap) {
    heightOfOneImage = size.height();
    // Whole pictures only: a bitmap 300 high with a control 40 high counts 7, and the last 20 rows
    // are not used. Without a bitmap or height the count is 0, which pictureIndex turns into
    // picture 0.
    subPixmaps = bitmap && heightOfOneImage > 0 ? bitmap->getHeight() / heightOfOneImage : 0;
}

// ---- CKnob

CKnob::CKnob(const CRect& r, CControlListener* l, int32_t t, CBitmap* bitmap, const CPoint& o)
    : CControl(r, l, t, bitmap), offset(o), startAngle(static_cast<float>(5.0 * std::numbers::pi / 4.0)),
      rangeAngle(static_cast<float>(-3.0 * std::numbers::pi / 2.0)) {}

void CKnob::draw(CDrawContext* context) {
    kit::drawBitmap(background, context, size, offset, transparent);
    setDirty(false);
}

// With the default angles (start 225 degrees, range -270), a point straight above the centre is at
// 90 degrees, so it lies 135 degrees along the travel and gives the middle of the value range.
float CKnob::valueFromPoint(const CPoint& point) const {
    const double centre = size.width() / 2.0;
    // Screen y grows downwards, so the vertical difference is reversed to make angles run
    // counter-clockwise. atan2 gives -pi..pi, and the next step moves negative angles into 0..2
    // pi.
    double angle = std::atan2(centre - point.v, point.h - centre);
    if (angle < 0) angle += kTwoPi;
    const double travel = std::fabs(rangeAngle);
    if (travel <= 0) return vmin;
    // Distance along the direction of travel from the start angle, within one turn.
    double along = rangeAngle < 0 ? startAngle - angle : angle - startAngle;
    // fmod keeps the sign of its operand, so a negative remainder still needs one turn added.
    along = std::fmod(along, kTwoPi);
    if (along < 0) along += kTwoPi;
    double fraction;
    if (along <= travel || travel >= kTwoPi)
        fraction = along / travel;
    else // in the dead zone: the nearer end
        fraction = (along - travel) < (kTwoPi - travel) / 2.0 ? 1.0 : 0.0;
    // The dead zone is split in half. With the default angles it is 90 degrees wide: a point at
    // 280 degrees lies 35 past the end and gives vmax, while one at 260 lies 55 past it and gives
    // vmin.
    return static_cast<float>(vmin + std::min(1.0, fraction) * (vmax - vmin));
}

CMouseEventResult CKnob::onMouseDown(CPoint& where, const int32_t& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    beginEdit();
    // Handling the press as a move makes the value jump to the clicked angle at once, inside the
    // edit just opened.
    return onMouseMoved(where, buttons);
}

CMouseEventResult CKnob::onMouseUp(CPoint&, const int32_t&) {
    // Closes the edit opened in onMouseDown.
    endEdit();
    return kMouseEventHandled;
}

CMouseEventResult CKnob::onMouseMoved(CPoint& where, const int32_t& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotImplemented;
    // The mouse position shares the coordinates of size, while valueFromPoint expects a point
    // relative to the top-left corner.
    value = valueFromPoint(CPoint(where.h - size.left, where.v - size.top));
    bounceValue();
    if (isDirty() && listener) listener->valueChanged(this);
    invalid();
    return kMouseEventHandled;
}

bool CKnob::onWheel(const CPoint&, const float& distance, const int32_t&) {
    if (!mouseEnabled) return false;
    // The wheel has no release event, so each step opens and closes its own edit.
    beginEdit();
    value += distance * wheelInc;
    bounceValue();
    if (isDirty() && listener) listener->valueChanged(this);
    invalid();
    endEdit();
    return true;
}

bool CKnob::isTypeOf(const char* className) const {
    return kit::isNamed(className, "CKnob") || CControl::isTypeOf(className);
}

// ---- CAnimKnob

CAnimKnob::CAnimKnob(const CRect& r, CControlListener* l, int32_t t, CBitmap* bitmap, const CPoint& o)
    : CKnob(r, l, t, bitmap, o) {
    autoComputeHeightOfOneImage(size, bitmap);
}

void CAnimKnob::draw(CDrawContext* context) {
    CPoint where = offset;
    if (value >= 0) {
        // Mirrors the value within its range: in 0..1, 0.25 selects the picture for 0.75. A
        // negative value skips this and shows the picture at the plain offset, even when inverted.
        const float v = inverseBitmap ? vmax - (value - vmin) : value;
        where.v += pictureIndex(v, vmin, vmax, subPixmaps) * heightOfOneImage;
    }
    kit::drawBitmap(background, context, size, where, transparent);
    setDirty(false);
}

bool CAnimKnob::isTypeOf(const char* className) const {
    return kit::isNamed(className, "CAnimKnob") || CKnob::isTypeOf(className);
}

// ---- COnOffButton

COnOffButton::COnOffButton(const CRect& r, CControlListener* l, int32_t t, CBitmap* bitmap)
    : CControl(r, l, t, bitmap) {}

void COnOffButton::draw(CDrawContext* context) {
    if (background) {
        // A bitmap 40 high shows rows from 0 when off and from 20 when on.
        const int32_t half = background->getHeight() / 2;
        kit::drawBitmap(background, context, size, CPoint(0, value >= 0.5f ? half : 0), transparent);
    }
    setDirty(false);
}

CMouseEventResult COnOffButton::onMouseDown(CPoint&, const int32_t& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    beginEdit();
    // Any value below 0.5 counts as off, the same threshold as in draw, so a click always leads to
    // the other picture.
    value = value < 0.5f ? vmax : vmin;
    if (listener) listener->valueChanged(this);
    invalid();
    endEdit();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

bool COnOffButton::isTypeOf(const char* className) const {
    return kit::isNamed(className, "COnOffButton") || CControl::isTypeOf(className);
}

// ---- CMovieBitmap

CMovieBitmap::CMovieBitmap(const CRect& r, CControlListener* l, int32_t t, CBitmap* bitmap, const CPoint& o)
    : CControl(r, l, t, bitmap), offset(o) {
    autoComputeHeightOfOneImage(size, bitmap);
}

void CMovieBitmap::draw(CDrawContext* context) {
    CPoint where = offset;
    const float v = std::min(value, vmax);
    // Values at or below vmin keep the plain offset, which is the first picture.
    if (v > vmin) where.v += pictureIndex(v, vmin, vmax, subPixmaps) * heightOfOneImage;
    kit::drawBitmap(background, context, size, where, transparent);
    setDirty(false);
}

bool CMovieBitmap::isTypeOf(const char* className) const {
    return kit::isNamed(className, "CMovieBitmap") || CControl::isTypeOf(className);
}

// ---- CSplashScreen

CSplashScreen::CSplashScreen(const CRect& hotRect, CControlListener* l, int32_t t, CView* splashView)
    : CControl(hotRect, l, t), modalView(splashView) {}

CSplashScreen::CSplashScreen(const CSplashScreen& other)
    : CControl(other), CControlListener(other),
      modalView(other.modalView ? other.modalView->newCopy() : nullptr) {
    // The copied view must report to this copy; otherwise its changes would not reach this
    // object's valueChanged and close it.
    if (modalView && modalView->isTypeOf("CControl")) static_cast<CControl*>(modalView)->setListener(this);
}

CSplashScreen::~CSplashScreen() {
    if (modalView) {
        // The frame must let go of the view before the reference is dropped, but only if it is
        // showing this one and not another control's view.
        if (frame && frame->getModalView() == modalView) frame->setModalView(nullptr);
        modalView->forget();
    }
}

void CSplashScreen::draw(CDrawContext*) {
    setDirty(false);
}

CMouseEventResult CSplashScreen::onMouseDown(CPoint&, const int32_t& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    value = value >= 0.5f ? 0.0f : 1.0f;
    // The listener hears of the opening only when the frame accepts the view.
    if (value >= 0.5f && frame && modalView && frame->setModalView(modalView) && listener)
        listener->valueChanged(this);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void CSplashScreen::valueChanged(CControl* control) {
    // Changes from controls other than the modal view itself do not close it.
    if (control && control == modalView) unSplash();
}

void CSplashScreen::unSplash() {
    value = 0.0f;
    if (frame && modalView && frame->getModalView() == modalView) {
        // Invalidated while the frame still holds the view, so that the area it covered is
        // redrawn.
        modalView->invalid();
        frame->setModalView(nullptr);
    }
    if (listener) listener->valueChanged(this);
}

bool CSplashScreen::isTypeOf(const char* className) const {
    return kit::isNamed(className, "CSplashScreen") || CControl::isTypeOf(className);
}
