// The frame: the top view that fills the editor window. It owns its views (one reference each),
// draws its background bitmap and the views into a picture of its own (the kit's pixels),
// dispatches mouse, wheel and key events (to the modal view alone while one is set), keeps the
// focus view, and in its idle pumps the window's events and redraws and presents whatever became
// dirty. A frame and its views live on one thread, the UI thread that made it: every operation
// below runs there.
#pragma once

#include "CView.h"
#include "FramePort.h"
#include "PixelView.h"

#include <memory>
#include <vector>

class VSTGUIEditorInterface;

class CFrame : public CView, public kit::FramePortClient {
public:
    // [UI] Creates the frame's port: the platform's native one in the parent window
    // (kit::createNativeFramePort), off screen for a null parent or when no window can be made.
    CFrame(const CRect& size, void* parentWindow, VSTGUIEditorInterface* editor);
    // [UI] Uses the given port (taken over).
    CFrame(const CRect& size, std::unique_ptr<kit::FramePort> port, VSTGUIEditorInterface* editor);
    ~CFrame() override; // releases every view, then the port
    CFrame(const CFrame&) = delete;
    CFrame& operator=(const CFrame&) = delete;

    // [UI] Views: the frame takes over the caller's reference. Later views lie above earlier ones.
    bool addView(CView* view);
    bool removeView(CView* view, bool withForget = true);                     // [UI]
    bool isChild(CView* view) const;                                          // [UI]
    int32_t getNbViews() const { return static_cast<int32_t>(views.size()); } // [UI]
    CView* getView(int32_t index) const;                                      // [UI]

    // [UI] A modal view lies above all views and alone receives the mouse. Setting one while another
    // is set is refused (false); null clears it. The frame holds a reference while it is set.
    bool setModalView(CView* view);
    CView* getModalView() const { return modalView; } // [UI]

    void setFocusView(CView* view);                   // [UI]
    CView* getFocusView() const { return focusView; } // [UI]

    // [UI] Events in frame coordinates with the CButton bit set.
    CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const int32_t& buttons) override;    // [UI]
    CMouseEventResult onMouseMoved(CPoint& where, const int32_t& buttons) override; // [UI]
    // [UI] To the view under the point; none while a view tracks a drag (its gesture is open).
    bool onWheel(const CPoint& where, const float& distance, const int32_t& buttons) override;
    // [UI] To the focus view, else the modal view; 1 taken, -1 not.
    int32_t onKeyDown(const CKeyCode& key) override;
    int32_t onKeyUp(const CKeyCode& key) override; // [UI]

    // [UI] Pumps the window's pending events, then redraws the dirty views and invalidated areas and
    // presents them.
    void idle();
    // [UI] Draws the background and every view touching the area into the picture, then presents it.
    void drawRect(CDrawContext* context, const CRect& area);
    void draw(CDrawContext* context) override; // [UI]
    // [UI] Schedules an area for the next idle.
    void invalidate(const CRect& area);
    void invalid() override { invalidate(size); } // [UI]

    // [UI] Current pointer position relative to the frame and held buttons and modifiers.
    bool getCurrentMouseLocation(CPoint& where) const;
    int32_t getCurrentMouseButtons() const; // [UI]

    // [UI] Resizes the frame (and its picture); with resizeParents the port resizes the enclosing
    // windows too.
    bool setSize(int32_t width, int32_t height, bool resizeParents = true);

    void beginEdit(int32_t tag);                                     // [UI]
    void endEdit(int32_t tag);                                       // [UI]
    VSTGUIEditorInterface* getFrameEditor() const { return editor; } // [UI]
    kit::FramePort* getPort() const { return port.get(); }           // [UI]
    // [UI] The frame's picture: premultiplied ARGB, the frame's size (read it after idle or drawRect).
    kit::PixelView getImage() const { return image.view(); }
    void* getSystemWindow() const { return port->getWindowHandle(); } // [UI]
    // [UI] A context on the frame's picture (one reference for the caller).
    CDrawContext* createDrawContext() const;

    bool isTypeOf(const char* className) const override; // [UI]
    CView* newCopy() const override { return nullptr; }  // frames are not copied

    // [UI] Port input.
    CMouseEventResult portMouseDown(CPoint where, int32_t buttons) override {
        return onMouseDown(where, buttons);
    }
    // [UI]
    CMouseEventResult portMouseUp(CPoint where, int32_t buttons) override {
        return onMouseUp(where, buttons);
    }
    // [UI]
    CMouseEventResult portMouseMoved(CPoint where, int32_t buttons) override {
        return onMouseMoved(where, buttons);
    }
    // [UI]
    bool portWheel(CPoint where, float distance, int32_t buttons) override {
        return onWheel(where, distance, buttons);
    }
    // [UI]
    int32_t portKey(const CKeyCode& key, bool down) override { return down ? onKeyDown(key) : onKeyUp(key); }
    void portExposed(const CRect& area) override; // [UI]

private:
    void makeImage();
    CView* viewAt(const CPoint& where) const;

    std::unique_ptr<kit::FramePort> port;
    VSTGUIEditorInterface* editor;
    kit::PixelBuffer image;
    std::vector<CView*> views;
    CView* modalView = nullptr;
    CView* focusView = nullptr;
    CView* mouseDownView = nullptr; // receives moved and up events until the button goes up
    CRect invalidArea;
};
