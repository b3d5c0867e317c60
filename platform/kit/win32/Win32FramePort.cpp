// The native frame port on Windows: a child window of the host's window (the HWND the host hands to
// the editor's open). The frame's pixels reach the window with SetDIBitsToDevice; WM_PAINT asks the
// frame to present the lost area again; mouse messages (with the capture held during a drag), the
// wheel and keys become the frame's calls with the kit's button and modifier bits. The window
// belongs to the thread that made it; the host's message loop dispatches its messages.
#include "FramePort.h"
#include "GdiplusSession.h"

#include <windows.h>
#include <windowsx.h>

#include <mutex>
#include <new>

namespace kit {
namespace {

// The kit's virtual keys (CVirtualKey) of the Windows virtual keys.
struct KeyMapping {
    UINT vk;
    uint8_t virt;
};
const KeyMapping keyTable[] = {
    {VK_BACK, 1},     {VK_TAB, 2},       {VK_CLEAR, 3},     {VK_RETURN, 4},     {VK_PAUSE, 5},
    {VK_ESCAPE, 6},   {VK_SPACE, 7},     {VK_NEXT, 8},      {VK_END, 9},        {VK_HOME, 10},
    {VK_LEFT, 11},    {VK_UP, 12},       {VK_RIGHT, 13},    {VK_DOWN, 14},      {VK_PRIOR, 15},
    {VK_SELECT, 17},  {VK_PRINT, 18},    {VK_SNAPSHOT, 20}, {VK_INSERT, 21},    {VK_DELETE, 22},
    {VK_HELP, 23},    {VK_NUMPAD0, 24},  {VK_NUMPAD1, 25},  {VK_NUMPAD2, 26},   {VK_NUMPAD3, 27},
    {VK_NUMPAD4, 28}, {VK_NUMPAD5, 29},  {VK_NUMPAD6, 30},  {VK_NUMPAD7, 31},   {VK_NUMPAD8, 32},
    {VK_NUMPAD9, 33}, {VK_MULTIPLY, 34}, {VK_ADD, 35},      {VK_SEPARATOR, 36}, {VK_SUBTRACT, 37},
    {VK_DECIMAL, 38}, {VK_DIVIDE, 39},   {VK_F1, 40},       {VK_F2, 41},        {VK_F3, 42},
    {VK_F4, 43},      {VK_F5, 44},       {VK_F6, 45},       {VK_F7, 46},        {VK_F8, 47},
    {VK_F9, 48},      {VK_F10, 49},      {VK_F11, 50},      {VK_F12, 51},       {VK_NUMLOCK, 52},
    {VK_SCROLL, 53},  {VK_SHIFT, 54},    {VK_CONTROL, 55},  {VK_MENU, 56},
};

bool keyHeld(int vk) {
    return (GetKeyState(vk) & 0x8000) != 0;
}

// The held modifiers as CButton bits.
int32_t modifierBits() {
    int32_t bits = 0;
    if (keyHeld(VK_SHIFT)) bits |= kShift;
    if (keyHeld(VK_CONTROL)) bits |= kControl;
    if (keyHeld(VK_MENU)) bits |= kAlt;
    return bits;
}

// The mouse message's key state (MK_*) as CButton bits, the Alt key read from the keyboard.
int32_t buttonsFromKeyState(WPARAM state) {
    int32_t bits = 0;
    if (state & MK_LBUTTON) bits |= kLButton;
    if (state & MK_MBUTTON) bits |= kMButton;
    if (state & MK_RBUTTON) bits |= kRButton;
    if (state & MK_SHIFT) bits |= kShift;
    if (state & MK_CONTROL) bits |= kControl;
    if (keyHeld(VK_MENU)) bits |= kAlt;
    return bits;
}

CKeyCode keyCode(WPARAM vk) {
    CKeyCode code;
    for (const KeyMapping& mapping : keyTable) {
        if (mapping.vk == vk) {
            code.virt = mapping.virt;
            break;
        }
    }
    // Printable keys carry their character (letters in the case the Shift key gives); keys with a
    // virtual code carry none, except space.
    const UINT character = MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_CHAR) & 0x7FFF;
    if (character >= 0x20 && character <= 0x7E && (code.virt == 0 || vk == VK_SPACE)) {
        UINT c = character;
        if (c >= 'A' && c <= 'Z' && !keyHeld(VK_SHIFT)) c = c - 'A' + 'a';
        code.character = static_cast<int32_t>(c);
    }
    if (keyHeld(VK_SHIFT)) code.modifier |= 0x01;
    if (keyHeld(VK_MENU)) code.modifier |= 0x02;
    if (keyHeld(VK_CONTROL)) code.modifier |= 0x08;
    return code;
}

HINSTANCE thisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisModule), &module);
    return module;
}

class Win32FramePort : public FramePort {
public:
    static Win32FramePort* create(HWND parent, int32_t width, int32_t height);
    ~Win32FramePort() override;

    void setClient(FramePortClient* c) override { client = c; }
    void* getWindowHandle() const override { return window; }
    void present(const PixelView& image, const CRect& area) override;
    bool queryPointer(CPoint& where, int32_t& buttons) override;
    bool resizeWindow(int32_t width, int32_t height, bool resizeParents) override;
    // The host's message loop dispatches the window's messages: nothing waits here.
    int32_t pumpEvents(int32_t) override { return 0; }

private:
    Win32FramePort() = default;
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void mouseButton(bool down, int32_t button, WPARAM wParam, LPARAM lParam);

    static bool registerClass();
    static void unregisterClass();

    GdiplusSession gdiplus; // GDI+ stays started while the editor's window is open
    HWND window = nullptr;
    FramePortClient* client = nullptr;
};

const wchar_t kClassName[] = L"TZMKitFrameWindow";
std::mutex classMutex;
int classUsers = 0;

bool Win32FramePort::registerClass() {
    std::lock_guard<std::mutex> lock(classMutex);
    if (classUsers == 0) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &Win32FramePort::windowProc;
        wc.hInstance = thisModule();
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.lpszClassName = kClassName;
        if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    }
    ++classUsers;
    return true;
}

void Win32FramePort::unregisterClass() {
    std::lock_guard<std::mutex> lock(classMutex);
    if (--classUsers == 0) UnregisterClassW(kClassName, thisModule());
}

Win32FramePort* Win32FramePort::create(HWND parent, int32_t width, int32_t height) {
    if (!parent || !IsWindow(parent) || width <= 0 || height <= 0) return nullptr;
    if (!registerClass()) return nullptr;
    Win32FramePort* port = new (std::nothrow) Win32FramePort();
    if (!port) {
        unregisterClass();
        return nullptr;
    }
    port->window = CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, width,
                                   height, parent, nullptr, thisModule(), port);
    if (!port->window) {
        delete port; // unregisters
        return nullptr;
    }
    return port;
}

Win32FramePort::~Win32FramePort() {
    if (window) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        if (GetCapture() == window) ReleaseCapture();
        DestroyWindow(window);
        window = nullptr;
    }
    unregisterClass();
}

void Win32FramePort::present(const PixelView& image, const CRect& area) {
    if (!window || image.isEmpty()) return;
    const int32_t left = std::max(0, area.left), top = std::max(0, area.top);
    const int32_t right = std::min(image.width, area.right), bottom = std::min(image.height, area.bottom);
    if (right <= left || bottom <= top) return;
    // The rows top..bottom-1 as a picture of their own (top-down), copied whole in height: no
    // question of which way the source's rows are counted.
    const int32_t rows = bottom - top;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = image.stride / 4;
    info.bmiHeader.biHeight = -rows;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = GetDC(window);
    if (!dc) return;
    SetDIBitsToDevice(dc, left, top, static_cast<DWORD>(right - left), static_cast<DWORD>(rows), left, 0, 0,
                      static_cast<UINT>(rows), image.row(top), &info, DIB_RGB_COLORS);
    ReleaseDC(window, dc);
}

bool Win32FramePort::queryPointer(CPoint& where, int32_t& buttons) {
    if (!window) return false;
    POINT p;
    if (!GetCursorPos(&p) || !ScreenToClient(window, &p)) return false;
    int32_t bits = modifierBits();
    if (GetAsyncKeyState(VK_LBUTTON) & 0x8000) bits |= kLButton;
    if (GetAsyncKeyState(VK_MBUTTON) & 0x8000) bits |= kMButton;
    if (GetAsyncKeyState(VK_RBUTTON) & 0x8000) bits |= kRButton;
    where = CPoint(p.x, p.y);
    buttons = bits;
    return true;
}

bool Win32FramePort::resizeWindow(int32_t width, int32_t height, bool resizeParents) {
    // Our own child always follows; the host sizes its own window from the editor rectangle.
    if (!window || width <= 0 || height <= 0) return false;
    SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return !resizeParents;
}

LRESULT CALLBACK Win32FramePort::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* port = reinterpret_cast<Win32FramePort*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (port && port->window == hwnd) return port->handle(message, wParam, lParam);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void Win32FramePort::mouseButton(bool down, int32_t button, WPARAM wParam, LPARAM lParam) {
    const CPoint where(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    // A press or release includes the button concerned (a release's key state no longer has it).
    const int32_t buttons = buttonsFromKeyState(wParam) | button;
    if (down) {
        SetCapture(window); // the drag keeps its moves and its release when the pointer leaves
        if (client) client->portMouseDown(where, buttons);
    } else {
        if ((wParam & (MK_LBUTTON | MK_MBUTTON | MK_RBUTTON)) == 0 && GetCapture() == window)
            ReleaseCapture();
        if (client) client->portMouseUp(where, buttons);
    }
}

LRESULT Win32FramePort::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        const RECT r = paint.rcPaint;
        EndPaint(window, &paint);
        if (client && r.right > r.left && r.bottom > r.top)
            client->portExposed(CRect(r.left, r.top, r.right, r.bottom));
        return 0;
    }
    case WM_ERASEBKGND: return 1; // the frame's picture covers the whole window
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: mouseButton(true, kLButton, wParam, lParam); return 0;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: mouseButton(true, kMButton, wParam, lParam); return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: mouseButton(true, kRButton, wParam, lParam); return 0;
    case WM_LBUTTONUP: mouseButton(false, kLButton, wParam, lParam); return 0;
    case WM_MBUTTONUP: mouseButton(false, kMButton, wParam, lParam); return 0;
    case WM_RBUTTONUP: mouseButton(false, kRButton, wParam, lParam); return 0;
    case WM_MOUSEMOVE:
        if (client)
            client->portMouseMoved(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)),
                                   buttonsFromKeyState(wParam));
        return 0;
    case WM_MOUSEWHEEL: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; // screen coordinates
        ScreenToClient(window, &p);
        const float distance = static_cast<float>(GET_WHEEL_DELTA_WPARAM(wParam)) / WHEEL_DELTA;
        if (client &&
            client->portWheel(CPoint(p.x, p.y), distance, buttonsFromKeyState(GET_KEYSTATE_WPARAM(wParam))))
            return 0;
        break; // not taken: the parent may scroll
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
        if (client && client->portKey(keyCode(wParam), down) == 1) return 0;
        break;
    }
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    case WM_CAPTURECHANGED: return 0;
    default: break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

std::unique_ptr<FramePort> createNativeFramePort(void* parentWindow, int32_t width, int32_t height) {
    return std::unique_ptr<FramePort>(Win32FramePort::create(static_cast<HWND>(parentWindow), width, height));
}

} // namespace kit
