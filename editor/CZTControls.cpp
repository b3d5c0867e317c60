// The framework's extended control (focus, highlight, value display) and its knob with three drag
// modes; the buttons are in CZTButtons.cpp.
#include "CZTControls.h"

#include "ControlHelpers.h"
#include "ZTEditor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {
constexpr float kTwoPi = static_cast<float>(2.0 * std::numbers::pi);

// Mouse angle around the knob's centre for a point relative to its top-left corner, 0..2 pi.
float angleAt(const CPoint& p, float centre) {
    // Screen v grows downwards, so it is subtracted from the centre to make angles run
    // counter-clockwise from the right. A point straight below the centre gives -pi/2, which the
    // next line turns into 3/2 pi.
    float a = std::atan2(centre - static_cast<float>(p.v), static_cast<float>(p.h) - centre);
    if (a < 0) a += kTwoPi;
    return a;
}

// Asks the listener whether a context action takes the click.
bool clickTaken(CControl* control, int32_t buttons) {
    CControlListener* listener = control->getListener();
    return listener && listener->controlModifierClicked(control, buttons) != 0;
}
} // namespace

// ---- CZTExtendedControl

CZTExtendedControl::CZTExtendedControl(const CZTExtendedControl& other)
    : focusRectValid(other.focusRectValid), wheelEnabled(other.wheelEnabled),
      valueDisplayEnabled(other.valueDisplayEnabled), control(nullptr), effect(other.effect),
      editor(other.editor), highlighted(other.highlighted), focusRect(other.focusRect),
      highlightColour(other.highlightColour), wheelEditing(other.wheelEditing),
      valueDisplayShown(other.valueDisplayShown), valueDisplayWidth(other.valueDisplayWidth),
      valueDisplayPosition(other.valueDisplayPosition), valueDisplayFillColour(other.valueDisplayFillColour),
      valueDisplayFrameColour(other.valueDisplayFrameColour),
      valueDisplayTextColour(other.valueDisplayTextColour) {}

void CZTExtendedControl::setFocusRect(const CRect& rect) {
    focusRect = rect;
    // An empty or inverted rectangle switches the corner marks off in drawOverlay.
    focusRectValid = rect.width() > 0 && rect.height() > 0;
}

void CZTExtendedControl::setHighlight(bool on, const CColor& colour) {
    highlighted = on;
    highlightColour = colour;
}

void CZTExtendedControl::setValueDisplay(int32_t width, float position, const CColor& fillColour,
                                         const CColor& frameColour, const CColor& textColour) {
    valueDisplayWidth = width;
    valueDisplayPosition = position;
    valueDisplayFillColour = fillColour;
    valueDisplayFrameColour = frameColour;
    valueDisplayTextColour = textColour;
    // A width of 0 or less disables the read-out, whatever showValueDisplay says later.
    valueDisplayEnabled = width > 0;
}

void CZTExtendedControl::drawOverlay(CDrawContext* context) {
    // The mix-in does not derive from CControl, so it finds its own control by a cast across the
    // finished object. A copy starts with a null pointer here and therefore never draws at the
    // place of its original.
    if (!control) control = dynamic_cast<CControl*>(this);
    if (!editor && control) editor = dynamic_cast<ZTEditor*>(control->getEditor());
    if (!effect && editor) effect = editor->getEffect();
    if (!control || !context) return;
    const CRect& r = control->getViewSize();
    const int32_t left = r.left;
    const int32_t top = r.top;

    if (focusRectValid && highlighted) {
        CColor colour = highlightColour;
        // The marks have a fixed opacity; the alpha passed to setHighlight is not used.
        colour.alpha = 192;
        context->setFrameColor(colour);
        context->setLineWidth(1);
        const int32_t x0 = left + focusRect.left, y0 = top + focusRect.top;
        // Right and bottom lie just outside the rectangle, hence the -1: a focus rectangle from 9
        // to 67 gets its marks at 9 and 66.
        const int32_t x1 = left + focusRect.right - 1, y1 = top + focusRect.bottom - 1;
        context->drawLine(CPoint(x0, y0), CPoint(x0 + 4, y0));
        context->drawLine(CPoint(x0, y0), CPoint(x0, y0 + 4));
        context->drawLine(CPoint(x1 - 4, y0), CPoint(x1, y0));
        context->drawLine(CPoint(x1, y0), CPoint(x1, y0 + 4));
        context->drawLine(CPoint(x0, y1), CPoint(x0 + 4, y1));
        context->drawLine(CPoint(x0, y1 - 4), CPoint(x0, y1));
        context->drawLine(CPoint(x1 - 4, y1), CPoint(x1, y1));
        context->drawLine(CPoint(x1, y1 - 4), CPoint(x1, y1));
    }

    if (effect && valueDisplayEnabled && valueDisplayShown && isParameterTag(control->getTag())) {
        const int32_t index = control->getTag() & kTagIndexMask;
        float v = control->getValue();
        // A stepped parameter is snapped to its step first, so that the text names the step and
        // not a position between two steps during a drag.
        if (effect->getParameterStepCount(index) > 1)
            v = effect->stepToNormalized(index, effect->normalizedToStep(index, v));
        char text[16] = {};
        // If this value cannot be turned into text, the read-out falls back on the text the effect
        // gives for the parameter itself.
        if (!effect->normalizedToTextWithUnit(index, text, 15, v))
            effect->getParameterValueTextWithUnit(index, text, 15);
        const int32_t boxLeft = left + (r.width() - valueDisplayWidth) / 2;
        // Position 0 puts the box at the top and 1 at the bottom, less one pixel. With a height of
        // 65 and position 0.5 the offset is 50 * 0.5 + 0.5, cut to 25.
        const auto boxTop = top + static_cast<int32_t>((r.height() - 14 - 1) * valueDisplayPosition + 0.5f);
        const CRect box(boxLeft, boxTop, boxLeft + valueDisplayWidth, boxTop + 14);
        context->setFillColor(valueDisplayFillColour);
        context->setFrameColor(valueDisplayFrameColour);
        context->setLineWidth(1);
        context->drawRect(box, kDrawFilledAndStroked);
        context->setFont(kNormalFontSmall, 0, kNormalFace);
        context->setFontColor(valueDisplayTextColour);
        CRect textBox = box;
        textBox.offset(1, 1);
        context->drawString(text, textBox, false, kCenterText);
    }
}

// ---- CZTAnimKnob

CZTAnimKnob::CZTAnimKnob(const CRect& r, CControlListener* l, int32_t t, CBitmap* bitmap, const CPoint& o)
    : CAnimKnob(r, l, t, bitmap, o) {
    setAngleRange(5.2359877f); // 300 degrees
    setZoomFactor(4.0f);
    // Zero makes onWheel derive its step from the number of pictures.
    setWheelInc(0.0f);
}

void CZTAnimKnob::setAngleRange(float angleRange) {
    // Angles count counter-clockwise from the right, so the negative range below turns clockwise.
    // For 300 degrees the start is (300 + 180) / 2 = 240, lower left; half the range further is
    // 90, the top, and the end is -60, lower right.
    setStartAngle((angleRange + static_cast<float>(std::numbers::pi)) / 2.0f);
    setRangeAngle(-angleRange);
}

void CZTAnimKnob::draw(CDrawContext* context) {
    CPoint where(0, 0);
    if (value >= 0) {
        const float v = inverseBitmap ? 1.0f - value : value;
        // Rounds to the nearest picture: with 61 pictures a value of 0.26 gives 60 * 0.26 + 0.5 =
        // 16.1, picture 16. The pictures are stacked vertically, so the index becomes a vertical
        // offset.
        auto index = static_cast<int32_t>((subPixmaps - 1) * v + 0.5f);
        index = std::clamp(index, 0, std::max(0, subPixmaps - 1));
        where.v = index * heightOfOneImage;
    }
    kit::drawBitmap(background, context, size, where, transparent);
    drawOverlay(context);
    setDirty(false);
}

CMouseEventResult CZTAnimKnob::onMouseDown(CPoint& where, const int32_t& buttons) {
    if (clickTaken(this, buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    if (buttons & kControl) { // reset to default, or back to the value before the last reset
        float d = getDefaultValue();
        // With default 0.5 and value 0.7, the first click gives 0.5 and remembers 0.7, and the
        // next gives 0.7 again. The initial previousValue of -1 fails the range test and means
        // that nothing is remembered yet.
        if (value == d && previousValue >= 0.0f && previousValue <= 1.0f) d = previousValue;
        previousValue = value;
        // The edit is opened and closed right here, because the result returned below asks for no
        // mouse-up.
        beginEdit();
        value = d;
        if (listener) listener->valueChanged(this);
        endEdit();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    showValueDisplay();
    firstPoint = where;
    lastValue = startValue = value;
    oldButtons = buttons;
    startAngle = 0.0f;
    // In linear mode 200 pixels of travel cover the whole value range; Shift stretches that by the
    // zoom factor, to 800 pixels at 4.
    range = 200.0f;
    centre = static_cast<float>(size.right - size.left) / 2.0f;
    VSTGUIEditorInterface* frameEditor = getEditor();
    mode = frameEditor ? frameEditor->getKnobMode() : kCircularMode;
    if (buttons & kAlt) mode = kLinearMode;
    const CPoint p(where.h - size.left, where.v - size.top);
    if (mode == kLinearMode) {
        if (buttons & kShift) range = 200.0f * zoomFactor;
    } else if (mode == kRelativCircularMode)
        startAngle = angleAt(p, centre);
    else
        lastValue = valueFromPoint(p);
    // In the circular modes a change of more than half the range counts as crossing the dead zone.
    // Going from 0.95 to 0.05 gives vmax, and lastValue stays 0.95, so the knob remains pinned
    // until the pointer comes back near that end.
    maxJump = (vmax - vmin) * 0.5f;
    coef = (vmax - vmin) / range;
    // Differs from a point inside the view, so that the call to onMouseMoved below is not dropped
    // as a repeat. In plain circular mode that call moves the knob to the pointer at once.
    lastPoint = CPoint(-1, -1);
    beginEdit();
    return onMouseMoved(where, buttons);
}

CMouseEventResult CZTAnimKnob::onMouseMoved(CPoint& where, const int32_t& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotImplemented;
    if (where == lastPoint) return kMouseEventHandled;
    lastPoint = where;
    const CPoint p(where.h - size.left, where.v - size.top);
    if (mode == kLinearMode) {
        // Up and right both raise the value, and their distances add up.
        const auto delta = static_cast<float>((firstPoint.v - where.v) + (where.h - firstPoint.h));
        if (buttons != oldButtons) { // rebase, so that a change of speed does not jump
            range = 200.0f;
            if (buttons & kShift) range *= zoomFactor;
            const float c = (vmax - vmin) / range;
            // With a range of 0..1, 40 pixels at 1/200 have added 0.2. When Shift changes coef to
            // 1/800, startValue takes over 0.15 and the delta still gives 0.05, so the sum is
            // unchanged.
            startValue += delta * (coef - c);
            coef = c;
            oldButtons = buttons;
        }
        value = startValue + delta * coef;
        bounceValue();
    } else {
        if (mode == kRelativCircularMode) {
            float d = angleAt(p, centre) - startAngle;
            if (d < 0) d += kTwoPi;
            // Decides which way round the mouse went, since d is now 0..2 pi. From 0.5 a quarter
            // turn clockwise gives d = 3/2 pi, more than 0.5 * 2 pi, so it becomes -pi/2; divided
            // by the negative range of 300 degrees it adds 0.3.
            if ((startValue - vmin) / (vmax - vmin) * kTwoPi < d) d -= kTwoPi;
            value = startValue + d / getRangeAngle() * (vmax - vmin);
            bounceValue();
        } else {
            value = valueFromPoint(p);
        }
        // Crossing the dead zone pins the value at the end it came from.
        if (lastValue - value > maxJump)
            value = vmax;
        else if (value - lastValue > maxJump)
            value = vmin;
        else
            lastValue = value;
    }
    if (isDirty() && listener) listener->valueChanged(this);
    invalid();
    return kMouseEventHandled;
}

CMouseEventResult CZTAnimKnob::onMouseUp(CPoint&, const int32_t&) {
    // Closes the edit that onMouseDown opened for the drag.
    endEdit();
    hideValueDisplay();
    invalid();
    return kMouseEventHandled;
}

bool CZTAnimKnob::onWheel(const CPoint&, const float& distance, const int32_t& buttons) {
    if (!getMouseEnabled() || !wheelEnabled) return false;
    beginWheelEdit();
    float step = wheelInc;
    if (step == 0.0f) step = subPixmaps > 1 ? 1.0f / static_cast<float>(subPixmaps - 1) : 0.1f;
    // Many pictures make a single step small, so the wheel moves faster, and Shift slower. With 61
    // pictures and zoom 4 the step of 1/60 becomes 1/30, or 1/120 with Shift; with 32 or fewer,
    // Shift changes nothing.
    if (subPixmaps > 32) {
        if (buttons & kShift)
            step /= std::sqrt(zoomFactor);
        else
            step *= std::sqrt(zoomFactor);
    }
    beginEdit();
    value += distance * step;
    bounceValue();
    if (isDirty() && listener) listener->valueChanged(this);
    invalid();
    endEdit();
    endWheelEdit();
    return true;
}

bool CZTAnimKnob::isTypeOf(const char* className) const {
    return kit::isNamed(className, "CZTAnimKnob") || CAnimKnob::isTypeOf(className);
}
