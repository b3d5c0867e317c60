// The framework's controls: a knob with three drag modes, fine adjustment, a reset-to-default
// click that toggles back and a wheel step tied to its picture count; a toggle button; a button
// group of radio or bit cells on one parameter. The mix-in CZTExtendedControl adds corner marks
// (highlight) and a value read-out.
#pragma once

#include "kit.h"

#include <cstdint>

class ZTEditor;
class ZTEffect;

class CZTExtendedControl {
public:
    CZTExtendedControl() = default;
    // A copy takes over every setting; the control it belongs to is found again on its first draw.
    CZTExtendedControl(const CZTExtendedControl& other);
    CZTExtendedControl& operator=(const CZTExtendedControl&) = delete;
    virtual ~CZTExtendedControl() = default;
    // Relative to the control's top-left corner.
    virtual void setFocusRect(const CRect& rect);
    virtual void setHighlight(bool on, const CColor& colour);
    virtual void setValueDisplay(int32_t width, float position, const CColor& fillColour,
                                 const CColor& frameColour, const CColor& textColour);
    virtual bool isValueDisplayShown() const { return valueDisplayShown; }
    virtual void showValueDisplay() { valueDisplayShown = true; }
    virtual void hideValueDisplay() { valueDisplayShown = false; }
    virtual void setWheelEnabled(bool enabled) { wheelEnabled = enabled; }
    virtual bool isWheelEditing() const { return wheelEditing; }
    virtual void beginWheelEdit() { wheelEditing = true; }
    virtual void endWheelEdit() { wheelEditing = false; }
    // Corner marks and read-out; every framework control calls it at the end of its draw.
    virtual void drawOverlay(CDrawContext* context);

    bool isHighlighted() const { return highlighted; }
    const CColor& getHighlightColour() const { return highlightColour; }
    const CRect& getFocusRect() const { return focusRect; }

protected:
    bool focusRectValid = false;
    bool wheelEnabled = true;
    bool valueDisplayEnabled = false;
    CControl* control = nullptr;
    ZTEffect* effect = nullptr;
    ZTEditor* editor = nullptr;
    bool highlighted = false;
    CRect focusRect;
    CColor highlightColour;
    bool wheelEditing = false;
    bool valueDisplayShown = false;
    int32_t valueDisplayWidth = 0;
    float valueDisplayPosition = 0.0f;
    CColor valueDisplayFillColour;
    CColor valueDisplayFrameColour;
    CColor valueDisplayTextColour;
};

class CZTAnimKnob : public CAnimKnob, public CZTExtendedControl {
public:
    CZTAnimKnob(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                const CPoint& offset = CPoint());

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const int32_t& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const int32_t& buttons) override;
    bool onWheel(const CPoint& where, const float& distance, const int32_t& buttons) override;
    bool isTypeOf(const char* className) const override;
    CView* newCopy() const override { return new CZTAnimKnob(*this); }
    // Turns clockwise through `range` radians centred on the top.
    virtual void setAngleRange(float range);

protected:
    float previousValue = -1.0f;
    CPoint firstPoint;
    CPoint lastPoint;
    float lastValue = 0.0f;
    float startValue = 0.0f;
    float range = 200.0f;
    float coef = 0.0f;
    float maxJump = 0.0f;
    float centre = 0.0f;
    int32_t oldButtons = 0;
    float startAngle = 0.0f; // mouse angle at mouse-down (relative circular mode)
    int32_t mode = 0;
};

class CZTOnOffButton : public COnOffButton, public CZTExtendedControl {
public:
    CZTOnOffButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background);

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
    bool isTypeOf(const char* className) const override;
    CView* newCopy() const override { return new CZTOnOffButton(*this); }
};

class CZTMultiOnOffButton : public COnOffButton, public CZTExtendedControl {
public:
    CZTMultiOnOffButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                        int32_t columns, int32_t rows, bool bitmask, bool reversed);

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
    bool isTypeOf(const char* className) const override;
    CView* newCopy() const override { return new CZTMultiOnOffButton(*this); }

    int32_t getStateCount() const;

protected:
    int32_t columns;
    int32_t rows;
    bool bitmask;
    bool reversed;
};
