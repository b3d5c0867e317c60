// The host's window system side of the editor tests: a connection of its own and top-level windows
// at known screen positions, with XTest input. Include it after gtest (Xlib's macros clash with
// gtest's names).
#pragma once

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <vector>

constexpr int kPanelWidth = 588;
constexpr int kPanelHeight = 120;

class HostScreen {
public:
    HostScreen() : display(XOpenDisplay(nullptr)) {}
    ~HostScreen() {
        for (Window w : windows)
            XDestroyWindow(display, w);
        if (display != nullptr) XCloseDisplay(display);
    }
    HostScreen(const HostScreen&) = delete;
    HostScreen& operator=(const HostScreen&) = delete;

    // A parent window for an editor at (x, y) of the screen.
    Window makeParent(int x, int y) {
        XSetWindowAttributes a{};
        a.override_redirect = True; // no window manager moves it
        a.background_pixel = 0x00FF00;
        const Window w =
            XCreateWindow(display, DefaultRootWindow(display), x, y, kPanelWidth, kPanelHeight, 0,
                          CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
        XMapRaised(display, w);
        XSync(display, False);
        windows.push_back(w);
        return w;
    }
    std::vector<Window> children(Window parent) {
        Window root = 0, up = 0, *list = nullptr;
        unsigned int count = 0;
        std::vector<Window> found;
        if (XQueryTree(display, parent, &root, &up, &list, &count)) found.assign(list, list + count);
        if (list != nullptr) XFree(list);
        return found;
    }
    // Destroys a window made by makeParent before the screen goes (the screen destroys the others).
    void destroy(Window w) {
        const auto found = std::find(windows.begin(), windows.end(), w);
        if (found == windows.end()) return;
        windows.erase(found);
        XDestroyWindow(display, w);
        XSync(display, False);
    }
    // Whether w is shown at the size of the panel.
    bool mappedOfPanelSize(Window w) {
        XWindowAttributes a{};
        return XGetWindowAttributes(display, w, &a) && a.width == kPanelWidth && a.height == kPanelHeight &&
               a.map_state == IsViewable;
    }
    // Pointer moves (to a point of the screen, or to (x, y) of window w, inside it or not) and
    // button presses, each sent to the server before the call returns.
    void moveTo(int x, int y) {
        XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
        XSync(display, False);
    }
    void moveTo(Window w, int x, int y) {
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(display, w, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
        moveTo(rootX, rootY);
    }
    void button(unsigned int b, bool down) {
        XTestFakeButtonEvent(display, b, down, CurrentTime);
        XSync(display, False);
    }
    void sync() { XSync(display, False); }

    Display* display;

private:
    std::vector<Window> windows;
};
