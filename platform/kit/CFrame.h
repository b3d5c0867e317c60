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
    // Creates the frame's port: the platform's native one in the parent window
    // (kit::createNativeFramePort), off screen for a null parent or when no window can be made.
    CFrame(const CRect& size, void* parentWindow, VSTGUIEditorInterface* editor);
    // Uses the given port (taken over).
    CFrame(const CRect& size, std::unique_ptr<kit::FramePort> port, VSTGUIEditorInterface* editor);
    ~CFrame() override; // releases every view, then the port
    CFrame(const CFrame&) = delete;
    CFrame& operator=(const CFrame&) = delete;

    // Views: the frame takes over the caller's reference. Later views lie above earlier ones.
    bool addView(CView* view);
    bool removeView(CView* view, bool withForget = true);
    bool isChild(CView* view) const;
    int32_t getNbViews() const { return static_cast<int32_t>(views.size()); }
    CView* getView(int32_t index) const;

    // A modal view lies above all views and alone receives the mouse. Setting one while another
    // is set is refused (false); null clears it. The frame holds a reference while it is set.
    bool setModalView(CView* view);
    CView* getModalView() const { return modalView; }

    void setFocusView(CView* view);
    CView* getFocusView() const { return focusView; }

    // Events in frame coordinates with the CButton bit set.
    CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const int32_t& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const int32_t& buttons) override;
    // To the view under the point; none while a view tracks a drag (its gesture is open).
    bool onWheel(const CPoint& where, const float& distance, const int32_t& buttons) override;
    // To the focus view, else the modal view; 1 taken, -1 not.
    int32_t onKeyDown(const CKeyCode& key) override;
    int32_t onKeyUp(const CKeyCode& key) override;

    // Pumps the window's pending events, then redraws the dirty views and invalidated areas and
    // presents them.
    void idle();
    // Draws the background and every view touching the area into the picture, then presents it.
    void drawRect(CDrawContext* context, const CRect& area);
    void draw(CDrawContext* context) override;
    // Schedules an area for the next idle.
    void invalidate(const CRect& area);
    void invalid() override { invalidate(size); }

    // Current pointer position relative to the frame and held buttons and modifiers.
    bool getCurrentMouseLocation(CPoint& where) const;
    int32_t getCurrentMouseButtons() const;

    // Resizes the frame (and its picture); with resizeParents the port resizes the enclosing
    // windows too.
    bool setSize(int32_t width, int32_t height, bool resizeParents = true);

    void beginEdit(int32_t tag);
    void endEdit(int32_t tag);
    VSTGUIEditorInterface* getFrameEditor() const { return editor; }
    kit::FramePort* getPort() const { return port.get(); }
    // The frame's picture: premultiplied ARGB, the frame's size (read it after idle or drawRect).
    kit::PixelView getImage() const { return image.view(); }
    void* getSystemWindow() const { return port->getWindowHandle(); }
    // A context on the frame's picture (one reference for the caller).
    CDrawContext* createDrawContext() const;

    bool isTypeOf(const char* className) const override;
    CView* newCopy() const override { return nullptr; } // frames are not copied

    // Port input.
    CMouseEventResult portMouseDown(CPoint where, int32_t buttons) override {
        return onMouseDown(where, buttons);
    }
    CMouseEventResult portMouseUp(CPoint where, int32_t buttons) override {
        return onMouseUp(where, buttons);
    }
    CMouseEventResult portMouseMoved(CPoint where, int32_t buttons) override {
        return onMouseMoved(where, buttons);
    }
    bool portWheel(CPoint where, float distance, int32_t buttons) override {
        return onWheel(where, distance, buttons);
    }
    int32_t portKey(const CKeyCode& key, bool down) override { return down ? onKeyDown(key) : onKeyUp(key); }
    void portExposed(const CRect& area) override;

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
