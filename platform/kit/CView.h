// Views and controls. A view has a rectangle in frame coordinates, draws itself into a
// CDrawContext and answers mouse, wheel and key events; the frame that owns it redraws it in its
// idle when it is dirty. A control adds a value in minimum..maximum, a default, a tag and a listener,
// and counts as dirty while its value differs from the value it last drew.
#pragma once

#include "CBaseObject.h"
#include "CBitmap.h"
#include "CDrawContext.h"
#include "KitTypes.h"

#include <cstdint>
#include <limits>

class CFrame;
class CControl;
class VSTGUIEditorInterface;

class CView : public CBaseObject {
public:
    explicit CView(const CRect& size); // [UI]
    CView(const CView& other);         // [UI]
    CView& operator=(const CView&) = delete;
    ~CView() override; // releases the background bitmap

    virtual void draw(CDrawContext* context); // the background bitmap, if any
    virtual CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons);  // [UI]
    virtual CMouseEventResult onMouseUp(CPoint& where, const int32_t& buttons);    // [UI]
    virtual CMouseEventResult onMouseMoved(CPoint& where, const int32_t& buttons); // [UI]
    // [UI] True when the view took the wheel turn.
    virtual bool onWheel(const CPoint& where, const float& distance, const int32_t& buttons);
    // [UI] 1 when taken, -1 when not.
    virtual int32_t onKeyDown(const CKeyCode& key);
    virtual int32_t onKeyUp(const CKeyCode& key); // [UI]

    virtual bool isDirty() const { return dirty; }              // [UI]
    virtual void setDirty(bool state = true) { dirty = state; } // [UI]
    // [UI] Asks the frame to redraw the view's rectangle at its next idle.
    virtual void invalid();

    // [UI] Focus: a view that keeps the keyboard (a text edit) hears when it gets and loses it.
    virtual void takeFocus() {}
    virtual void looseFocus() {} // [UI]

    // [UI] Called when the view is added to, and removed from, a frame.
    virtual void attached(CFrame* parent);
    virtual void removed(CFrame* parent); // [UI]

    // [UI] Kit type query by class name: true for this class and its bases.
    virtual bool isTypeOf(const char* className) const;
    virtual CView* newCopy() const { return new CView(*this); } // [UI]

    const CRect& getViewSize() const { return size; }                           // [UI]
    virtual void setViewSize(const CRect& rect, bool invalidate = true);        // [UI]
    int32_t getWidth() const { return size.width(); }                           // [UI]
    int32_t getHeight() const { return size.height(); }                         // [UI]
    bool hitTest(const CPoint& where) const { return size.pointInside(where); } // [UI]

    void setMouseEnabled(bool enabled) { mouseEnabled = enabled; } // [UI]
    bool getMouseEnabled() const { return mouseEnabled; }          // [UI]
    virtual void setVisible(bool state);                           // [UI]
    bool isVisible() const { return visible; }                     // [UI]
    void setTransparency(bool state) { transparent = state; }      // [UI]
    bool getTransparency() const { return transparent; }           // [UI]

    // [UI] One reference is taken on the bitmap; the previous one is released.
    virtual void setBackground(CBitmap* bitmap);
    CBitmap* getBackground() const { return background; } // [UI]

    CFrame* getFrame() const { return frame; } // [UI]
    // [UI] The frame's editor, null outside a frame.
    VSTGUIEditorInterface* getEditor() const;

protected:
    CRect size;
    CFrame* frame = nullptr;
    CBitmap* background = nullptr;
    bool dirty = true;
    bool mouseEnabled = true;
    bool visible = true;
    bool transparent = false;
};

class CControlListener {
public:
    virtual ~CControlListener() = default;            // [UI]
    virtual void valueChanged(CControl* control) = 0; // [UI]
    // [UI] 1 when a context action takes the click away from the control, else 0.
    virtual int32_t controlModifierClicked(CControl* control, int32_t buttons) {
        (void)control;
        (void)buttons;
        return 0;
    }
    virtual void controlBeginEdit(CControl* control) { (void)control; } // [UI]
    virtual void controlEndEdit(CControl* control) { (void)control; }   // [UI]
};

class CControl : public CView {
public:
    // [UI]
    CControl(const CRect& size, CControlListener* listener = nullptr, int32_t tag = 0,
             CBitmap* background = nullptr);
    CControl(const CControl& other) = default; // [UI]

    virtual void setValue(float v) { value = v; }                   // [UI]
    virtual float getValue() const { return value; }                // [UI]
    virtual void setMin(float v) { vmin = v; }                      // [UI]
    virtual float getMin() const { return vmin; }                   // [UI]
    virtual void setMax(float v) { vmax = v; }                      // [UI]
    virtual float getMax() const { return vmax; }                   // [UI]
    virtual void setDefaultValue(float v) { vdefault = v; }         // [UI]
    virtual float getDefaultValue() const { return vdefault; }      // [UI]
    virtual void setTag(int32_t t) { tag = t; }                     // [UI]
    virtual int32_t getTag() const { return tag; }                  // [UI]
    virtual void setWheelInc(float v) { wheelInc = v; }             // [UI]
    virtual float getWheelInc() const { return wheelInc; }          // [UI]
    virtual void setListener(CControlListener* l) { listener = l; } // [UI]
    CControlListener* getListener() const { return listener; }      // [UI]
    // [UI] Clamps the value to minimum..maximum.
    virtual void bounceValue();

    // [UI] A gesture on the control: makes it the frame's focus view and tells the frame's editor
    // (beginEdit / endEdit with the tag), then the listener.
    virtual void beginEdit();
    virtual void endEdit(); // [UI]

    // [UI] Dirty while the value differs from the one last drawn; setDirty(false) records the value
    // as drawn, setDirty(true) forces a redraw.
    bool isDirty() const override;
    void setDirty(bool state = true) override;     // [UI]
    float getOldValue() const { return oldValue; } // [UI]

    bool isTypeOf(const char* className) const override;            // [UI]
    CView* newCopy() const override { return new CControl(*this); } // [UI]

protected:
    CControlListener* listener;
    int32_t tag;
    float value = 0.0f;
    float oldValue = std::numeric_limits<float>::quiet_NaN(); // equal to no value: never drawn yet
    float vmin = 0.0f;
    float vmax = 1.0f;
    float vdefault = 0.5f;
    float wheelInc = 0.1f;
};
