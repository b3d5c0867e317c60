// The built plug-in's editor in a real X server, driven as a host drives it: the test host loads
// TZMDeEsser.so, opens the editor in an X11 window of its own connection, sends effEditIdle, and
// clicks and drags with real (XTest) events. Checked: the automation the host receives, the
// parameters, a screenshot against the off-screen render of the same state, the idle timers of two
// instances, 200 opens and closes while audio runs, and deleting the plug-in with its editor open.
// Skipped without $DISPLAY.
#include <gtest/gtest.h> // before Xlib, whose macros clash with gtest's names

#include "HostScreen.h"
#include "PanelSnapshot.h"
#include "VstHost.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace {

// Gives the plug-in idle calls until `done` holds or a generous deadline passes (the editor's refresh
// pass runs at most every 20 ms of the plug-in's own clock, so some real time must go by).
bool idleUntil(vsthost::Plugin& plugin, HostScreen& screen, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        screen.sync();
        plugin.dispatch(effEditIdle);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

void idleFor(vsthost::Plugin& plugin, HostScreen& screen, int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    idleUntil(plugin, screen, [&] { return std::chrono::steady_clock::now() >= end; });
}

// Pixels of the window that differ from the image (RGB compared).
int differingPixels(HostScreen& screen, Window window, const kit::PixelBuffer& image) {
    if (image.isEmpty()) return kPanelWidth * kPanelHeight;
    XImage* shot = XGetImage(screen.display, window, 0, 0, kPanelWidth, kPanelHeight, AllPlanes, ZPixmap);
    if (shot == nullptr) return kPanelWidth * kPanelHeight;
    int differing = 0;
    for (int y = 0; y < kPanelHeight; ++y)
        for (int x = 0; x < kPanelWidth; ++x) {
            const uint32_t want = image.view().pixel(x, y) & kit::kPixelRgbMask;
            if ((XGetPixel(shot, x, y) & 0xFFFFFF) != want) ++differing;
        }
    XDestroyImage(shot);
    return differing;
}

// The off-screen render of the plug-in's current parameter values.
kit::PixelBuffer renderOf(vsthost::Plugin& plugin) {
    snapshot::PanelState state;
    for (int32_t i = 0; i < plugin.effect()->numParams; ++i)
        state.parameters.push_back({i, plugin.getParameter(i)});
    std::string error;
    kit::PixelBuffer image = snapshot::renderPanel(state, error);
    EXPECT_FALSE(image.isEmpty()) << error;
    return image;
}

ERect* editorRect(vsthost::Plugin& plugin) {
    ERect* rect = nullptr;
    plugin.dispatch(effEditGetRect, 0, 0, &rect);
    return rect;
}

class EditorInHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X server: DISPLAY is not set";
        screen = std::make_unique<HostScreen>();
        ASSERT_NE(screen->display, nullptr) << "cannot reach the X server of DISPLAY";
    }
    std::unique_ptr<vsthost::Plugin> load() {
        std::string error;
        auto plugin = vsthost::Plugin::load(TZM_PLUGIN_PATH, error);
        EXPECT_NE(plugin, nullptr) << error;
        if (plugin) {
            plugin->setSampleRate(48000);
            plugin->setBlockSize(256);
        }
        return plugin;
    }
    bool openIn(vsthost::Plugin& plugin, Window parent) {
        return plugin.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(parent))) ==
               1;
    }
    // Clicks at a point of the editor whose parent lies at (originX, originY) of the screen.
    void click(int x, int y) {
        screen->moveTo(originX + x, originY + y);
        screen->button(1, true);
        screen->button(1, false);
        screen->sync();
    }
    // The host events since `from` of one parameter, as "b" (begin edit), "a<value>" and "e" (end edit).
    static std::vector<std::string> editsOf(const vsthost::Plugin& plugin, size_t from, int32_t index) {
        std::vector<std::string> seen;
        for (size_t i = from; i < plugin.events.size(); ++i) {
            const vsthost::HostEvent& e = plugin.events[i];
            if (e.index != index) continue;
            if (e.opcode == audioMasterBeginEdit) seen.push_back("b");
            if (e.opcode == audioMasterEndEdit) seen.push_back("e");
            if (e.opcode == audioMasterAutomate) seen.push_back("a" + std::to_string(e.opt));
        }
        return seen;
    }

    std::unique_ptr<HostScreen> screen;
    const int originX = 40;
    const int originY = 30;
};

TEST_F(EditorInHostTest, ClicksAndADragReachTheHostAndTheWindowShowsTheState) {
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->effect()->flags, 0x1239);
    ERect* before = editorRect(*plugin);
    ASSERT_NE(before, nullptr) << "some hosts ask for the rectangle before they open the editor";
    EXPECT_EQ((std::vector<int>{before->top, before->left, before->bottom, before->right}),
              (std::vector<int>{0, 0, 120, 588}));

    const Window parent = screen->makeParent(originX, originY);
    ASSERT_TRUE(openIn(*plugin, parent));
    ERect* open = editorRect(*plugin);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->right, 588);
    EXPECT_EQ(open->bottom, 120);
    std::vector<Window> children = screen->children(parent);
    ASSERT_EQ(children.size(), 1u) << "the editor's own child window";
    const Window editorWindow = children[0];
    idleFor(*plugin, *screen, 100);

    size_t mark = plugin->events.size();
    click(456, 50); // B
    ASSERT_TRUE(idleUntil(*plugin, *screen, [&] { return plugin->getParameter(0) == 1.0f; }));
    EXPECT_EQ(editsOf(*plugin, mark, 0), (std::vector<std::string>{"b", "a1.000000", "e"}));

    mark = plugin->events.size();
    click(418, 86); // M: "Left/Right" becomes "Mid"
    ASSERT_TRUE(idleUntil(*plugin, *screen, [&] { return plugin->getParameter(1) > 0.3f; }));
    EXPECT_EQ(editsOf(*plugin, mark, 1), (std::vector<std::string>{"b", "a0.333333", "e"}));

    // A linear drag up the knob: 50 pixels of the 200 that cover the range.
    plugin->dispatch(effSetEditKnobMode, 0, 2);
    mark = plugin->events.size();
    screen->moveTo(originX + 147, originY + 80);
    screen->button(1, true);
    screen->sync();
    idleFor(*plugin, *screen, 30);
    for (int step = 1; step <= 5; ++step) {
        screen->moveTo(originX + 147, originY + 80 - 10 * step);
        screen->sync();
        idleFor(*plugin, *screen, 10);
    }
    screen->button(1, false);
    screen->sync();
    ASSERT_TRUE(idleUntil(*plugin, *screen, [&] {
        const std::vector<std::string> edits = editsOf(*plugin, mark, 3);
        return !edits.empty() && edits.back() == "e";
    }));
    const std::vector<std::string> knob = editsOf(*plugin, mark, 3);
    ASSERT_GE(knob.size(), 3u);
    EXPECT_EQ(knob.front(), "b");
    EXPECT_EQ(knob[knob.size() - 2], "a0.250000") << "the last automation is the value where the drag ended";
    EXPECT_NEAR(plugin->getParameter(3), 0.25f, 1e-6);

    // After the held controls' 500 ms the window shows exactly what the panel draws for this state.
    idleFor(*plugin, *screen, 700);
    const kit::PixelBuffer expected = renderOf(*plugin);
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(differingPixels(*screen, editorWindow, expected), 0);

    plugin->dispatch(effEditClose);
    screen->sync();
    EXPECT_TRUE(screen->children(parent).empty()) << "close destroys the editor's window";
    ERect* after = editorRect(*plugin);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->right, 588);
    EXPECT_EQ(after->bottom, 120);
}

TEST_F(EditorInHostTest, BadParentWindowMakesOpenFailAndTheHostLives) {
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t{0x7ffffff0})), 0);
    plugin->dispatch(effEditIdle);
    const Window parent = screen->makeParent(originX, originY);
    EXPECT_TRUE(openIn(*plugin, parent)) << "a later open in a good window works";
    plugin->dispatch(effEditClose);
}

TEST_F(EditorInHostTest, EachOpenEditorHasItsOwnTimerTick) {
    auto first = load();
    auto second = load();
    ASSERT_TRUE(first && second);
    const Window firstParent = screen->makeParent(originX, originY);
    const Window secondParent = screen->makeParent(originX, originY + 200);
    ASSERT_TRUE(openIn(*first, firstParent));
    ASSERT_TRUE(openIn(*second, secondParent));
    idleFor(*first, *screen, 50);
    idleFor(*second, *screen, 50);
    const Window secondWindow = screen->children(secondParent).at(0);
    const Window firstWindow = screen->children(firstParent).at(0);

    // The host automates the second instance but gives idle calls only to the first: the second
    // editor still follows, driven by its own 40 ms timer serviced from the first one's idle.
    second->setParameter(5, 1.0f); // Filter: female, the button lights
    second->setParameter(3, 0.5f);
    const kit::PixelBuffer secondState = renderOf(*second);
    const kit::PixelBuffer firstState = renderOf(*first);
    ASSERT_TRUE(!secondState.isEmpty() && !firstState.isEmpty());
    EXPECT_TRUE(
        idleUntil(*first, *screen, [&] { return differingPixels(*screen, secondWindow, secondState) == 0; }));
    EXPECT_EQ(differingPixels(*screen, firstWindow, firstState), 0)
        << "the first editor shows its own instance";
    first->dispatch(effEditClose);
    second->dispatch(effEditClose);
}

TEST_F(EditorInHostTest, TwoHundredOpensAndClosesWhileAudioRuns) {
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    plugin->resume();
    std::atomic<bool> running{true};
    AEffect* effect = plugin->effect();
    std::thread audio([&] {
        std::vector<float> in(256 * 2, 0.1f), out(256 * 2);
        float* inputs[2] = {in.data(), in.data() + 256};
        float* outputs[2] = {out.data(), out.data() + 256};
        while (running.load())
            effect->processReplacing(effect, inputs, outputs, 256);
    });
    const Window parent = screen->makeParent(originX, originY);
    int opened = 0;
    for (int round = 0; round < 200; ++round) {
        if (openIn(*plugin, parent)) ++opened;
        plugin->dispatch(effEditIdle);
        plugin->dispatch(effEditIdle);
        plugin->dispatch(effEditClose);
    }
    running = false;
    audio.join();
    EXPECT_EQ(opened, 200);
    screen->sync();
    EXPECT_TRUE(screen->children(parent).empty());
}

TEST_F(EditorInHostTest, DeletingThePluginWithItsEditorOpenLeavesNoTickBehind) {
    // A second instance keeps the module loaded and its idle services every timer of the module.
    auto keeper = load();
    auto doomed = load();
    ASSERT_TRUE(keeper && doomed);
    const Window keeperParent = screen->makeParent(originX, originY);
    const Window doomedParent = screen->makeParent(originX, originY + 200);
    ASSERT_TRUE(openIn(*keeper, keeperParent));
    ASSERT_TRUE(openIn(*doomed, doomedParent));
    idleFor(*doomed, *screen, 100);
    doomed.reset(); // effClose with the editor open
    screen->sync();
    EXPECT_TRUE(screen->children(doomedParent).empty()) << "the editor's window went with the plug-in";
    idleFor(*keeper, *screen, 200); // a tick for the deleted editor would fault here (AddressSanitizer)
    keeper->dispatch(effEditClose);
}

int hostErrors = 0;
int countHostError(Display*, XErrorEvent*) {
    ++hostErrors;
    return 0;
}

// Some hosts destroy the editor's window before they send effEditClose, and idle calls may come in
// between. The editor's X errors must not reach the host's handler (a toolkit's handler ends the
// host); redraws of a new value and the close then pass quietly.
TEST_F(EditorInHostTest, HostDestroyingItsWindowBeforeCloseRaisesNoErrorInTheHost) {
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    const Window parent =
        XCreateWindow(screen->display, DefaultRootWindow(screen->display), originX, originY, kPanelWidth,
                      kPanelHeight, 0, CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect, &a);
    XMapRaised(screen->display, parent);
    screen->sync();
    ASSERT_TRUE(openIn(*plugin, parent));
    idleFor(*plugin, *screen, 60);
    XErrorHandler before = XSetErrorHandler(countHostError);
    hostErrors = 0;
    XDestroyWindow(screen->display, parent);
    screen->sync();
    plugin->setParameter(3, 0.8f); // something to draw
    plugin->setParameter(5, 1.0f);
    idleFor(*plugin, *screen, 150);
    plugin->dispatch(effEditClose);
    screen->sync();
    EXPECT_EQ(XSetErrorHandler(before), countHostError) << "the host's handler stays in place";
    EXPECT_EQ(hostErrors, 0);
}

} // namespace
