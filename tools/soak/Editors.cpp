/*
 * Opens, idles and closes plug-in editors at random times from one thread with its own X
 * connection. Each pass of the loop visits every editor in the list, switches it between open and
 * closed when toggleAt has come, and gives an idle call to those that are open. An editor stays
 * open for 2 to 15 s and closed for up to 1 s, until stopRequested ends the loop and the open ones
 * are closed.
 */
#include "SoakRun.h"

#include <X11/Xlib.h>

#include <thread>

namespace soak {

// ---- Editors ----

void editorThread(std::vector<Editor> editors, Clock::time_point start, double idleMs, Totals& totals,
                  uint64_t seed) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    Rng rng(seed);
    while (!stopRequested.load()) {
        const double now = wallSeconds(start);
        for (Editor& e : editors) {
            AEffect* fx = e.instance->host.effect;
            if (!e.open && now >= e.toggleAt) {
                XSetWindowAttributes a{};
                // Keeps the window manager from moving, framing or focusing the window, so it
                // stays where it is put: 140 pixels further down per instance, 440 for instance 3.
                a.override_redirect = True;
                e.parent = XCreateWindow(display, DefaultRootWindow(display), 20,
                                         20 + 140 * e.instance->host.index, 588, 120, 0, CopyFromParent,
                                         InputOutput, CopyFromParent, CWOverrideRedirect, &a);
                XMapRaised(display, e.parent);
                // Xlib buffers requests. The server must have created the window before the
                // plug-in uses its id, which may be over another connection.
                XSync(display, False);
                ERect* rect = nullptr;
                dispatch(fx, effEditGetRect, 0, 0, &rect);
                e.open = dispatch(fx, effEditOpen, 0, 0, reinterpret_cast<void*>(e.parent)) != 0;
                if (!e.open) {
                    XDestroyWindow(display, e.parent);
                    e.parent = 0;
                }
                totals.editorOpens.fetch_add(1, std::memory_order_relaxed);
                // Also applies after a refused open, so the next try waits at least 2 s.
                e.toggleAt = now + rng.range(2.0, 15.0);
                e.destroyFirst = rng.chance(0.3);
            } else if (e.open && now >= e.toggleAt) {
                // Some hosts destroy their window before they close the editor.
                if (e.destroyFirst) {
                    XDestroyWindow(display, e.parent);
                    // Makes sure the window, and with it any child the plug-in put inside, is gone
                    // on the server before effEditClose runs.
                    XSync(display, False);
                }
                dispatch(fx, effEditClose);
                if (!e.destroyFirst) XDestroyWindow(display, e.parent);
                XSync(display, False);
                e.parent = 0;
                e.open = false;
                e.toggleAt = now + rng.range(0.05, 1.0);
            }
            if (e.open) {
                dispatch(fx, effEditIdle);
                totals.editorIdles.fetch_add(1, std::memory_order_relaxed);
            }
        }
        // Events are read and thrown away so that Xlib's queue cannot grow over a long run.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(idleMs * 1000)));
    }
    // Editors still open at the stop are closed before their windows and the connection go away.
    for (Editor& e : editors)
        if (e.open) {
            dispatch(e.instance->host.effect, effEditClose);
            XDestroyWindow(display, e.parent);
        }
    XCloseDisplay(display);
}

} // namespace soak
