// The X11 back end against a real X server (Xvfb in CI): creation inside a parent, refusal of a bad
// parent without disturbing the host's error handler, input translation from real (XTest) events,
// presentation and clean-up. Without $DISPLAY the server cases are skipped.
#include <gtest/gtest.h> // before Xlib, whose macros (None, Bool) clash with gtest's names

#include "X11Window.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(X11Translation, StateBitsBecomeKitButtonsAndModifiers) {
    struct Case {
        unsigned int state;
        uint32_t bits;
    };
    const Case cases[] = {
        {0, 0},
        {Button1Mask, 0x02},
        {Button2Mask, 0x04},
        {Button3Mask, 0x08},
        {ShiftMask, 0x10},
        {ControlMask, 0x20},
        {Mod1Mask, 0x40},
        {Button1Mask | ShiftMask | ControlMask | Mod1Mask, 0x72},
        {LockMask | Mod2Mask, 0}, // caps and num lock are not modifiers of a click
    };
    for (const Case& c : cases)
        EXPECT_EQ(x11::buttonsFromState(c.state), c.bits) << "state " << c.state;
    EXPECT_EQ(x11::buttonBit(Button1), 0x02u);
    EXPECT_EQ(x11::buttonBit(Button3), 0x08u);
    EXPECT_EQ(x11::buttonBit(Button4), 0u); // the wheel is no button press for the kit
}

TEST(X11Translation, KeysBecomeVstKeyRecords) {
    struct Case {
        KeySym keysym;
        unsigned int state;
        int32_t character;
        uint8_t virt;
        uint8_t modifier;
    };
    const Case cases[] = {
        {XK_a, 0, 'a', 0, 0},
        {XK_A, ShiftMask, 'A', 0, 0x01},
        {XK_Return, 0, 0, 4, 0},
        {XK_space, 0, ' ', 7, 0},
        {XK_Left, ControlMask, 0, 11, 0x08},
        {XK_F12, Mod1Mask, 0, 51, 0x02},
        {XK_KP_Enter, 0, 0, 19, 0},
        {XK_Escape, 0, 0, 6, 0},
        {XK_Delete, 0, 0, 22, 0},
        {XK_eacute, 0, 0, 0, 0}, // no ASCII character, no virtual key
    };
    for (const Case& c : cases) {
        const x11::KeyStroke k = x11::keyStroke(c.keysym, c.state, true);
        EXPECT_EQ(k.character, c.character) << "keysym " << c.keysym;
        EXPECT_EQ(k.virt, c.virt) << "keysym " << c.keysym;
        EXPECT_EQ(k.modifier, c.modifier) << "keysym " << c.keysym;
    }
}

struct Event {
    std::string kind;
    int x, y;
    uint32_t buttons;
    float distance;
};

struct Recorder : x11::X11Input {
    std::vector<Event> events;
    void mouseDown(int x, int y, uint32_t b) override { events.push_back({"down", x, y, b, 0}); }
    void mouseUp(int x, int y, uint32_t b) override { events.push_back({"up", x, y, b, 0}); }
    void mouseMoved(int x, int y, uint32_t b) override { events.push_back({"move", x, y, b, 0}); }
    void wheel(int x, int y, float d, uint32_t b) override { events.push_back({"wheel", x, y, b, d}); }
    void key(const x11::KeyStroke& k, bool down) override {
        events.push_back({down ? "keydown" : "keyup", k.character, k.virt, k.modifier, 0});
    }
    void exposed(int, int, int, int) override { events.push_back({"expose", 0, 0, 0, 0}); }
};

// Atomic: an error of ours wrongly handed to the host would arrive on an editor thread.
std::atomic<int> hostErrors{0};
int hostHandler(Display*, XErrorEvent*) {
    ++hostErrors;
    return 0;
}

// The host's side: its own connection and a top-level window that parents the editor.
class X11WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X server: DISPLAY is not set";
        host = XOpenDisplay(nullptr);
        ASSERT_NE(host, nullptr) << "cannot reach the X server of DISPLAY";
        int eventBase, errorBase, major, minor;
        ASSERT_TRUE(XTestQueryExtension(host, &eventBase, &errorBase, &major, &minor));
        XSetWindowAttributes a{};
        a.override_redirect = True; // no window manager moves it: parent at the screen's (0, 0)
        parent = XCreateWindow(host, DefaultRootWindow(host), 0, 0, 600, 130, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect, &a);
        XMapRaised(host, parent);
        XSync(host, False);
    }
    void TearDown() override {
        if (host == nullptr) return;
        XDestroyWindow(host, parent);
        XCloseDisplay(host);
    }
    // Sends real input through the server, then lets the window drain its connection.
    void settle(x11::X11Window& window) {
        XSync(host, False);
        for (int round = 0; round < 50; ++round) {
            XSync(host, False);
            window.pumpEvents();
        }
    }
    void moveTo(int x, int y) { XTestFakeMotionEvent(host, DefaultScreen(host), x, y, CurrentTime); }
    void button(unsigned int b, bool down) { XTestFakeButtonEvent(host, b, down, CurrentTime); }
    void keyEvent(KeySym sym, bool down) {
        XTestFakeKeyEvent(host, XKeysymToKeycode(host, sym), down, CurrentTime);
    }

    Display* host = nullptr;
    Window parent = 0;
};

TEST_F(X11WindowTest, BadParentFailsWithoutTouchingTheHostsErrorHandler) {
    XErrorHandler before = XSetErrorHandler(hostHandler);
    Recorder recorder;
    EXPECT_EQ(x11::X11Window::create(0x7ffffff0, 588, 120, &recorder), nullptr);
    EXPECT_EQ(x11::X11Window::create(0, 588, 120, &recorder), nullptr);
    EXPECT_EQ(XSetErrorHandler(before), hostHandler) << "the host's handler must be back in place";
    // The host's own errors still reach the host's handler.
    XSetErrorHandler(hostHandler);
    hostErrors = 0;
    XMapWindow(host, 0x7ffffff0);
    XSync(host, False);
    EXPECT_EQ(hostErrors, 1);
    XSetErrorHandler(before);
}

// Editors on several GUI threads trap their own connections' errors at the same time while the host
// makes failing requests on its own: no error of ours reaches the host's handler, and the handler is
// the host's again at the end (two swaps interleaved would leave another one behind). While cairo
// has its own handler in for a moment (a connection met or closed), a host error on another thread
// goes to cairo's, which Xlib's single handler allows no one to prevent: the host's count may fall
// short during the run, and must be exact once the editors are gone.
TEST_F(X11WindowTest, ConcurrentTrapsKeepEachConnectionsErrorsApart) {
    XErrorHandler before = XSetErrorHandler(hostHandler);
    hostErrors = 0;
    constexpr int kThreads = 6, kRounds = 25, kHostRequests = 200;
    std::atomic<int> badRefused{0}, goodMade{0};
    std::atomic<bool> start{false};
    std::vector<std::thread> editors;
    for (int t = 0; t < kThreads; ++t)
        editors.emplace_back([&] {
            while (!start.load())
                std::this_thread::yield();
            Recorder recorder;
            const kit::PixelBuffer picture(588, 120);
            for (int round = 0; round < kRounds; ++round) {
                if (x11::X11Window::create(0x7ffffff0, 588, 120, &recorder) == nullptr) ++badRefused;
                auto window = x11::X11Window::create(parent, 588, 120, &recorder);
                if (window == nullptr) continue;
                ++goodMade;
                window->present(picture.view(), 0, 0, 588, 120);
                window->pumpEvents();
            }
        });
    start.store(true);
    for (int i = 0; i < kHostRequests; ++i) {
        XMapWindow(host, 0x7ffffff0); // BadWindow, on the host's connection
        XSync(host, False);
    }
    for (std::thread& editor : editors)
        editor.join();
    EXPECT_EQ(badRefused, kThreads * kRounds);
    EXPECT_EQ(goodMade, kThreads * kRounds);
    EXPECT_LE(hostErrors, kHostRequests) << "none of our errors may reach the host";
    EXPECT_GT(hostErrors, 0);
    hostErrors = 0;
    for (int i = 0; i < 20; ++i) {
        XMapWindow(host, 0x7ffffff0);
        XSync(host, False);
    }
    EXPECT_EQ(hostErrors, 20) << "the host's handler is in place again";
    EXPECT_EQ(XSetErrorHandler(before), hostHandler) << "the host's handler must be back in place";
}

TEST_F(X11WindowTest, ChildOfTheParentSizedAndMappedThenDestroyedOnClose) {
    Recorder recorder;
    auto window = x11::X11Window::create(parent, 588, 120, &recorder);
    ASSERT_NE(window, nullptr);
    const Window child = window->windowId();
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(host, child, &a));
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, 0);
    EXPECT_EQ(a.width, 588);
    EXPECT_EQ(a.height, 120);
    EXPECT_EQ(a.map_state, IsViewable);
    Window root, parentOfChild, *children = nullptr;
    unsigned int count = 0;
    XQueryTree(host, child, &root, &parentOfChild, &children, &count);
    if (children != nullptr) XFree(children);
    EXPECT_EQ(parentOfChild, parent);

    window.reset();
    XSync(host, False);
    XQueryTree(host, parent, &root, &parentOfChild, &children, &count);
    if (children != nullptr) XFree(children);
    EXPECT_EQ(count, 0u) << "close leaves no window behind in the host's parent";
}

TEST_F(X11WindowTest, RealInputArrivesWithButtonAndModifierBits) {
    Recorder recorder;
    auto window = x11::X11Window::create(parent, 588, 120, &recorder);
    ASSERT_NE(window, nullptr);
    settle(*window);
    recorder.events.clear();

    moveTo(100, 50);
    button(1, true);
    moveTo(110, 40);
    button(1, false);
    keyEvent(XK_Shift_L, true);
    moveTo(300, 60);
    button(3, true);
    button(3, false);
    keyEvent(XK_Shift_L, false);
    keyEvent(XK_Control_L, true);
    button(4, true);
    button(4, false);
    keyEvent(XK_Control_L, false);
    button(5, true);
    button(5, false);
    keyEvent(XK_a, true);
    keyEvent(XK_a, false);
    keyEvent(XK_Shift_L, true);
    keyEvent(XK_Left, true);
    keyEvent(XK_Left, false);
    keyEvent(XK_Shift_L, false);
    settle(*window);

    std::vector<std::string> seen;
    for (const Event& e : recorder.events)
        if (e.kind != "move" && e.kind != "expose" && e.kind != "keydown" && e.kind != "keyup")
            seen.push_back(e.kind + " " + std::to_string(e.x) + "," + std::to_string(e.y) + " " +
                           std::to_string(e.buttons) +
                           (e.kind == "wheel" ? " " + std::to_string(e.distance) : ""));
    const std::vector<std::string> expected = {
        "down 100,50 2", // left
        "up 110,40 2",
        "down 300,60 24", // right + Shift
        "up 300,60 24",
        "wheel 300,60 32 1.000000", // away from the user, Control held
        "wheel 300,60 0 -1.000000", // towards the user
    };
    EXPECT_EQ(seen, expected);
    // Keys reach the window under the pointer (no window manager gives the focus elsewhere) as
    // VST key records: "key<down/up> character virtual modifier".
    std::vector<std::string> keys;
    for (const Event& e : recorder.events)
        if (e.kind == "keydown" || e.kind == "keyup")
            keys.push_back(e.kind + " " + std::to_string(e.x) + " " + std::to_string(e.y) + " " +
                           std::to_string(e.buttons));
    const std::vector<std::string> expectedKeys = {
        "keydown 0 54 1", "keyup 0 54 0",   // Shift: its own press counts, its release no more
        "keydown 0 55 8", "keyup 0 55 0",   // Control
        "keydown 97 0 0", "keyup 97 0 0",   // a
        "keydown 0 54 1", "keydown 0 11 1", // Shift-Left
        "keyup 0 11 1",   "keyup 0 54 0",
    };
    EXPECT_EQ(keys, expectedKeys);
    bool draggedMove = false;
    for (const Event& e : recorder.events)
        if (e.kind == "move" && e.x == 110 && e.y == 40 && e.buttons == 0x02) draggedMove = true;
    EXPECT_TRUE(draggedMove) << "a move with the left button held carries its bit";
}

TEST_F(X11WindowTest, ConnectionIsTouchedOnlyOnTheThreadThatOpenedIt) {
    Recorder recorder;
    auto window = x11::X11Window::create(parent, 588, 120, &recorder);
    ASSERT_NE(window, nullptr);
    moveTo(50, 50);
    XSync(host, False);
    int pumped = -1;
    bool pointerRead = true;
    std::thread other([&] {
        int x = 0, y = 0;
        uint32_t buttons = 0;
        pumped = window->pumpEvents();
        pointerRead = window->queryPointer(x, y, buttons);
        const kit::PixelBuffer picture(588, 120);
        window->present(picture.view(), 0, 0, 588, 120); // not the owner: nothing happens
    });
    other.join();
    EXPECT_EQ(pumped, 0);
    EXPECT_FALSE(pointerRead);
    EXPECT_TRUE(recorder.events.empty());
    int x = 0, y = 0;
    uint32_t buttons = 0;
    EXPECT_TRUE(window->queryPointer(x, y, buttons));
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 50);
    EXPECT_GT(window->pumpEvents(), 0) << "the owner still gets what waited";
}

TEST_F(X11WindowTest, PresentCopiesTheImageExactly) {
    Recorder recorder;
    auto window = x11::X11Window::create(parent, 588, 120, &recorder);
    ASSERT_NE(window, nullptr);
    kit::PixelBuffer image(588, 120);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 588; ++x)
            image.view().row(y)[x] = x >= 10 && x < 60 && y >= 10 && y < 30 ? 0xFFFF8000u : 0xFF336699u;
    settle(*window);
    window->present(image.view(), 0, 0, 588, 120);
    XSync(host, False);
    XImage* shot = XGetImage(host, window->windowId(), 0, 0, 588, 120, AllPlanes, ZPixmap);
    ASSERT_NE(shot, nullptr);
    int differing = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 588; ++x) {
            const uint32_t want = image.view().pixel(x, y) & kit::kPixelRgbMask;
            if ((XGetPixel(shot, x, y) & 0xFFFFFF) != want) ++differing;
        }
    XDestroyImage(shot);
    EXPECT_EQ(differing, 0);
}

// A host may destroy its editor window (and with it ours) before it closes the editor, and idle or
// the timer may still draw, resize and read the pointer meanwhile. The X errors that this causes on
// our connection must never reach the process's handler: a toolkit's handler ends the host.
TEST_F(X11WindowTest, HostDestroyingItsWindowFirstRaisesNoErrorInTheHost) {
    Recorder recorder;
    auto window = x11::X11Window::create(parent, 588, 120, &recorder);
    ASSERT_NE(window, nullptr);
    kit::PixelBuffer image(588, 120);
    window->present(image.view(), 0, 0, 588, 120);
    settle(*window);
    XErrorHandler before = XSetErrorHandler(hostHandler);
    hostErrors = 0;
    XDestroyWindow(host, parent);
    XSync(host, False);
    parent = XCreateWindow(host, DefaultRootWindow(host), 0, 0, 10, 10, 0, CopyFromParent, InputOutput,
                           CopyFromParent, 0, nullptr); // for TearDown
    for (int round = 0; round < 3; ++round) {
        window->present(image.view(), 0, 0, 588, 120);
        window->resize(600, 130);
        int x = 0, y = 0;
        uint32_t buttons = 0;
        window->queryPointer(x, y, buttons);
        window->pumpEvents();
    }
    window.reset();
    XSync(host, False);
    EXPECT_EQ(XSetErrorHandler(before), hostHandler) << "the host's handler must stay in place";
    EXPECT_EQ(hostErrors, 0);
}

} // namespace
