// The kit's text views: the parameter display, the label and the text edit.
#pragma once

#include "CView.h"

#include <string>

// Shows the value as text ("%.2f" unless a converter is set), in its font, colours and alignment.
class CParamDisplay : public CControl {
public:
    using ValueToString = void (*)(float value, char* text, void* userData); // text holds 256 bytes
    CParamDisplay(const CRect& size, CBitmap* background = nullptr);         // [UI]

    void draw(CDrawContext* context) override; // [UI]

    void setFont(CFontDesc* f);                                // [UI]
    CFontDesc* getFont() const { return font; }                // [UI]
    void setFontColor(const CColor& c) { fontColor = c; }      // [UI]
    const CColor& getFontColor() const { return fontColor; }   // [UI]
    void setBackColor(const CColor& c) { backColor = c; }      // [UI]
    const CColor& getBackColor() const { return backColor; }   // [UI]
    void setFrameColor(const CColor& c) { frameColor = c; }    // [UI]
    const CColor& getFrameColor() const { return frameColor; } // [UI]
    void setHoriAlign(CHoriTxtAlign a) { horiAlign = a; }      // [UI]
    // [UI]
    void setValueToStringFunction(ValueToString f, void* userData = nullptr) {
        valueToString = f;
        valueToStringData = userData;
    }

    bool isTypeOf(const char* className) const override;                 // [UI]
    CView* newCopy() const override { return new CParamDisplay(*this); } // [UI]

protected:
    void drawText(CDrawContext* context, const char* text);

    CFontDesc* font; // the kit's fonts are never released, so no reference is held
    CColor fontColor = kWhiteCColor;
    CColor backColor = kBlackCColor;
    CColor frameColor = kBlackCColor;
    CHoriTxtAlign horiAlign = kCenterText;
    bool opaque = false;
    ValueToString valueToString = nullptr;
    void* valueToStringData = nullptr;
};

// A text of its own instead of the value.
class CTextLabel : public CParamDisplay {
public:
    CTextLabel(const CRect& size, const char* text = nullptr, CBitmap* background = nullptr); // [UI]

    void draw(CDrawContext* context) override;           // [UI]
    virtual void setText(const char* text);              // [UI]
    const char* getText() const { return text.c_str(); } // [UI]

    bool isTypeOf(const char* className) const override;              // [UI]
    CView* newCopy() const override { return new CTextLabel(*this); } // [UI]

protected:
    std::string text;
};

// A one-line text field. A left click takes the keyboard focus; typed characters are appended,
// Backspace removes the last one, Return ends the entry (the listener's valueChanged), Escape
// restores the text from before the entry. Losing the focus ends the entry as Return does.
class CTextEdit : public CParamDisplay {
public:
    static constexpr size_t kMaxLength = 255;
    // [UI]
    CTextEdit(const CRect& size, CControlListener* listener, int32_t tag, const char* text = nullptr,
              CBitmap* background = nullptr);

    void draw(CDrawContext* context) override;                                     // [UI]
    CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override; // [UI]
    int32_t onKeyDown(const CKeyCode& key) override;                               // [UI]
    void takeFocus() override;                                                     // [UI]
    void looseFocus() override;                                                    // [UI]

    virtual void setText(const char* text);              // [UI]
    const char* getText() const { return text.c_str(); } // [UI]
    bool isEditing() const { return editing; }           // [UI]

    bool isTypeOf(const char* className) const override;             // [UI]
    CView* newCopy() const override { return new CTextEdit(*this); } // [UI]

protected:
    void finishEntry(bool accept);

    std::string text;
    std::string textBeforeEntry;
    bool editing = false;
};
