// The frame port: the one door through which a frame reaches the system. The frame draws its
// views into a cairo image surface of its own; a port shows that image in a window, feeds the
// window's input back to the frame (FramePortClient) and answers the pointer state. Ports exist
// for X11 (platform/kit/x11) and off screen (OffscreenFramePort, for tests and snapshots).
#pragma once

#include "KitTypes.h"

#include <cairo.h>

#include <cstdint>
#include <vector>

struct VstKeyCode;

namespace kit {

// What a port calls on its frame. Coordinates are frame pixels; buttons is the CButton bit set
// (held buttons plus modifiers; for a press or release it includes the button concerned).
class FramePortClient {
public:
    virtual ~FramePortClient() = default;
    virtual CMouseEventResult portMouseDown(CPoint where, int32_t buttons) = 0;
    virtual CMouseEventResult portMouseUp(CPoint where, int32_t buttons) = 0;
    virtual CMouseEventResult portMouseMoved(CPoint where, int32_t buttons) = 0;
    // distance: +1 per notch away from the user.
    virtual bool portWheel(CPoint where, float distance, int32_t buttons) = 0;
    // Answers 1 when a view took the key, -1 when none did.
    virtual int32_t portKey(VstKeyCode& key, bool down) = 0;
    // The window lost these pixels; the frame presents them again from its image.
    virtual void portExposed(const CRect& area) = 0;
};

class FramePort {
public:
    virtual ~FramePort() = default;
    // The frame that receives this port's input; set once by the frame, null when it goes.
    virtual void setClient(FramePortClient* client) = 0;
    // Native window handle of the frame's own window (X11 Window id), null off screen.
    virtual void* getWindowHandle() const = 0;
    // Copies `area` of `image` (frame coordinates, same size as the frame) to the window.
    virtual void present(cairo_surface_t* image, const CRect& area) = 0;
    // Pointer position relative to the frame window and the held buttons and modifiers (CButton).
    // False when the pointer state cannot be read; the outputs are then left as they were.
    virtual bool queryPointer(CPoint& where, int32_t& buttons) = 0;
    // Resizes the frame window; with resizeParents the enclosing windows follow. False if not done.
    virtual bool resizeWindow(int32_t width, int32_t height, bool resizeParents) = 0;
    // Dispatches pending window events to the client, at most maxEvents (0 = all pending); answers
    // how many were dispatched. Called from the frame's idle on the window's thread.
    virtual int32_t pumpEvents(int32_t maxEvents) = 0;
};

// Makes the port of a new frame on `parentWindow` (a platform window handle). Returns null when
// no window can be made; the frame then runs off screen.
using FramePortFactory = FramePort* (*)(void* parentWindow, int32_t width, int32_t height);
// Installs the factory used by frames created with a parent window (the plug-in installs the X11
// one before its first editor opens). With none installed, or for a null parent, frames are
// created with an OffscreenFramePort.
void setFramePortFactory(FramePortFactory factory);
FramePortFactory getFramePortFactory();

// A port without a window: remembers what was presented and answers a pointer state that tests
// set by hand. Events are injected by calling the client (the frame) directly.
class OffscreenFramePort : public FramePort {
public:
    OffscreenFramePort(int32_t w, int32_t h) : width(w), height(h) {}
    void setClient(FramePortClient* c) override { client = c; }
    void* getWindowHandle() const override { return nullptr; }
    void present(cairo_surface_t* image, const CRect& area) override;
    bool queryPointer(CPoint& where, int32_t& buttons) override;
    bool resizeWindow(int32_t w, int32_t h, bool resizeParents) override;
    int32_t pumpEvents(int32_t) override { return 0; }

    // Test controls.
    void setPointer(CPoint where, int32_t buttons) {
        pointer = where;
        pointerButtons = buttons;
    }
    FramePortClient* getClient() const { return client; }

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
