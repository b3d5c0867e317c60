// Undo history and setting operations: undo/redo through the swap slots, dropping undone steps,
// the 32-step limit, time-based coalescing driven by an injected clock, and select, copy, paste
// and reset of settings with shared parameters left alone.
#include "TestEffect.h"

#include "os.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Drives an effect of six parameters in two settings and compares its state before and after
// history and setting operations. In the fixture tests, edit() moves fakeNow and brackets one
// change with beginEdit and endEdit, while snapshot() flattens the state into one comparable
// vector. fakeNow outlives a single test, so SetUp gives it a start value and installs the clock,
// and TearDown takes the clock out again. The Settings tests use no fixture and leave the clock
// alone; they check stored values, recorded events, host calls and the change count.
uint32_t fakeNow = 0;
uint32_t fakeTick() {
    return fakeNow;
}

class UndoTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakeNow = 5000;
        os::setTickSource(&fakeTick);
    }
    void TearDown() override { os::setTickSource(nullptr); }

    // One user edit as the host brackets it: checkpoint, then the change.
    void edit(int32_t index, float value, uint32_t at) {
        // The clock must move before beginEdit, because the checkpoint is what gets merged or kept
        // according to the time.
        fakeNow = at;
        effect.beginEdit(index);
        effect.setParameterNormalized(index, value, true, true);
        effect.endEdit(index);
    }
    // Gives 2 x 6 stored values plus the current setting, 13 floats, so a comparison also catches
    // a change in the setting that is not selected.
    std::vector<float> snapshot() {
        std::vector<float> all;
        for (int32_t row = 0; row < 2; ++row)
            for (int32_t i = 0; i < 6; ++i)
                all.push_back(effect.stored(row, i));
        all.push_back(static_cast<float>(effect.getCurrentSetting()));
        return all;
    }

    // Built with the fixture object, before SetUp runs; each test gets a new fixture and so starts
    // with an empty history.
    TestEffect effect{kFeatureUndoHistory};
};

TEST_F(UndoTest, UndoAndRedoWalkTheHistoryAndStopAtItsEnds) {
    const auto initial = snapshot();
    edit(2, 0.9f, 5000);
    const auto afterFirst = snapshot();
    // Only 100 ms after the first edit, but of another parameter, so it makes a second step.
    edit(3, 0.1f, 5100);
    const auto afterSecond = snapshot();

    effect.undo(false);
    EXPECT_EQ(snapshot(), afterFirst);
    effect.undo(false);
    EXPECT_EQ(snapshot(), initial);
    effect.events.clear();
    const int32_t count = effect.getChangeCount();
    effect.undo(false); // nothing left: nothing happens, nothing is raised
    EXPECT_EQ(snapshot(), initial);
    EXPECT_TRUE(effect.events.empty());
    EXPECT_EQ(effect.getChangeCount(), count);

    effect.redo(false);
    EXPECT_EQ(snapshot(), afterFirst);
    effect.redo(false);
    EXPECT_EQ(snapshot(), afterSecond);
    effect.events.clear();
    effect.redo(false);
    EXPECT_EQ(snapshot(), afterSecond);
    EXPECT_TRUE(effect.events.empty());
}

TEST_F(UndoTest, UndoAnnouncesAndOptionallyTellsTheHost) {
    edit(2, 0.9f, 5000);
    effect.events.clear();
    effect.hostCalls.clear();
    effect.undo(true);
    // Parameter 5 is announced although its value did not change; only parameter 2 did. The host,
    // in contrast, is sent all six parameters.
    EXPECT_EQ(effect.changedParameters(),
              (std::vector<std::pair<int32_t, int32_t>>{{ParameterChanged, 2}, {ParameterChanged, 5}}));
    EXPECT_EQ(effect.hostCalls.size(), 6u);
    effect.hostCalls.clear();
    effect.redo(false);
    EXPECT_TRUE(effect.hostCalls.empty());
    EXPECT_EQ(effect.getParameterNormalized(2), 0.9f);
}

TEST_F(UndoTest, NewEditDropsUndoneSteps) {
    edit(2, 0.9f, 5000);
    edit(3, 0.1f, 5100);
    effect.undo(false);
    const auto beforeNewEdit = snapshot();
    edit(4, 0.0f, 5200);
    effect.redo(false); // the undone step was dropped
    EXPECT_EQ(effect.getParameterNormalized(4), 0.0f);
    // Parameter 3 still has the value from before its undone edit; a redo that wrongly ran would
    // bring back 0.1.
    EXPECT_EQ(effect.getParameterNormalized(3), 0.75f);
    effect.undo(false);
    EXPECT_EQ(snapshot(), beforeNewEdit);
    // Undoing does not lower the count: two edits make 2, the new edit replaces the undone step,
    // and the last undo leaves 2.
    EXPECT_EQ(effect.undoSteps(), 2);
}

TEST_F(UndoTest, KeepsOnlyThirtyTwoSteps) {
    const auto initial = snapshot();
    std::vector<std::vector<float>> states{initial};
    for (int32_t k = 0; k < 33; ++k) {
        edit(1, (k % 2) ? 0.0f : 1.0f / 3.0f, 5000 + static_cast<uint32_t>(k)); // stepped: a step each time
        // Parameter 1 only alternates between two values, so this change, made without a
        // checkpoint, gives every state its own value of parameter 3, from 0 up to 32/64 = 0.5.
        effect.setParameterNormalized(3, static_cast<float>(k) / 64.0f, false, true);
        states.push_back(snapshot());
    }
    EXPECT_EQ(effect.undoSteps(), 32);
    // There were 33 checkpoints, for states[0] to states[32]. The limit drops the first, so 32
    // undos lead from states[33] to states[1].
    for (int32_t k = 0; k < 32; ++k)
        effect.undo(false);
    EXPECT_NE(snapshot(), initial);
    EXPECT_EQ(snapshot(), states[1]); // the state before the first checkpoint is gone
    const auto oldest = snapshot();
    effect.undo(false);
    EXPECT_EQ(snapshot(), oldest);
    for (int32_t k = 0; k < 32; ++k)
        effect.redo(false);
    // No edit checkpointed states[33], so it can come back only because undo itself kept the live
    // state for redo.
    EXPECT_EQ(snapshot(), states[33]);
}

TEST_F(UndoTest, CoalescesQuickEditsOfOneContinuousParameter) {
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, uint32_t>> edits; // (parameter, ms)
        int32_t steps;
    };
    // The gap is counted from the previous edit, not the first: 0, 900, 1800 is one step although
    // it spans 1800 ms. A gap of 1000 still merges, 1001 does not. Across the wrap, unsigned
    // subtraction gives 0x300 = 768 ms, which merges, and 0x500 = 1280 ms, which does not.
    const Case cases[] = {
        {"sliding window", {{2, 0}, {2, 900}, {2, 1800}}, 1},
        {"just outside", {{2, 0}, {2, 1001}}, 2},
        {"exactly the window", {{2, 0}, {2, 1000}}, 1},
        {"stepped parameter", {{1, 0}, {1, 10}, {1, 20}}, 3},
        {"another parameter", {{2, 0}, {3, 10}, {2, 20}}, 3},
        {"across the tick wrap", {{2, 0xFFFFFE00u}, {2, 0x00000100u}}, 1},
        {"wrap beyond the window", {{2, 0xFFFFFE00u}, {2, 0x00000300u}}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestEffect fresh(kFeatureUndoHistory);
        for (const auto& [index, at] : c.edits) {
            fakeNow = at;
            // No value is changed here: beginEdit alone decides whether a step is added.
            fresh.beginEdit(index);
        }
        EXPECT_EQ(fresh.undoSteps(), c.steps);
    }
}

TEST_F(UndoTest, CoalescedRunUndoesToTheStateBeforeItsFirstEdit) {
    const auto initial = snapshot();
    edit(2, 0.6f, 5000);
    edit(2, 0.7f, 5500);
    // This is 1400 ms after the first edit but 900 ms after the second, so it still joins the run.
    // The merged checkpoints must not replace the first saved state, or undo would stop at 0.6 or
    // 0.7.
    edit(2, 0.8f, 6400);
    effect.undo(false);
    EXPECT_EQ(snapshot(), initial);
}

TEST_F(UndoTest, UndoRestoresTheSettingInForce) {
    edit(2, 0.9f, 5000);
    // Selecting adds no step of its own; if it did, the second undo below would stop at setting 0
    // with parameter 2 still at 0.9.
    effect.selectSetting(1, false);
    edit(2, 0.1f, 9000);
    effect.undo(false);
    EXPECT_EQ(effect.getCurrentSetting(), 1);
    effect.undo(false);
    EXPECT_EQ(effect.getCurrentSetting(), 0);
    EXPECT_EQ(effect.getParameterNormalized(2), 0.5f);
}

TEST_F(UndoTest, HostActionBeginEditIsACheckpoint) {
    EXPECT_TRUE(effect.handleHostAction(1, 2, 0.0f, 0, 0));
    EXPECT_EQ(effect.undoSteps(), 1);
}

TEST_F(UndoTest, WithoutTheFeatureThereIsNoHistory) {
    TestEffect plain;
    plain.beginEdit(2);
    // Both ways of making a checkpoint, the direct one and the one through beginEdit, must leave
    // the history empty.
    plain.pushUndoState();
    plain.setParameterNormalized(2, 0.9f, false, true);
    plain.events.clear();
    plain.undo(false);
    plain.redo(false);
    EXPECT_EQ(plain.getParameterNormalized(2), 0.9f);
    EXPECT_TRUE(plain.events.empty());
    EXPECT_EQ(plain.undoSteps(), 0);
}

TEST(Settings, SelectAnnouncesDifferencesAndAlwaysCounts) {
    TestEffect effect;
    for (int32_t i = 0; i < 6; ++i)
        effect.store(1, i, effect.stored(0, i)); // B equals A
    int32_t before = effect.getChangeCount();
    effect.selectSetting(1, false);
    EXPECT_EQ(effect.getCurrentSetting(), 1);
    EXPECT_EQ(effect.changedParameters(), (std::vector<std::pair<int32_t, int32_t>>{{ParameterChanged, 5}}));
    EXPECT_EQ(effect.getChangeCount(), before + 1);

    effect.events.clear();
    before = effect.getChangeCount();
    // Valid settings are 0 and 1; an index on either side is ignored even when the host is to be
    // told.
    effect.selectSetting(2, true);
    effect.selectSetting(-1, true);
    EXPECT_EQ(effect.getCurrentSetting(), 1);
    EXPECT_TRUE(effect.events.empty());
    EXPECT_TRUE(effect.hostCalls.empty());
    EXPECT_EQ(effect.getChangeCount(), before);
}

TEST(Settings, SelectWithNotifyHostSendsEveryParameter) {
    TestEffect effect; // B differs from A only in parameter 2
    effect.selectSetting(1, true);
    EXPECT_EQ(effect.changedParameters(),
              (std::vector<std::pair<int32_t, int32_t>>{{ParameterChanged, 2}, {ParameterChanged, 5}}));
    // The values are read after the switch, so the host must receive those of the new setting, in
    // index order and including the unchanged ones.
    std::vector<HostCall> expected;
    for (int32_t i = 0; i < 6; ++i)
        expected.push_back({3, i, effect.getParameterNormalized(i)});
    EXPECT_EQ(effect.hostCalls, expected);
    EXPECT_EQ(effect.getParameterNormalized(2), 0.25f);
}

TEST(Settings, CopyAndPasteLeaveSharedParametersAndTheSourceAlone) {
    TestEffect effect;
    effect.setParameterNormalized(2, 0.9f, false, true);
    effect.setParameterNormalized(1, 0.0f, false, true);
    const std::vector<float> settingA = {effect.stored(0, 1), effect.stored(0, 2), effect.stored(0, 3),
                                         effect.stored(0, 4), effect.stored(0, 5)};
    effect.copySetting();
    // Changed after the copy, so a paste that wrongly included the shared parameter would bring
    // back its value from the time of copying.
    effect.setParameterNormalized(0, 1.0f, false, true); // the shared selector reads B
    effect.selectSetting(1, false);
    effect.pasteSetting(false);
    for (int32_t i = 1; i < 6; ++i)
        EXPECT_EQ(effect.stored(1, i), settingA[static_cast<size_t>(i - 1)]) << i;
    EXPECT_EQ(effect.getParameterNormalized(0), 1.0f);
    EXPECT_EQ(effect.getCurrentSetting(), 1);
    for (int32_t i = 1; i < 6; ++i)
        EXPECT_EQ(effect.stored(0, i), settingA[static_cast<size_t>(i - 1)]) << i;
}

TEST(Settings, PasteBeforeAnyCopyDoesNothing) {
    // The history is switched on so that the zero step count below shows that the empty paste made
    // no checkpoint.
    TestEffect effect(kFeatureUndoHistory);
    effect.events.clear();
    const int32_t before = effect.getChangeCount();
    effect.pasteSetting(true);
    EXPECT_TRUE(effect.events.empty());
    EXPECT_TRUE(effect.hostCalls.empty());
    EXPECT_EQ(effect.getChangeCount(), before);
    EXPECT_EQ(effect.undoSteps(), 0);
}

TEST(Settings, PasteIsOneUndoStep) {
    TestEffect effect(kFeatureUndoHistory);
    effect.copySetting();
    effect.selectSetting(1, false);
    effect.pasteSetting(true);
    // Five parameters are written under a single checkpoint, and the selection before it adds
    // none.
    EXPECT_EQ(effect.undoSteps(), 1);
    EXPECT_EQ(effect.getParameterNormalized(2), 0.5f);
    EXPECT_EQ(effect.hostCalls.size(), 5u); // every non-shared parameter
    // One undo takes back the whole paste: parameter 2 returns from A's 0.5 to B's own 0.25.
    effect.undo(false);
    EXPECT_EQ(effect.getParameterNormalized(2), 0.25f);
}

TEST(Settings, ResetLoadsDefaultsOfTheCurrentSettingOnly) {
    TestEffect effect;
    effect.setParameterNormalized(0, 1.0f, false, true);
    effect.setParameterNormalized(2, 0.9f, false, true);
    effect.selectSetting(1, false);
    effect.setParameterNormalized(2, 0.8f, false, true);
    effect.setParameterNormalized(3, 0.1f, false, true);
    effect.resetSetting(false);
    // Defaults belong to a setting: parameter 2 resets to 0.25 in B, whereas A's default is 0.5.
    // A's edited 0.9 and the shared parameter 0 stay as they were.
    EXPECT_EQ(effect.stored(1, 2), 0.25f);
    EXPECT_EQ(effect.stored(1, 3), 0.75f);
    EXPECT_EQ(effect.stored(0, 2), 0.9f);
    EXPECT_EQ(effect.getParameterNormalized(0), 1.0f);
}

} // namespace
