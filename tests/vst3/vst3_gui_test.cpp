// The VST 3 panel in a real X server, through the controller's IPlugView in our test host: a probe
// view costs nothing, the window exists at attached and is driven by the host's IRunLoop (the 40 ms
// timer and the X connection's descriptor, asked of the IPlugFrame as hosts answer it there), removed
// unregisters everything, the view never outlives its controller, and real (XTest) clicks on B and a
// knob drag reach the host as beginEdit / performEdit / endEdit. Skipped without $DISPLAY.
#include <gtest/gtest.h> // before Xlib, whose macros clash with gtest's names

#include "Vst3Fixture.h"

#include "HostScreen.h" // after the declarations: Xlib's macros clash with their names

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

using namespace vst3;

namespace {

constexpr int kParentX = 60, kParentY = 80;

// The host's frame and run loop, as Ardour offers them: one object, IRunLoop answered by the frame,
// no reference counting; interval 0 refused; one handler per descriptor.
class HostFrame final : public IPlugFrame, public IRunLoop {
public:
    tresult queryInterface(const char* iid, void** obj) override {
        if (sameUid(iid, iid::FUnknown) || sameUid(iid, iid::IPlugFrame)) {
            *obj = static_cast<IPlugFrame*>(this);
            return kResultOk;
        }
        if (sameUid(iid, iid::IRunLoop) && offerRunLoop) {
            *obj = static_cast<IRunLoop*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    tresult resizeView(IPlugView*, ViewRect*) override { return kResultOk; }
    tresult registerEventHandler(IEventHandler* handler, int fd) override {
        if (!handler || fds.count(fd)) return kInvalidArgument;
        fds[fd] = handler;
        return kResultOk;
    }
    tresult unregisterEventHandler(IEventHandler* handler) override {
        for (auto i = fds.begin(); i != fds.end();)
            i = i->second == handler ? fds.erase(i) : std::next(i);
        return kResultOk;
    }
    tresult registerTimer(ITimerHandler* handler, uint64_t ms) override {
        if (!handler || ms == 0) return kInvalidArgument;
        timers.push_back({handler, ms});
        return kResultOk;
    }
    tresult unregisterTimer(ITimerHandler* handler) override {
        timers.erase(std::remove_if(timers.begin(), timers.end(),
                                    [&](const Timer& t) { return t.handler == handler; }),
                     timers.end());
        return kResultOk;
    }
    // Runs the timers and descriptors for a while, as the host's event loop does.
    void pump(int milliseconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            for (auto [fd, handler] : std::map<int, IEventHandler*>(fds)) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 0) > 0 && fds.count(fd)) handler->onFDIsSet(fd);
            }
            const auto now = std::chrono::steady_clock::now();
            for (size_t i = 0; i < timers.size(); ++i)
                if (now >= timers[i].next) {
                    timers[i].next = now + std::chrono::milliseconds(timers[i].ms);
                    timers[i].handler->onTimer();
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    bool pumpUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            pump(10);
            if (done()) return true;
        }
        return false;
    }
    struct Timer {
        ITimerHandler* handler;
        uint64_t ms;
        std::chrono::steady_clock::time_point next{};
    };
    std::vector<Timer> timers;
    std::map<int, IEventHandler*> fds;
    bool offerRunLoop = true;
};

class Vst3GuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no X server: DISPLAY is not set";
        // One connection for the whole program: an X server without clients resets, and a test
        // connecting while it does would find none.
        if (!screen) screen = new HostScreen();
        ASSERT_NE(screen->display, nullptr);
        module = loadVst3Module();
        ASSERT_TRUE(module);
        instance = makeVst3Instance(*module);
        ASSERT_TRUE(instance);
    }
    void TearDown() override {
        instance.reset();
        if (parent) screen->destroy(parent);
    }
    IPlugView* attachedView() {
        IPlugView* view = instance->controller->createView(kEditorViewType);
        EXPECT_NE(view, nullptr);
        if (!view) return nullptr;
        view->setFrame(&frame);
        parent = screen->makeParent(kParentX, kParentY);
        EXPECT_EQ(view->attached(reinterpret_cast<void*>(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
        return view;
    }
    std::vector<vst3host::HandlerCall> callsOf(ParamID id) {
        std::vector<vst3host::HandlerCall> list;
        for (const auto& c : instance->handler.calls)
            if (c.id == id && c.kind != vst3host::HandlerCall::Restart) list.push_back(c);
        return list;
    }
    static inline HostScreen* screen = nullptr;
    std::unique_ptr<vst3host::Module> module;
    std::unique_ptr<vst3host::Instance> instance;
    HostFrame frame;
    Window parent = 0;
};

TEST_F(Vst3GuiTest, AProbeViewCostsNothing) {
    for (int i = 0; i < 50; ++i) {
        IPlugView* view = instance->controller->createView(kEditorViewType);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
        EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultFalse);
        EXPECT_EQ(view->isPlatformTypeSupported("WaylandSurfaceID"), kResultFalse);
        EXPECT_EQ(view->release(), 0u);
    }
    EXPECT_EQ(instance->controller->createView("another view"), nullptr);
    EXPECT_TRUE(frame.timers.empty());
}

TEST_F(Vst3GuiTest, AttachedAndDrivenByTheHostsRunLoop) {
    IPlugView* view = instance->controller->createView(nullptr); // hosts may pass no name
    ASSERT_NE(view, nullptr);
    ViewRect r{};
    ASSERT_EQ(view->getSize(&r), kResultOk);
    EXPECT_EQ(r.right - r.left, kPanelWidth);
    EXPECT_EQ(r.bottom - r.top, kPanelHeight);
    EXPECT_EQ(view->canResize(), kResultFalse);
    ViewRect bigger{0, 0, 800, 600};
    EXPECT_EQ(view->checkSizeConstraint(&bigger), kResultTrue);
    EXPECT_EQ(bigger.right, kPanelWidth);
    EXPECT_EQ(bigger.bottom, kPanelHeight);
    ASSERT_EQ(view->setFrame(&frame), kResultOk);
    parent = screen->makeParent(kParentX, kParentY);
    EXPECT_NE(view->attached(reinterpret_cast<void*>(parent), kPlatformTypeHWND), kResultOk);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
    const auto children = screen->children(parent);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_TRUE(screen->mappedOfPanelSize(children[0]));
    ASSERT_EQ(frame.timers.size(), 1u);
    EXPECT_EQ(frame.timers[0].ms, 40u);
    EXPECT_EQ(frame.fds.size(), 1u);
    frame.pump(150);
    EXPECT_EQ(view->onSize(&r), kResultOk);
    EXPECT_EQ(view->onFocus(1), kResultOk);
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_TRUE(frame.timers.empty());
    EXPECT_TRUE(frame.fds.empty());
    EXPECT_TRUE(screen->children(parent).empty());
    // Ardour's order again on the same view, then the host lets it go.
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
    frame.pump(50);
    EXPECT_EQ(view->removed(), kResultOk);
    view->setFrame(nullptr);
    EXPECT_EQ(view->release(), 0u);
    EXPECT_TRUE(frame.timers.empty());
}

// Real clicks: B on the Setting pair, then a drag of the knob, as the host's edits.
TEST_F(Vst3GuiTest, ClickOnBAndKnobDragArriveAsEdits) {
    // Linear drags, as Ardour asks for them.
    void* obj = nullptr;
    ASSERT_EQ(instance->controller->queryInterface(reinterpret_cast<const char*>(iid::IEditController2.bytes),
                                                   &obj),
              kResultOk);
    auto* controller2 = static_cast<IEditController2*>(obj);
    EXPECT_EQ(controller2->setKnobMode(7), kResultFalse);
    EXPECT_EQ(controller2->setKnobMode(2), kResultTrue);
    controller2->release();
    IPlugView* view = attachedView();
    ASSERT_NE(view, nullptr);
    frame.pump(150);
    instance->handler.calls.clear();
    screen->moveTo(parent, 455, 50);
    screen->button(1, true);
    frame.pump(300);
    screen->button(1, false);
    ASSERT_TRUE(frame.pumpUntil([&] { return instance->controller->getParamNormalized(kIdSetting) == 1.0; }));
    frame.pump(100);
    const auto setting = callsOf(kIdSetting);
    ASSERT_EQ(setting.size(), 3u);
    EXPECT_EQ(setting[0].kind, vst3host::HandlerCall::Begin);
    EXPECT_EQ(setting[1].kind, vst3host::HandlerCall::Perform);
    EXPECT_EQ(setting[1].value, 1.0);
    EXPECT_EQ(setting[2].kind, vst3host::HandlerCall::End);
    // The host does not process: what it would save holds the click already.
    std::vector<uint8_t> saved;
    ASSERT_TRUE(instance->saveState(saved));
    EXPECT_EQ(saved[23], 1) << "setting B is current";

    instance->handler.calls.clear();
    screen->moveTo(parent, 147, 80);
    screen->button(1, true);
    frame.pump(300);
    for (int y = 78; y >= 30; y -= 6) {
        screen->moveTo(parent, 147, y);
        frame.pump(40);
    }
    frame.pump(200);
    screen->button(1, false);
    frame.pump(400);
    const auto drag = callsOf(kIdReduction);
    ASSERT_GE(drag.size(), 3u);
    EXPECT_EQ(drag.front().kind, vst3host::HandlerCall::Begin);
    EXPECT_EQ(drag.back().kind, vst3host::HandlerCall::End);
    double last = 0;
    for (size_t i = 1; i + 1 < drag.size(); ++i) {
        EXPECT_EQ(drag[i].kind, vst3host::HandlerCall::Perform);
        EXPECT_GE(drag[i].value, last);
        last = drag[i].value;
    }
    EXPECT_DOUBLE_EQ(last, 0.25); // 50 of the 200 pixels that cover the knob's range
    EXPECT_EQ(instance->controller->getParamNormalized(kIdReduction), last);
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(view->release(), 0u);
}

// The controller goes first: the panel closes with it, and the view left to the host answers safely.
TEST_F(Vst3GuiTest, TheViewNeverOutlivesItsController) {
    IPlugView* view = attachedView();
    ASSERT_NE(view, nullptr);
    frame.pump(100);
    ASSERT_FALSE(frame.timers.empty());
    instance.reset(); // terminates and releases the controller
    EXPECT_TRUE(frame.timers.empty());
    EXPECT_TRUE(frame.fds.empty());
    EXPECT_TRUE(screen->children(parent).empty());
    ViewRect r{};
    EXPECT_NE(view->getSize(&r), kResultOk);
    EXPECT_NE(view->attached(reinterpret_cast<void*>(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(view->release(), 0u);
}

// A host without a run loop: the panel opens, nothing is registered, nothing breaks.
TEST_F(Vst3GuiTest, AHostWithoutRunLoop) {
    frame.offerRunLoop = false;
    IPlugView* view = attachedView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(screen->children(parent).size(), 1u);
    EXPECT_TRUE(frame.timers.empty());
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(view->release(), 0u);
}

} // namespace
