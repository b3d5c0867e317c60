// The editor bridge between the host's editor requests and a ZTEditor: rectangle, open and close
// with the 40 ms idle timer per wrapper, keys, knob mode, and no tick after the plug-in is gone.
#include "os.h"
#include "ProbeEffect.h"
#include "VSTAdapter.h"
#include "VSTAdapterEditor.h"
#include "ZTEditor.h"

#include <gtest/gtest.h>

namespace {

uint32_t fakeNow = 1000;
uint32_t fakeTicks() {
    return fakeNow;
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
    void idle() override { ++idles; }
    bool setKnobMode(int32_t mode) override { return mode != 0 && ZTEditor::setKnobMode(mode); }
    bool onKeyDown(const CKeyCode& key) override {
        lastKey = key;
        return key.character == 'a';
    }
    bool onKeyUp(const CKeyCode& key) override {
        lastKey = key;
        return false;
    }
    int opens = 0, closes = 0, idles = 0;
    bool refuseOpen = false;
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

class EditorBridgeTest : public ::testing::Test {
protected:
    void SetUp() override { os::setTickSource(&fakeTicks); }
    void TearDown() override { os::setTickSource(nullptr); }
    static void advance(uint32_t ms) {
        fakeNow += ms;
        os::serviceTimers();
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
