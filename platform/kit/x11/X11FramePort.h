// The native frame port of the Linux build: an X11Window (own connection, child of the host's
// window) that presents the frame's picture and hands the window's input to the frame. It defines
// kit::createNativeFramePort.
#pragma once

#include "FramePort.h"
#include "X11Window.h"

#include <memory>

namespace kit {

class X11FramePort : public FramePort, private x11::X11Input {
public:
    // [UI] The port of a width x height frame in the X11 window `parentWindow` (an X11 Window id cast to
    // a pointer); null when there is no X server or no such window.
    static X11FramePort* create(void* parentWindow, int32_t width, int32_t height);
    ~X11FramePort() override = default; // [UI]

    void setClient(FramePortClient* c) override { client = c; }                    // [UI]
    void* getWindowHandle() const override;                                        // [UI]
    void present(const PixelView& image, const CRect& area) override;              // [UI]
    bool queryPointer(CPoint& where, int32_t& buttons) override;                   // [UI]
    bool resizeWindow(int32_t width, int32_t height, bool resizeParents) override; // [UI]
    int32_t pumpEvents(int32_t maxEvents) override;                                // [UI]
    int eventDescriptor() const override;                                          // [UI]

private:
    X11FramePort() = default;
    void mouseDown(int x, int y, uint32_t buttons) override;
    void mouseUp(int x, int y, uint32_t buttons) override;
    void mouseMoved(int x, int y, uint32_t buttons) override;
    void wheel(int x, int y, float distance, uint32_t buttons) override;
    void key(const x11::KeyStroke& stroke, bool down) override;
    void exposed(int x, int y, int width, int height) override;

    std::unique_ptr<x11::X11Window> window;
    FramePortClient* client = nullptr;
};

} // namespace kit
