// The kit's text views: the parameter display (its value as text), the label and the text edit.
#include "CTextControls.h"

#include "CBitmap.h"
#include "CDrawContext.h"
#include "CFrame.h"
#include "ControlHelpers.h"

#include <cstdio>
#include <cstring>

// ---- CParamDisplay, CTextLabel, CTextEdit

CParamDisplay::CParamDisplay(const CRect& r, CBitmap* bitmap)
    : CControl(r, nullptr, 0, bitmap), font(kNormalFont) {}

// Null selects kNormalFont, so drawText has a font to set without a check.
void CParamDisplay::setFont(CFontDesc* f) {
    font = f ? f : kNormalFont;
    setDirty(true);
}

// The common drawing of the display, label and text edit: bitmap or filled frame, then the text.
// The final setDirty(false) also records the current value as drawn.
void CParamDisplay::drawText(CDrawContext* context, const char* text) {
    if (background)
        kit::drawBitmap(background, context, size, CPoint(), transparent);
    else {
        context->setFillColor(backColor);
        context->setFrameColor(frameColor);
        context->drawRect(size, kDrawFilledAndStroked);
    }
    context->setFont(font);
    context->setFontColor(fontColor);
    CRect box = size;
    // Keeps the text 2 off each side: a view from 100 to 180 gives a box from 102 to 178.
    box.left += 2;
    box.right -= 2;
    context->drawString(text, box, false, horiAlign);
    setDirty(false);
}

void CParamDisplay::draw(CDrawContext* context) {
    char text[256];
    if (valueToString) {
        // An empty string stands ready for a converter that writes nothing, and the last byte is
        // set afterwards to end a text that filled all 256.
        text[0] = 0;
        valueToString(value, text, valueToStringData);
        text[255] = 0;
    } else {
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
    }
    drawText(context, text);
}

bool CParamDisplay::isTypeOf(const char* className) const {
    return kit::isNamed(className, "CParamDisplay") || CControl::isTypeOf(className);
}

CTextLabel::CTextLabel(const CRect& r, const char* t, CBitmap* bitmap) : CParamDisplay(r, bitmap) {
    setText(t);
}

void CTextLabel::setText(const char* t) {
    text = t ? t : "";
    setDirty(true);
}

void CTextLabel::draw(CDrawContext* context) {
    drawText(context, text.c_str());
}

bool CTextLabel::isTypeOf(const char* className) const {
    return kit::isNamed(className, "CTextLabel") || CParamDisplay::isTypeOf(className);
}

CTextEdit::CTextEdit(const CRect& r, CControlListener* l, int32_t t, const char* initial, CBitmap* bitmap)
    : CParamDisplay(r, bitmap) {
    listener = l;
    tag = t;
    setText(initial);
}

void CTextEdit::setText(const char* t) {
    text = t ? t : "";
    // A longer text is cut, so 300 characters become the first 255. textBeforeEntry is left alone:
    // Escape still restores the text from before the entry.
    if (text.size() > kMaxLength) text.resize(kMaxLength);
    setDirty(true);
}

void CTextEdit::draw(CDrawContext* context) {
    drawText(context, text.c_str());
    if (editing) { // the field shows that it has the keyboard
        context->setFrameColor(fontColor);
        context->drawRect(size, kDrawStroked);
    }
}

CMouseEventResult CTextEdit::onMouseDown(CPoint&, const int32_t& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    // In a field that already has the focus this does nothing, so a second click neither ends the
    // entry nor replaces the text kept for Escape.
    if (frame) frame->setFocusView(this);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void CTextEdit::takeFocus() {
    editing = true;
    textBeforeEntry = text;
    setDirty(true);
}

void CTextEdit::looseFocus() {
    if (editing) finishEntry(true);
}

void CTextEdit::finishEntry(bool accept) {
    // Cleared first, because setFocusView below calls looseFocus on this view, which would
    // otherwise finish the entry a second time. The listener is told last, when text and focus are
    // settled, and not at all after Escape.
    editing = false;
    if (!accept) text = textBeforeEntry;
    setDirty(true);
    if (frame && frame->getFocusView() == this) frame->setFocusView(nullptr);
    if (accept && listener) listener->valueChanged(this);
}

int32_t CTextEdit::onKeyDown(const CKeyCode& key) {
    if (!editing) return -1;
    // The control keys are tested before the character, so they are not appended as text.
    if (key.virt == kVKeyReturn || key.virt == kVKeyEnter)
        finishEntry(true);
    else if (key.virt == kVKeyEscape)
        finishEntry(false);
    else if (key.virt == kVKeyBack) {
        if (!text.empty()) text.pop_back();
    } else if (key.character >= 32 && key.character < 127) {
        // In a full field the character is dropped, yet the key counts as taken and is not passed
        // on to the modal view.
        if (text.size() < kMaxLength) text.push_back(static_cast<char>(key.character));
    } else
        return -1;
    setDirty(true);
    return 1;
}

bool CTextEdit::isTypeOf(const char* className) const {
    return kit::isNamed(className, "CTextEdit") || CParamDisplay::isTypeOf(className);
}
