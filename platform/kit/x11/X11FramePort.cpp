// Frame port on an X11 child window (see X11FramePort.h).
#include "X11FramePort.h"

#include <cstdint>
#include <new>

namespace kit {

// Passes calls both ways between a frame and one X11Window. Drawing, resizing and pointer queries
// go down to the window; input comes back through the X11Input overrides to the client, and only
// while pumpEvents runs. Events pumped before setClient are dropped. The port owns the window,
// which keeps a plain pointer back to the port.
X11FramePort* X11FramePort::create(void* parentWindow, int32_t width, int32_t height) {
    X11FramePort* port = new (std::nothrow) X11FramePort();
    if (port == nullptr) return nullptr;
    port->window = x11::X11Window::create(reinterpret_cast<uintptr_t>(parentWindow), width, height, port);
    if (port->window == nullptr) {
        // A window that failed partway has already closed its connection in its own destructor, so
        // only the port is left to free.
        delete port;
        return nullptr;
    }
    return port;
}

std::unique_ptr<FramePort> createNativeFramePort(void* parentWindow, int32_t width, int32_t height) {
    return std::unique_ptr<FramePort>(X11FramePort::create(parentWindow, width, height));
}

void* X11FramePort::getWindowHandle() const {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(window->windowId()));
}

void X11FramePort::present(const PixelView& image, const CRect& area) {
    window->present(image, area.left, area.top, area.width(), area.height());
}

bool X11FramePort::queryPointer(CPoint& where, int32_t& buttons) {
    int x = 0, y = 0;
    uint32_t bits = 0;
    // The locals keep the caller's values unchanged on failure.
    if (!window->queryPointer(x, y, bits)) return false;
    where = CPoint(x, y);
    buttons = static_cast<int32_t>(bits);
    return true;
}

bool X11FramePort::resizeWindow(int32_t width, int32_t height, bool resizeParents) {
    // Our own child always follows. The host's window is the host's: it sizes it from the editor
    // rectangle (or on audioMasterSizeWindow), so a request to resize the parents is not done here.
    window->resize(width, height);
    // With resizeParents set the answer is false, although the child has already been resized.
    return !resizeParents;
}

int X11FramePort::eventDescriptor() const {
    return window ? window->connectionDescriptor() : -1;
}

// Zero or a negative maxEvents drains everything pending.
int32_t X11FramePort::pumpEvents(int32_t maxEvents) {
    return window->pumpEvents(maxEvents);
}

void X11FramePort::mouseDown(int x, int y, uint32_t buttons) {
    if (client != nullptr) client->portMouseDown(CPoint(x, y), static_cast<int32_t>(buttons));
}

void X11FramePort::mouseUp(int x, int y, uint32_t buttons) {
    if (client != nullptr) client->portMouseUp(CPoint(x, y), static_cast<int32_t>(buttons));
}

void X11FramePort::mouseMoved(int x, int y, uint32_t buttons) {
    if (client != nullptr) client->portMouseMoved(CPoint(x, y), static_cast<int32_t>(buttons));
}

void X11FramePort::wheel(int x, int y, float distance, uint32_t buttons) {
    if (client != nullptr) client->portWheel(CPoint(x, y), distance, static_cast<int32_t>(buttons));
}

void X11FramePort::key(const x11::KeyStroke& stroke, bool down) {
    if (client == nullptr) return;
    // For example, pressing the left arrow with Shift held gives character 0, virt 11, modifier
    // 0x01.
    CKeyCode code;
    code.character = stroke.character;
    code.virt = stroke.virt;
    code.modifier = stroke.modifier;
    client->portKey(code, down);
}

void X11FramePort::exposed(int x, int y, int width, int height) {
    // Position and size become edges: 30 x 40 pixels at (10, 20) give the rectangle (10, 20, 40,
    // 60).
    if (client != nullptr) client->portExposed(CRect(x, y, x + width, y + height));
}

} // namespace kit
