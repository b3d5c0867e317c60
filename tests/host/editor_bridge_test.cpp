// The editor bridge between the host's editor requests and a ZTEditor: rectangle, open and close
// with the 40 ms idle timer per wrapper, keys, knob mode, and no tick after the plug-in is gone; and
// the idle timers underneath on several threads: each fires on the thread that started it, a stop
// from another thread waits for a tick in progress, a stop inside its own tick returns at once.
#include "os.h"
#include "ProbeEffect.h"
#include "VSTAdapter.h"
#include "VSTAdapterEditor.h"
#include "ZTEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

std::atomic<uint32_t> fakeNow{1000};
uint32_t fakeTicks() {
    return fakeNow.load();
}

// Waits until the condition holds (60 s at most, on a machine however busy).
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Counts what the bridge asks of it; opening succeeds unless refused.
class CountingEditor : public ZTEditor {
public:
    explicit CountingEditor(ZTEffect* owner) : ZTEditor(owner) { setRect(0, 0, 588, 120); }
    bool open(void* parent) override {
        ++opens;
        if (refuseOpen) return false;
        return ZTEditor::open(parent);
    }
    void close() override {
        ++closes;
        ZTEditor::close();
    }
    ~CountingEditor() override {
        if (destroyed) *destroyed = true;
    }
    void idle() override {
        ++idles;
        if (onIdle) onIdle();
    }
    bool setKnobMode(int32_t mode) override { return mode != 0 && ZTEditor::setKnobMode(mode); }
    bool onKeyDown(const CKeyCode& key) override {
        lastKey = key;
        return key.character == 'a';
    }
    bool onKeyUp(const CKeyCode& key) override {
        lastKey = key;
        return false;
    }
    int opens = 0, closes = 0;
    std::atomic<int> idles{0};
    bool refuseOpen = false;
    std::function<void()> onIdle;           // runs inside every idle
    std::atomic<bool>* destroyed = nullptr; // set by the destructor
    CKeyCode lastKey;
};

class EditorEffect : public ProbeEffect {
public:
    EditorEffect() : ProbeEffect(Options{}) {}
    ZTEditor* createEditor() override { return created = new CountingEditor(this); }
    CountingEditor* created = nullptr;
};

VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

struct Instance {
    Instance() : effect(new EditorEffect()), adapter(new VSTAdapter(&quietHost, effect)) {}
    ~Instance() {
        if (adapter) close();
    }
    void close() {
        adapter->dispatcher(effClose, 0, 0, nullptr, 0.0f);
        adapter = nullptr;
    }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f) {
        return adapter->dispatcher(opcode, index, value, ptr, opt);
    }
    CountingEditor& editor() { return *effect->created; }
    VSTAdapterEditor& wrapper() { return *static_cast<VSTAdapterEditor*>(adapter->getEditor()); }
    EditorEffect* effect;
    VSTAdapter* adapter;
};

// The tests that drive the timers by hand (a test clock and serviceTimers) need the idle-pumped timers
// of Linux. On Windows the thread's message loop fires the timers; tests/windows has their tests.
#ifdef _WIN32
#define REQUIRE_IDLE_PUMPED_TIMERS()                                                                         \
    GTEST_SKIP() << "Windows timers fire from the message loop (tests/windows)"
#else
#define REQUIRE_IDLE_PUMPED_TIMERS() (void)0
#endif

class EditorBridgeTest : public ::testing::Test {
protected:
    void SetUp() override { os::setTickSource(&fakeTicks); }
    void TearDown() override { os::setTickSource(nullptr); }
    // Linux: the test clock moves on and the due timers fire. Windows: the thread's message loop
    // runs for that long (its timers follow the system's clock).
    static void advance(uint32_t ms) {
        fakeNow += ms;
        os::serviceTimers();
#ifdef _WIN32
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < ms) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        }
#endif
    }
    // A timer procedure for the tests of the timers themselves: runs the test's hook.
    static inline std::function<void(uintptr_t)> procedureHook;
    static void procedure(uintptr_t id) {
        if (procedureHook) procedureHook(id);
    }
};

} // namespace

TEST_F(EditorBridgeTest, EditorFlagAndRectangle) {
    Instance plugin;
    EXPECT_EQ(plugin.adapter->getAeffect()->flags & effFlagsHasEditor, effFlagsHasEditor);
    ERect* rect = nullptr;
    ASSERT_EQ(plugin.dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right, 588);
    EXPECT_EQ(rect->bottom, 120);
    // The editor resizes itself: the next request copies the new rectangle.
    plugin.editor().setRect(0, 0, 300, 200);
    ERect* again = nullptr;
    ASSERT_EQ(plugin.dispatch(effEditGetRect, 0, 0, &again), 1);
    EXPECT_EQ(again, rect);
    EXPECT_EQ(again->right, 300);
    EXPECT_EQ(again->bottom, 200);
    EXPECT_EQ(plugin.dispatch(effEditGetRect, 0, 0, nullptr), 0);
}

TEST_F(EditorBridgeTest, EachOpenEditorHasItsOwnTimer) {
    REQUIRE_IDLE_PUMPED_TIMERS();
    Instance first, second;
    int parent = 0;
    ASSERT_EQ(first.dispatch(effEditOpen, 0, 0, &parent), 1);
    ASSERT_EQ(second.dispatch(effEditOpen, 0, 0, &parent), 1);
    const uintptr_t firstId = first.wrapper().getTimerId();
    const uintptr_t secondId = second.wrapper().getTimerId();
    EXPECT_NE(firstId, 0u);
    EXPECT_NE(secondId, 0u);
    EXPECT_NE(firstId, secondId);
    // A second open starts no second timer.
    ASSERT_EQ(first.dispatch(effEditOpen, 0, 0, &parent), 1);
    EXPECT_EQ(first.wrapper().getTimerId(), firstId);

    advance(39);
    EXPECT_EQ(first.editor().idles, 0);
    advance(1);
    EXPECT_EQ(first.editor().idles, 1);
    EXPECT_EQ(second.editor().idles, 1);

    first.dispatch(effEditClose);
    EXPECT_EQ(first.wrapper().getTimerId(), 0u);
    EXPECT_EQ(VSTAdapterEditor::findByTimer(firstId), nullptr);
    advance(40);
    EXPECT_EQ(first.editor().idles, 1);
    EXPECT_EQ(second.editor().idles, 2);
    // The host's own idle requests reach the editor as well.
    second.dispatch(effEditIdle);
    EXPECT_EQ(second.editor().idles, 3);
}

#ifdef _WIN32
// The same on Windows, where the message loop fires the timers about every 40 ms of the system's
// clock: counts in ranges, the order exact.
TEST_F(EditorBridgeTest, EachOpenEditorHasItsOwnTimerFromTheMessageLoop) {
    Instance first, second;
    int parent = 0;
    ASSERT_EQ(first.dispatch(effEditOpen, 0, 0, &parent), 1);
    ASSERT_EQ(second.dispatch(effEditOpen, 0, 0, &parent), 1);
    const uintptr_t firstId = first.wrapper().getTimerId();
    EXPECT_NE(firstId, 0u);
    EXPECT_NE(second.wrapper().getTimerId(), 0u);
    EXPECT_NE(firstId, second.wrapper().getTimerId());
    ASSERT_EQ(first.dispatch(effEditOpen, 0, 0, &parent), 1);
    EXPECT_EQ(first.wrapper().getTimerId(), firstId) << "a second open starts no second timer";

    advance(400);
    EXPECT_GE(first.editor().idles, 3);
    EXPECT_LE(first.editor().idles, 12) << "one timer per editor, not two";
    EXPECT_GE(second.editor().idles, 3);
    EXPECT_LE(second.editor().idles, 12);

    first.dispatch(effEditClose);
    EXPECT_EQ(VSTAdapterEditor::findByTimer(firstId), nullptr);
    const int firstAtClose = first.editor().idles, secondAtClose = second.editor().idles;
    advance(200);
    EXPECT_EQ(first.editor().idles, firstAtClose) << "no tick after the close";
    EXPECT_GT(second.editor().idles, secondAtClose);
}
#endif

TEST_F(EditorBridgeTest, CloseWithoutOpenTouchesNothing) {
    Instance plugin;
    plugin.dispatch(effEditClose);
    EXPECT_EQ(plugin.editor().closes, 0);
    EXPECT_EQ(plugin.wrapper().getTimerId(), 0u);
}

TEST_F(EditorBridgeTest, RefusedOpenStartsNoTimer) {
    Instance plugin;
    plugin.editor().refuseOpen = true;
    int parent = 0;
    EXPECT_EQ(plugin.dispatch(effEditOpen, 0, 0, &parent), 0);
    EXPECT_EQ(plugin.wrapper().getTimerId(), 0u);
    EXPECT_FALSE(plugin.wrapper().isOpen());
}

TEST_F(EditorBridgeTest, OpenWithoutAParentWindowIsRefused) {
    // No window to embed into: the editor is not asked to open, no timer runs, and a later open in
    // a window still works.
    Instance plugin;
    EXPECT_EQ(plugin.dispatch(effEditOpen, 0, 0, nullptr), 0);
    EXPECT_EQ(plugin.dispatch(effEditOpen, 0, 0, nullptr), 0);
    EXPECT_EQ(plugin.editor().opens, 0);
    EXPECT_EQ(plugin.wrapper().getTimerId(), 0u);
    EXPECT_FALSE(plugin.wrapper().isOpen());
    int parent = 0;
    EXPECT_EQ(plugin.dispatch(effEditOpen, 0, 0, &parent), 1);
    EXPECT_NE(plugin.wrapper().getTimerId(), 0u);
}

TEST_F(EditorBridgeTest, KeysAndKnobMode) {
    Instance plugin;
    EXPECT_EQ(plugin.dispatch(effEditKeyDown, 'a', VKEY_RETURN, nullptr, 1.0f), 1);
    EXPECT_EQ(plugin.editor().lastKey.character, 'a');
    EXPECT_EQ(plugin.editor().lastKey.virt, kVKeyReturn);
    EXPECT_EQ(plugin.editor().lastKey.modifier, kKeyShift);
    EXPECT_EQ(plugin.dispatch(effEditKeyUp, 'b', VKEY_TAB, nullptr, 1.5f), 0);
    EXPECT_EQ(plugin.editor().lastKey.character, 'b');
    EXPECT_EQ(plugin.editor().lastKey.modifier, 0); // not a whole number: no modifier
    EXPECT_EQ(plugin.dispatch(effEditKeyDown, 'a', 0, nullptr, 1e30f), 1);
    EXPECT_EQ(plugin.editor().lastKey.modifier, 0);
    EXPECT_EQ(plugin.dispatch(effSetEditKnobMode, 0, 0), 0);
    EXPECT_EQ(plugin.dispatch(effSetEditKnobMode, 0, 2), 1);
}

TEST_F(EditorBridgeTest, ClosingThePluginWithItsEditorOpenStopsTheTimer) {
    auto plugin = std::make_unique<Instance>();
    int parent = 0;
    ASSERT_EQ(plugin->dispatch(effEditOpen, 0, 0, &parent), 1);
    const uintptr_t id = plugin->wrapper().getTimerId();
    ASSERT_NE(VSTAdapterEditor::findByTimer(id), nullptr);
    plugin->close();
    EXPECT_EQ(VSTAdapterEditor::findByTimer(id), nullptr);
    advance(200); // a tick now would reach freed memory (AddressSanitizer would say so)
    plugin.reset();
}

TEST_F(EditorBridgeTest, TimersFireOnlyOnTheThreadThatStartedThem) {
    REQUIRE_IDLE_PUMPED_TIMERS();
    std::atomic<int> firedHere{0}, firedThere{0};
    const std::thread::id main = std::this_thread::get_id();
    procedureHook = [&](uintptr_t) { (std::this_thread::get_id() == main ? firedHere : firedThere)++; };
    std::atomic<uintptr_t> id{0};
    std::atomic<bool> serviceNow{false}, done{false};
    std::thread owner([&] {
        id = os::startTimer(40, &procedure);
        while (!serviceNow.load())
            std::this_thread::yield();
        os::serviceTimers();
        done = true;
    });
    ASSERT_TRUE(eventually([&] { return id.load() != 0; }));
    fakeNow += 40;
    EXPECT_EQ(os::serviceTimers(), 0) << "the main thread fires no timer of another thread";
    serviceNow = true;
    owner.join();
    EXPECT_EQ(firedHere.load(), 0);
    EXPECT_EQ(firedThere.load(), 1);
    os::stopTimer(id); // from another thread than the owner, no procedure running: at once
    procedureHook = nullptr;
}

TEST_F(EditorBridgeTest, StopFromAnotherThreadWaitsForTheProcedureRunningNow) {
    REQUIRE_IDLE_PUMPED_TIMERS();
    std::atomic<bool> inside{false}, release{false}, returned{false};
    procedureHook = [&](uintptr_t) {
        inside = true;
        while (!release.load())
            std::this_thread::yield();
        returned = true;
    };
    std::atomic<uintptr_t> id{0};
    std::thread owner([&] {
        id = os::startTimer(40, &procedure);
        fakeNow += 40;
        os::serviceTimers(); // the procedure blocks until released
    });
    ASSERT_TRUE(eventually([&] { return inside.load(); }));
    std::atomic<bool> stopped{false}, returnedFirst{false};
    std::thread stopper([&] {
        os::stopTimer(id);
        returnedFirst = returned.load();
        stopped = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(stopped.load()) << "the stop returned while the procedure still ran";
    release = true;
    stopper.join();
    owner.join();
    EXPECT_TRUE(returnedFirst.load()) << "the procedure had returned when the stop did";
    procedureHook = nullptr;
}

TEST_F(EditorBridgeTest, StopInsideItsOwnProcedureReturnsAtOnceAndTheTimerFiresNoMore) {
    REQUIRE_IDLE_PUMPED_TIMERS();
    int fired = 0;
    procedureHook = [&](uintptr_t id) {
        ++fired;
        os::stopTimer(id); // would wait for itself forever if it waited here
    };
    os::startTimer(40, &procedure);
    advance(40);
    advance(40);
    EXPECT_EQ(fired, 1);
    procedureHook = nullptr;
}

// A host deletes the plug-in on one thread while the editor's GUI thread runs its tick: the delete
// waits for the tick, and the tick never sees a deleted editor.
TEST_F(EditorBridgeTest, DeletingThePluginOnAnotherThreadWaitsForTheTickInProgress) {
    REQUIRE_IDLE_PUMPED_TIMERS();
    auto plugin = std::make_unique<Instance>();
    std::atomic<bool> destroyed{false}, inTick{false}, release{false}, editorWholeAfterTick{false};
    plugin->editor().destroyed = &destroyed;
    plugin->editor().onIdle = [&] {
        inTick = true;
        while (!release.load())
            std::this_thread::yield();
        editorWholeAfterTick = !destroyed.load();
    };
    std::thread gui([&] {
        int parent = 0;
        plugin->dispatch(effEditOpen, 0, 0, &parent); // the timer belongs to this thread
        fakeNow += VSTAdapterEditor::kIdlePeriodMs;
        os::serviceTimers(); // the tick blocks in the editor's idle until released
    });
    ASSERT_TRUE(eventually([&] { return inTick.load(); }));
    std::atomic<bool> deleted{false};
    std::thread host([&] {
        plugin.reset(); // effClose with the editor open, while its tick runs
        deleted = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(deleted.load()) << "the plug-in went while its editor's tick was still running";
    release = true;
    host.join();
    gui.join();
    EXPECT_TRUE(editorWholeAfterTick.load());
    EXPECT_TRUE(destroyed.load());
}
