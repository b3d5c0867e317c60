// The framework's editor and its controls: adding them, the refresh from the effect (a touched
// control held for a moment), highlights, and the controls' changes sent to the effect.
#include "ZTEditor.h"

#include "CZTControls.h"

#include <algorithm>

namespace {

constexpr uint32_t kHoldMs = 500; // the last touched control is not overwritten from the effect

int32_t action(ZTHostAction a) {
    return static_cast<int32_t>(a);
}

} // namespace

void ZTEditor::addControl(CView* container, CControl* control) {
    if (!container || !control) return;
    if (std::find(controls.begin(), controls.end(), control) == controls.end()) controls.push_back(control);
    const int32_t tag = control->getTag();
    if (isParameterTag(tag)) {
        const int32_t index = tag & kTagIndexMask;
        const float d = effect ? effect->getParameterDefault(index) : 0.0f;
        control->setDefaultValue((static_cast<uint32_t>(tag) & kTagInverted) ? 1.0f - d : d);
        if (index < parameterCount) setParameterHighlight(index, highlightStates[index]);
    }
    if (auto* f = dynamic_cast<CFrame*>(container)) f->addView(control);
}

void ZTEditor::clearControls() {
    controls.clear();
}

void ZTEditor::processPendingMessage() {
    if (frame) frame->getPort()->pumpEvents(1);
}

void ZTEditor::updateControls() {
    if (!effect) return;
    const int32_t count = effect->getChangeCount();
    bool complete = true;
    if (!frame) return;
    const uint32_t now = getTicks();
    for (CControl* control : controls) {
        const int32_t tag = control->getTag();
        const int32_t index = tag & kTagIndexMask;
        const auto bits = static_cast<uint32_t>(tag);
        if (isParameterTag(tag)) {
            if (count == lastChangeCount) continue;
            if (control == lastTouchedControl && now - lastTouchTick <= kHoldMs)
                complete = false;
            else
                refreshParameterControl(index, control);
        } else if (bits & kTagMeter)
            refreshMeterControl(index, control);
        else if (bits & kTagIndicator)
            refreshIndicatorControl(index, control);
        else if (bits & kTagCustom)
            refreshCustomControl(index, control);
    }
    if (count != lastChangeCount)
        for (int32_t i = 0; i < parameterCount; ++i)
            setParameter(i, effect->getParameterNormalized(i));
    if (complete) lastChangeCount = count;
}

void ZTEditor::resize(int32_t width, int32_t height) {
    rect.right = rect.left + width;
    rect.bottom = rect.top + height;
    if (!frame) return;
    const auto index = static_cast<int32_t>(static_cast<uint32_t>(width) * 65536u +
                                            (static_cast<uint32_t>(height) & 0xFFFFu));
    const bool handled = sendHostRequest(action(ZTHostAction::ResizeWindow), index, 0.0f, 0, 0);
    frame->setSize(width, height, !handled);
}

float ZTEditor::getValueFromControl(int32_t index, CControl* control) {
    if (auto* edit = dynamic_cast<CTextEdit*>(control)) {
        const float v = effect ? effect->textToNormalized(index, edit->getText()) : -1.0f;
        if (v >= 0.0f && v <= 1.0f) return v;
        return effect ? effect->getParameterNormalized(index) : 0.0f;
    }
    const float v = control->getValue();
    return (static_cast<uint32_t>(control->getTag()) & kTagInverted) ? 1.0f - v : v;
}

void ZTEditor::onCustomControlChanged(int32_t, CControl*) {}

namespace {
// Puts a text or a normalised value into the control, whichever kind it is.
void showOnControl(CControl* control, const char* text, float value) {
    if (auto* edit = dynamic_cast<CTextEdit*>(control)) {
        if (!edit->isEditing()) // never under the user's typing
            edit->setText(text);
    } else if (auto* label = dynamic_cast<CTextLabel*>(control))
        label->setText(text);
    else {
        if (static_cast<uint32_t>(control->getTag()) & kTagInverted) value = 1.0f - value;
        control->setValue(value);
    }
}
} // namespace

void ZTEditor::refreshParameterControl(int32_t index, CControl* control) {
    char text[32] = {};
    effect->getParameterValueTextWithUnit(index, text, 31);
    showOnControl(control, text, effect->getParameterNormalized(index));
}

void ZTEditor::refreshMeterControl(int32_t index, CControl* control) {
    char text[32] = {};
    effect->getMeterValueTextWithUnit(index, text, 31);
    showOnControl(control, text, effect->getMeterNormalized(index));
}

void ZTEditor::refreshIndicatorControl(int32_t index, CControl* control) {
    const int32_t state = effect->getIndicatorState(index);
    float v = state == 1 ? 0.495f : state == 2 ? 1.0f : 0.0f;
    if (static_cast<uint32_t>(control->getTag()) & kTagInverted) v = 1.0f - v;
    control->setValue(v);
}

void ZTEditor::refreshCustomControl(int32_t, CControl*) {}

int32_t ZTEditor::findParameterAt(int32_t x, int32_t y) {
    for (CControl* control : controls) {
        if (!isParameterTag(control->getTag())) continue;
        const CRect& r = control->getViewSize();
        if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom)
            return control->getTag() & kTagIndexMask;
    }
    return -1;
}

void ZTEditor::setParameterHighlight(int32_t index, int32_t state) {
    const CColor colour = getHighlightColor(state);
    for (CControl* control : controls) {
        const int32_t tag = control->getTag();
        if (!isParameterTag(tag) || (tag & kTagIndexMask) != index) continue;
        if (auto* extended = dynamic_cast<CZTExtendedControl*>(control))
            extended->setHighlight(state != 0, colour);
        else if (auto* display = dynamic_cast<CParamDisplay*>(control))
            display->setFontColor(colour);
        control->setDirty(true);
    }
    if (index >= 0 && index < parameterCount) highlightStates[index] = state;
}

CColor ZTEditor::getHighlightColor(int32_t state) {
    switch (state) {
    case 1: return {255, 0, 0, 255};
    case 2: return {0, 255, 0, 255};
    case 3: return {0, 153, 255, 255};
    case 4: return {255, 204, 0, 255};
    default: return {255, 255, 255, 255};
    }
}

void ZTEditor::valueChanged(CControl* control) {
    if (!control) return;
    lastTouchedControl = control;
    lastTouchTick = getTicks();
    const int32_t tag = control->getTag();
    const int32_t index = tag & kTagIndexMask;
    const auto bits = static_cast<uint32_t>(tag);
    if (isParameterTag(tag))
        sendHostRequest(action(ZTHostAction::SetParameter), index, getValueFromControl(index, control), 0, 0);
    else if (bits & kTagIndicator) {
        if (effect) effect->resetIndicators();
    } else if (bits & kTagCustom)
        onCustomControlChanged(index, control);
}

int32_t ZTEditor::controlModifierClicked(CControl*, int32_t) {
    CPoint where;
    if (frame) frame->getCurrentMouseLocation(where);
    const auto index = static_cast<int32_t>(static_cast<uint32_t>(where.h) * 65536u +
                                            (static_cast<uint32_t>(where.v) & 0xFFFFu));
    return sendHostRequest(action(ZTHostAction::ModifierClick), index, 0.0f, 0, 0) ? 1 : 0;
}

void ZTEditor::controlBeginEdit(CControl*) {}
void ZTEditor::controlEndEdit(CControl*) {}
