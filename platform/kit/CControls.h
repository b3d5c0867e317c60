// The kit's controls: knobs (a knob turns through rangeAngle from startAngle), the animated knob
// and movie bitmap that show one picture of a vertical strip, the on/off button and the splash screen
// that lays a modal view over the frame. The text views (parameter display, label, text edit) are in
// CTextControls.h, included here for the code that uses every control.
#pragma once

#include "CTextControls.h"
#include "CView.h"

// A control whose bitmap is a vertical strip of equal pictures.
class IMultiBitmapControl {
public:
    virtual ~IMultiBitmapControl() = default;                                       // [UI]
    virtual void setHeightOfOneImage(int32_t height) { heightOfOneImage = height; } // [UI]
    int32_t getHeightOfOneImage() const { return heightOfOneImage; }                // [UI]
    void setNumSubPixmaps(int32_t count) { subPixmaps = count; }                    // [UI]
    int32_t getNumSubPixmaps() const { return subPixmaps; }                         // [UI]

protected:
    // Picture height = the control's height; count = bitmap height / picture height.
    void autoComputeHeightOfOneImage(const CRect& size, const CBitmap* bitmap);

    int32_t heightOfOneImage = 0;
    int32_t subPixmaps = 0;
};

// Angles in radians, counter-clockwise from the positive x axis (the y axis pointing up); a
// negative rangeAngle turns clockwise.
class CKnob : public CControl {
public:
    // [UI]
    CKnob(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
          const CPoint& offset = CPoint()); // [UI]

    // [UI] Draws the background from the offset (no handle of its own).
    void draw(CDrawContext* context) override;
    // [UI] Circular drag: the value follows the angle of the mouse around the centre.
    CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const int32_t& buttons) override;               // [UI]
    CMouseEventResult onMouseMoved(CPoint& where, const int32_t& buttons) override;            // [UI]
    bool onWheel(const CPoint& where, const float& distance, const int32_t& buttons) override; // [UI]

    virtual void setStartAngle(float angle) { startAngle = angle; } // [UI]
    float getStartAngle() const { return startAngle; }              // [UI]
    virtual void setRangeAngle(float angle) { rangeAngle = angle; } // [UI]
    float getRangeAngle() const { return rangeAngle; }              // [UI]
    void setZoomFactor(float factor) { zoomFactor = factor; }       // [UI]
    float getZoomFactor() const { return zoomFactor; }              // [UI]

    // [UI] Value for a point relative to the control's top-left corner, measured around the centre
    // (half the width on both axes). A point in the dead zone outside the travel gives the end it
    // is nearer to.
    virtual float valueFromPoint(const CPoint& point) const;

    bool isTypeOf(const char* className) const override;         // [UI]
    CView* newCopy() const override { return new CKnob(*this); } // [UI]

protected:
    CPoint offset;
    float startAngle;
    float rangeAngle;
    float zoomFactor = 1.5f;
};

class CAnimKnob : public CKnob, public IMultiBitmapControl {
public:
    // [UI]
    CAnimKnob(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
              const CPoint& offset = CPoint()); // [UI]

    // [UI] The picture that the value selects: trunc((pictures - 1) * value + 0.5), reversed with the
    // inverse flag.
    void draw(CDrawContext* context) override;
    void setInverseBitmap(bool state) { inverseBitmap = state; } // [UI]
    bool getInverseBitmap() const { return inverseBitmap; }      // [UI]

    bool isTypeOf(const char* className) const override;             // [UI]
    CView* newCopy() const override { return new CAnimKnob(*this); } // [UI]

protected:
    bool inverseBitmap = false;
};

// Two pictures one above the other: off on top, on below. A click toggles 0 <-> 1.
class COnOffButton : public CControl {
public:
    COnOffButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background); // [UI]

    void draw(CDrawContext* context) override;                                     // [UI]
    CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override; // [UI]

    bool isTypeOf(const char* className) const override;                // [UI]
    CView* newCopy() const override { return new COnOffButton(*this); } // [UI]
};

// Shows one picture of a strip: picture trunc((pictures - 1) * value + 0.5) for a value above 0
// (values above 1 count as 1), picture 0 otherwise. Takes no mouse input.
class CMovieBitmap : public CControl, public IMultiBitmapControl {
public:
    // [UI]
    CMovieBitmap(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                 const CPoint& offset = CPoint()); // [UI]

    void draw(CDrawContext* context) override; // [UI]

    bool isTypeOf(const char* className) const override;                // [UI]
    CView* newCopy() const override { return new CMovieBitmap(*this); } // [UI]

protected:
    CPoint offset;
};

// A click area that shows a view as the frame's modal view. Its size is the hot rectangle; it
// draws nothing. A left click sets the value to 1 and asks the frame to take the modal view; a
// change reported by the modal view closes it again (value 0, modal view cleared).
class CSplashScreen : public CControl, public CControlListener {
public:
    // [UI] The view, when given, is taken over with its reference.
    CSplashScreen(const CRect& hotRect, CControlListener* listener, int32_t tag, CView* splashView = nullptr);
    CSplashScreen(const CSplashScreen& other); // [UI]
    ~CSplashScreen() override;                 // releases the modal view

    void draw(CDrawContext* context) override;                                     // [UI]
    CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override; // [UI]
    void valueChanged(CControl* control) override;                                 // from the modal view
    virtual void unSplash();                                                       // [UI]
    CView* getModalView() const { return modalView; }                              // [UI]

    bool isTypeOf(const char* className) const override;                 // [UI]
    CView* newCopy() const override { return new CSplashScreen(*this); } // [UI]

protected:
    CView* modalView;
};
