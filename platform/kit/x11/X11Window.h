// An X11 child window inside a host's editor window, on a display connection of its own. It shows a
// picture of the kit's pixels (put as an image: no drawing library on the connection) and turns the window's
// input events into the kit's mouse, wheel and key calls. The connection is used only on the thread that
// opened it; nothing runs by itself: the owner drains the events (pumpEvents) when the host's editor idle
// arrives.
#pragma once

#include "PixelView.h"

#include <cstdint>
#include <memory>
#include <thread>

namespace x11 {

// Button and modifier bits of the kit's mouse calls.
enum : uint32_t {
    kButtonLeft = 0x02,
    kButtonMiddle = 0x04,
    kButtonRight = 0x08,
    kModShift = 0x10,
    kModControl = 0x20,
    kModAlt = 0x40,
};

// A key as the kit's key record carries it: ASCII character (0 if none), virtual key (CVirtualKey)
// and the key modifier bits (0x01 Shift, 0x02 Alt, 0x08 Control).
struct KeyStroke {
    int32_t character = 0;
    uint8_t virt = 0;
    uint8_t modifier = 0;
};

// Receiver of the translated input; coordinates are window pixels.
class X11Input {
public:
    virtual ~X11Input() = default;                              // [UI]
    virtual void mouseDown(int x, int y, uint32_t buttons) = 0; // [UI]
    // [UI] buttons: the released button's bit included.
    virtual void mouseUp(int x, int y, uint32_t buttons) = 0;
    virtual void mouseMoved(int x, int y, uint32_t buttons) = 0; // [UI]
    // [UI] distance: +1 for one notch away from the user (X button 4), -1 towards (button 5).
    virtual void wheel(int x, int y, float distance, uint32_t buttons) = 0;
    virtual void key(const KeyStroke& stroke, bool down) = 0; // [UI]
    // [UI] A part of the window needs its pixels again.
    virtual void exposed(int x, int y, int width, int height) = 0;
};

// Pure translations of X event fields (also used by the tests).
uint32_t buttonsFromState(unsigned int state); // held buttons and modifiers of an event's state field
uint32_t buttonBit(unsigned int button);       // X button 1..3 to the kit's bit, 0 for others
KeyStroke keyStroke(unsigned long keysym, unsigned int state, bool down);

class X11Window {
public:
    // [UI] Opens a connection to $DISPLAY and creates a width x height child of `parent` at (0, 0). Answers
    // null when there is no X server, or the parent is not a window there (the X error is caught, the
    // host's error handler is left as it was).
    static std::unique_ptr<X11Window> create(unsigned long parent, int width, int height, X11Input* input);
    // [UI] Destroys the window and closes the connection.
    ~X11Window();
    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;

    unsigned long windowId() const { return window; } // [any]
    unsigned long parentId() const { return parent; } // [any]
    int width() const { return w; }                   // [UI]
    int height() const { return h; }                  // [UI]
    // [any] True on the thread that created the window: only there is the connection touched.
    bool onOwnerThread() const { return std::this_thread::get_id() == owner; }

    // [UI] Hands pending events to the input receiver, at most maxEvents (0: all); answers how many.
    int pumpEvents(int maxEvents = 0);
    // [UI] The connection's file descriptor (readable when events arrive).
    int connectionDescriptor() const;
    // [UI] Copies a rectangle of the picture (same coordinates as the window) onto the window.
    void present(const kit::PixelView& image, int x, int y, int width, int height);
    // [UI] Pointer position relative to the window and the held buttons and modifiers.
    bool queryPointer(int& x, int& y, uint32_t& buttons);
    void resize(int width, int height); // [UI]

private:
    X11Window() = default;
    void dispatch(void* event);

    void* display = nullptr; // Display*, kept opaque so that product headers need no Xlib
    unsigned long window = 0;
    unsigned long parent = 0;
    int w = 0, h = 0;
    void* gc = nullptr;     // GC of the window, kept opaque like the display
    void* visual = nullptr; // Visual* of the window
    int depth = 0;
    bool directPixels = false; // the window's pixels are the kit's (32 bits, 0x..RRGGBB): no conversion
    X11Input* input = nullptr;
    std::thread::id owner;
    bool gone = false; // the server destroyed the window (with the host's parent): no more requests
};

} // namespace x11
