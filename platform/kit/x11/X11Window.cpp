// X11 child window with its own connection (see X11Window.h).
#include "X11Window.h"

#include "X11ErrorTrap.h"

#include <X11/keysym.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>

namespace x11 {
namespace {

struct KeyMapping {
    KeySym keysym;
    uint8_t virt;
};
// X key symbols to the kit's virtual keys (CVirtualKey).
const KeyMapping keyTable[] = {
    {XK_BackSpace, 1},  {XK_Tab, 2},           {XK_Clear, 3},        {XK_Return, 4},
    {XK_Pause, 5},      {XK_Escape, 6},        {XK_space, 7},        {XK_End, 9},
    {XK_Home, 10},      {XK_Left, 11},         {XK_Up, 12},          {XK_Right, 13},
    {XK_Down, 14},      {XK_Page_Up, 15},      {XK_Page_Down, 16},   {XK_Select, 17},
    {XK_Print, 18},     {XK_KP_Enter, 19},     {XK_Insert, 21},      {XK_Delete, 22},
    {XK_Help, 23},      {XK_KP_0, 24},         {XK_KP_1, 25},        {XK_KP_2, 26},
    {XK_KP_3, 27},      {XK_KP_4, 28},         {XK_KP_5, 29},        {XK_KP_6, 30},
    {XK_KP_7, 31},      {XK_KP_8, 32},         {XK_KP_9, 33},        {XK_KP_Multiply, 34},
    {XK_KP_Add, 35},    {XK_KP_Separator, 36}, {XK_KP_Subtract, 37}, {XK_KP_Decimal, 38},
    {XK_KP_Divide, 39}, {XK_F1, 40},           {XK_F2, 41},          {XK_F3, 42},
    {XK_F4, 43},        {XK_F5, 44},           {XK_F6, 45},          {XK_F7, 46},
    {XK_F8, 47},        {XK_F9, 48},           {XK_F10, 49},         {XK_F11, 50},
    {XK_F12, 51},       {XK_Num_Lock, 52},     {XK_Scroll_Lock, 53}, {XK_Shift_L, 54},
    {XK_Shift_R, 54},   {XK_Control_L, 55},    {XK_Control_R, 55},   {XK_Alt_L, 56},
    {XK_Alt_R, 56},     {XK_KP_Equal, 57},
};

// One channel (0..255) scaled into a visual's colour mask.
unsigned long channelIn(unsigned long mask, uint32_t value) {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0)
        ++shift;
    const unsigned long top = mask >> shift; // 2^bits - 1
    return ((static_cast<unsigned long>(value) * top + 127) / 255) << shift;
}

// A kit pixel (premultiplied, so on an opaque window its colour channels are what shows) in a
// visual's pixel layout.
unsigned long visualPixel(const Visual* visual, uint32_t pixel) {
    return channelIn(visual->red_mask, (pixel >> 16) & 0xFF) |
           channelIn(visual->green_mask, (pixel >> 8) & 0xFF) | channelIn(visual->blue_mask, pixel & 0xFF);
}

} // namespace

uint32_t buttonsFromState(unsigned int state) {
    uint32_t bits = 0;
    if (state & Button1Mask) bits |= kButtonLeft;
    if (state & Button2Mask) bits |= kButtonMiddle;
    if (state & Button3Mask) bits |= kButtonRight;
    if (state & ShiftMask) bits |= kModShift;
    if (state & ControlMask) bits |= kModControl;
    if (state & Mod1Mask) bits |= kModAlt;
    return bits;
}

uint32_t buttonBit(unsigned int button) {
    switch (button) {
    case Button1: return kButtonLeft;
    case Button2: return kButtonMiddle;
    case Button3: return kButtonRight;
    default: return 0;
    }
}

KeyStroke keyStroke(unsigned long keysym, unsigned int state, bool down) {
    KeyStroke stroke;
    for (const KeyMapping& mapping : keyTable) {
        if (mapping.keysym == keysym) {
            stroke.virt = mapping.virt;
            break;
        }
    }
    // Printable Latin-1 keys carry their character (space and the keypad included through their
    // symbols' ASCII values); keys with a virtual code carry none, except space.
    if (keysym >= 0x20 && keysym <= 0x7E && (stroke.virt == 0 || keysym == XK_space))
        stroke.character = static_cast<int32_t>(keysym);
    if (state & ShiftMask) stroke.modifier |= 0x01;
    if (state & Mod1Mask) stroke.modifier |= 0x02;
    if (state & ControlMask) stroke.modifier |= 0x08;
    // X gives the modifiers as they were before the event; a modifier key's own press and release
    // already count, as a keyboard query right after the key would answer.
    uint8_t own = 0;
    if (keysym == XK_Shift_L || keysym == XK_Shift_R) own = 0x01;
    if (keysym == XK_Alt_L || keysym == XK_Alt_R) own = 0x02;
    if (keysym == XK_Control_L || keysym == XK_Control_R) own = 0x08;
    stroke.modifier = down ? (stroke.modifier | own) : (stroke.modifier & ~own);
    return stroke;
}

std::unique_ptr<X11Window> X11Window::create(unsigned long parentWindow, int width, int height,
                                             X11Input* receiver) {
    if (parentWindow == 0 || width <= 0 || height <= 0) return nullptr;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return nullptr;

    std::unique_ptr<X11Window> self(new X11Window());
    self->display = display;
    self->parent = parentWindow;
    self->w = width;
    self->h = height;
    self->input = receiver;
    self->owner = std::this_thread::get_id();

    XWindowAttributes parentAttributes;
    {
        ErrorTrap trap(display);
        const Status known = XGetWindowAttributes(display, parentWindow, &parentAttributes);
        if (!trap.sync(display) || known == 0) return nullptr; // destructor closes the connection
        XSetWindowAttributes attributes{};
        attributes.background_pixmap = None; // the picture covers everything: no flash of a fill colour
        attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                KeyPressMask | KeyReleaseMask | StructureNotifyMask;
        const Window window = XCreateWindow(display, parentWindow, 0, 0, static_cast<unsigned>(width),
                                            static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
                                            CopyFromParent, CWBackPixmap | CWEventMask, &attributes);
        if (!trap.sync(display) || window == 0) return nullptr;
        self->window = window;
        XMapRaised(display, window);
        if (!trap.sync(display)) return nullptr;
        XWindowAttributes own;
        if (XGetWindowAttributes(display, self->window, &own) == 0 || !trap.sync(display)) return nullptr;
        // Colour visuals with red, green and blue masks only (every server of today's desktops).
        const Visual* visual = own.visual;
        if (visual == nullptr || (visual->c_class != TrueColor && visual->c_class != DirectColor))
            return nullptr;
        self->visual = own.visual;
        self->depth = own.depth;
        int formats = 0;
        XPixmapFormatValues* list = XListPixmapFormats(display, &formats);
        int bitsPerPixel = 0;
        for (int i = 0; i < formats; ++i)
            if (list[i].depth == own.depth) bitsPerPixel = list[i].bits_per_pixel;
        if (list != nullptr) XFree(list);
        self->directPixels = bitsPerPixel == 32 && visual->red_mask == 0xFF0000 &&
                             visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF;
        GC gc = XCreateGC(display, window, 0, nullptr);
        if (!trap.sync(display) || gc == nullptr) return nullptr;
        self->gc = gc;
    }
    return self;
}

X11Window::~X11Window() {
    Display* dpy = static_cast<Display*>(display);
    if (dpy == nullptr) return;
    // The host may already have destroyed its parent window (and ours with it): the errors of
    // freeing what went with it stay on our connection.
    ErrorTrap trap(dpy);
    if (gc != nullptr) XFreeGC(dpy, static_cast<GC>(gc));
    if (window != 0 && !gone) XDestroyWindow(dpy, window);
    trap.sync(dpy);
    XCloseDisplay(dpy);
}

int X11Window::connectionDescriptor() const {
    return display ? ConnectionNumber(static_cast<Display*>(display)) : -1;
}

int X11Window::pumpEvents(int maxEvents) {
    if (!onOwnerThread()) return 0;
    Display* dpy = static_cast<Display*>(display);
    int handled = 0;
    while (maxEvents <= 0 || handled < maxEvents) {
        XEvent event;
        {
            // Reading may bring in the errors of earlier requests (a window the host destroyed):
            // they are ours. The trap is left before dispatching, which may draw (and trap) again.
            ErrorTrap trap(dpy);
            if (XPending(dpy) <= 0) break;
            XNextEvent(dpy, &event);
            // Motion: of a run of moves directly after each other only the last matters. Later
            // moves behind a button event must stay where they are, or a drag would end before it
            // moved.
            while (event.type == MotionNotify && XPending(dpy) > 0) {
                XEvent next;
                XPeekEvent(dpy, &next);
                if (next.type != MotionNotify || next.xany.window != event.xany.window) break;
                XNextEvent(dpy, &event);
            }
        }
        dispatch(&event);
        ++handled;
    }
    return handled;
}

void X11Window::dispatch(void* raw) {
    XEvent& event = *static_cast<XEvent*>(raw);
    if (event.type == DestroyNotify && event.xdestroywindow.window == window) gone = true;
    if (input == nullptr || event.xany.window != window) return;
    switch (event.type) {
    case ButtonPress: {
        const XButtonEvent& b = event.xbutton;
        const uint32_t held = buttonsFromState(b.state);
        if (b.button == Button4 || b.button == Button5)
            input->wheel(b.x, b.y, b.button == Button4 ? 1.0f : -1.0f, held);
        else if (buttonBit(b.button) != 0)
            input->mouseDown(b.x, b.y, held | buttonBit(b.button));
        break;
    }
    case ButtonRelease: {
        const XButtonEvent& b = event.xbutton;
        // The bits name the released button too, as for a press.
        if (buttonBit(b.button) != 0)
            input->mouseUp(b.x, b.y, buttonsFromState(b.state) | buttonBit(b.button));
        break;
    }
    case MotionNotify:
        input->mouseMoved(event.xmotion.x, event.xmotion.y, buttonsFromState(event.xmotion.state));
        break;
    case KeyPress:
    case KeyRelease: {
        KeySym keysym = 0;
        char text[8];
        XLookupString(&event.xkey, text, sizeof text, &keysym, nullptr);
        input->key(keyStroke(keysym, event.xkey.state, event.type == KeyPress), event.type == KeyPress);
        break;
    }
    case Expose:
        input->exposed(event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height);
        break;
    default: break;
    }
}

void X11Window::present(const kit::PixelView& image, int x, int y, int width, int height) {
    if (!onOwnerThread() || gone || image.isEmpty() || width <= 0 || height <= 0) return;
    // Only what the picture has.
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = std::min(x + width, image.width), bottom = std::min(y + height, image.height);
    if (right <= left || bottom <= top) return;
    auto* dpy = static_cast<Display*>(display);
    ErrorTrap trap(dpy);
    if (directPixels) {
        // The picture's own memory as the image: 0xAARRGGBB words in the machine's byte order (Xlib
        // reorders them for a server of the other order); the alpha byte is outside the masks.
        const uint32_t probe = 1;
        XImage picture{};
        picture.width = image.width;
        picture.height = image.height;
        picture.format = ZPixmap;
        picture.data = reinterpret_cast<char*>(image.data);
        picture.byte_order = *reinterpret_cast<const uint8_t*>(&probe) == 1 ? LSBFirst : MSBFirst;
        picture.bitmap_unit = 32;
        picture.bitmap_bit_order = picture.byte_order;
        picture.bitmap_pad = 32;
        picture.depth = depth;
        picture.bytes_per_line = image.stride;
        picture.bits_per_pixel = 32;
        picture.red_mask = 0xFF0000;
        picture.green_mask = 0xFF00;
        picture.blue_mask = 0xFF;
        if (XInitImage(&picture) != 0)
            XPutImage(dpy, window, static_cast<GC>(gc), &picture, left, top, left, top,
                      static_cast<unsigned>(right - left), static_cast<unsigned>(bottom - top));
    } else {
        // Another pixel layout: the rectangle converted into the visual's masks.
        XImage* converted =
            XCreateImage(dpy, static_cast<Visual*>(visual), static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                         static_cast<unsigned>(right - left), static_cast<unsigned>(bottom - top), 32, 0);
        if (converted != nullptr) {
            converted->data = static_cast<char*>(std::malloc(static_cast<size_t>(converted->bytes_per_line) *
                                                             static_cast<size_t>(bottom - top)));
            if (converted->data != nullptr) {
                const auto* v = static_cast<const Visual*>(visual);
                for (int row = top; row < bottom; ++row)
                    for (int column = left; column < right; ++column)
                        XPutPixel(converted, column - left, row - top,
                                  visualPixel(v, image.pixel(column, row)));
                XPutImage(dpy, window, static_cast<GC>(gc), converted, 0, 0, left, top,
                          static_cast<unsigned>(right - left), static_cast<unsigned>(bottom - top));
            }
            XDestroyImage(converted); // frees the data too
        }
    }
    // Answered here, so that no error of ours is left to be read outside a trap (a key lookup).
    trap.sync(dpy);
}

bool X11Window::queryPointer(int& x, int& y, uint32_t& buttons) {
    if (!onOwnerThread() || gone) return false;
    ErrorTrap trap(static_cast<Display*>(display));
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0;
    unsigned int state = 0;
    if (!XQueryPointer(static_cast<Display*>(display), window, &root, &child, &rootX, &rootY, &x, &y, &state))
        return false;
    buttons = buttonsFromState(state);
    return true;
}

void X11Window::resize(int width, int height) {
    if (!onOwnerThread() || gone || width <= 0 || height <= 0) return;
    ErrorTrap trap(static_cast<Display*>(display));
    w = width;
    h = height;
    XResizeWindow(static_cast<Display*>(display), window, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
    trap.sync(static_cast<Display*>(display));
}

} // namespace x11
