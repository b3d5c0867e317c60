// The frame port: the one door through which a frame reaches the window system. The frame draws
// its views into a picture of its own (PixelView.h); a port shows that picture in a window, feeds
// the window's input back to the frame (FramePortClient) and answers the pointer state. Each
// platform has one native port, chosen in CMake (x11/ on Linux; a Win32 child window on Windows);
// OffscreenFramePort serves tests and snapshots. A port lives on the thread that made it.
#pragma once

#include "KitTypes.h"
#include "PixelView.h"

#include <cstdint>
#include <memory>

namespace kit {

// What a port calls on its frame, on the port's thread. Coordinates are frame pixels; buttons is the
// CButton bit set (held buttons plus modifiers; for a press or release it includes the button
// concerned).
class FramePortClient {
public:
    virtual ~FramePortClient() = default;                                        // [UI]
    virtual CMouseEventResult portMouseDown(CPoint where, int32_t buttons) = 0;  // [UI]
    virtual CMouseEventResult portMouseUp(CPoint where, int32_t buttons) = 0;    // [UI]
    virtual CMouseEventResult portMouseMoved(CPoint where, int32_t buttons) = 0; // [UI]
    // [UI] distance: +1 per notch away from the user.
    virtual bool portWheel(CPoint where, float distance, int32_t buttons) = 0;
    // [UI] Answers 1 when a view took the key, -1 when none did.
    virtual int32_t portKey(const CKeyCode& key, bool down) = 0;
    // [UI] The window lost these pixels; the frame presents them again from its picture.
    virtual void portExposed(const CRect& area) = 0;
};

class FramePort {
public:
    virtual ~FramePort() = default; // [UI]
    // [UI] The frame that receives this port's input; set once by the frame, null when it goes.
    virtual void setClient(FramePortClient* client) = 0;
    // [any] Native window handle of the frame's own window (X11 Window id, HWND), null off screen.
    virtual void* getWindowHandle() const = 0;
    // [UI] Copies `area` of `image` (frame coordinates; the picture has the frame's size) to the
    // window.
    virtual void present(const PixelView& image, const CRect& area) = 0;
    // [UI] Pointer position relative to the frame window and the held buttons and modifiers
    // (CButton). False when the pointer state cannot be read; the outputs are then left as they were.
    virtual bool queryPointer(CPoint& where, int32_t& buttons) = 0;
    // [UI] Resizes the frame window; with resizeParents the enclosing windows follow. False if not
    // done.
    virtual bool resizeWindow(int32_t width, int32_t height, bool resizeParents) = 0;
    // [UI] Dispatches pending window events to the client, at most maxEvents (0 = all pending);
    // answers how many were dispatched. Called from the frame's idle on the window's thread.
    virtual int32_t pumpEvents(int32_t maxEvents) = 0;
    // The file descriptor that becomes readable when window events wait (the X connection), for
    // hosts that watch descriptors; -1 when the port has none.
    virtual int eventDescriptor() const { return -1; }
};

// [UI] The port of a width x height frame in the platform window `parentWindow` (an X11 Window id,
// an HWND): a child window of its own, on the calling thread. Null when no window can be made there.
// Defined once per platform, by the native port the build's window system names.
std::unique_ptr<FramePort> createNativeFramePort(void* parentWindow, int32_t width, int32_t height);

// A port without a window: remembers what was presented and answers a pointer state that tests
// set by hand. Events are injected by calling the client (the frame) directly.
class OffscreenFramePort : public FramePort {
public:
    OffscreenFramePort(int32_t w, int32_t h) : width(w), height(h) {}     // [UI]
    void setClient(FramePortClient* c) override { client = c; }           // [UI]
    void* getWindowHandle() const override { return nullptr; }            // [any]
    void present(const PixelView& image, const CRect& area) override;     // [UI]
    bool queryPointer(CPoint& where, int32_t& buttons) override;          // [UI]
    bool resizeWindow(int32_t w, int32_t h, bool resizeParents) override; // [UI]
    int32_t pumpEvents(int32_t) override { return 0; }                    // [UI]

    // [UI] Test controls.
    void setPointer(CPoint where, int32_t buttons) {
        pointer = where;
        pointerButtons = buttons;
    }
    FramePortClient* getClient() const { return client; } // [UI]

    int32_t width;
    int32_t height;
    bool lastResizeParents = false;
    int32_t presentCount = 0;
    CRect lastPresented;

private:
    FramePortClient* client = nullptr;
    CPoint pointer;
    int32_t pointerButtons = 0;
};

} // namespace kit
