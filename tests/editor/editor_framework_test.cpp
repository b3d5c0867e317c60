// ZTEditor: the refresh pass and its pacing, tags (inverted, meter, indicator), user changes
// and gestures, hit testing, resizing, drawing areas, keys and wheel, and the shared bitmap cache.
#include "EditorFixture.h"

#include <cstring>
#include <thread>

using namespace editortest;

namespace {

using A = ZTHostAction;

// Drives an editor against an effect that records host calls, with a clock and a mouse pointer set
// by hand. A test either changes the effect, moves clockNow, runs a pass and reads the controls,
// or changes a control, calls valueChanged() and looks at what the effect received. The refresh
// tests hinge on the recorded change count: while it equals the effect's count, parameter controls
// are skipped. The bitmap tests at the end work on a cache shared by the editors of the process,
// which lasts as long as some effect is alive.
class RefreshTest : public EditorTest {
protected:
    // The base set-up must come first, because the controls below need its editor and frame.
    void SetUp() override {
        EditorTest::SetUp();
        // The tag is the bare parameter index, one higher than the array index: params[0] shows
        // parameter 1, params[2] parameter 3.
        for (int32_t i = 0; i < 3; ++i) {
            params[i] = new CControl(CRect(10 * i, 0, 10 * i + 10, 10), &editor, i + 1);
            editor.addControl(frame, params[i]);
        }
        // The meter flag without further bits addresses meter 0, which reads effect.meter.
        meter = new CControl(CRect(0, 20, 10, 30), &editor, static_cast<int32_t>(kTagMeter));
        editor.addControl(frame, meter);
    }
    // Plain pointers for looking at the controls; the tests never delete them and do not touch
    // them again once the editor has been closed.
    CControl* params[3] = {};
    CControl* meter = nullptr;
};

TEST_F(RefreshTest, FirstPassAfterOpenRefreshesEveryParameterControl) {
    effect.setParameterNormalized(1, 0.7f, false, true);
    effect.setParameterNormalized(2, 0.2f, false, true);
    editor.updateControls();
    EXPECT_FLOAT_EQ(params[0]->getValue(), 0.7f);
    EXPECT_FLOAT_EQ(params[1]->getValue(), 0.2f);
    EXPECT_EQ(editor.lastChangeCount, effect.getChangeCount());

    // Without a change of the count parameter controls are left alone; meters are read each pass.
    params[0]->setValue(0.123f);
    // Setting the meter does not move the change count, so this pass shows both rules at once: the
    // poked 0.123 survives while the meter follows.
    effect.meter = 0.4f;
    editor.updateControls();
    EXPECT_FLOAT_EQ(params[0]->getValue(), 0.123f);
    EXPECT_FLOAT_EQ(meter->getValue(), 0.4f);

    // A reopened editor refreshes fully again.
    editor.close();
    editor.open(reinterpret_cast<void*>(1));
    // Opening sets the recorded count back to -1, so the count noted before the close cannot
    // suppress the first pass. No pass is run here; only the reset is checked.
    EXPECT_EQ(editor.lastChangeCount, -1);
}

TEST_F(RefreshTest, LastTouchedControlIsHeldForFiveHundredMilliseconds) {
    // Uses up the full refresh due after opening, so that the passes below react only to the
    // changes made here.
    editor.updateControls();
    // The touch is stamped with this time; the hold is measured from 2000.
    clockNow = 2000;
    params[0]->setValue(0.9f);
    editor.valueChanged(params[0]);                      // the user's change: also sets the effect
    effect.setParameterNormalized(1, 0.3f, false, true); // automation on the same parameter
    effect.setParameterNormalized(2, 0.6f, false, true);

    clockNow = 2100;
    editor.updateControls();
    EXPECT_FLOAT_EQ(params[0]->getValue(), 0.9f); // held
    EXPECT_FLOAT_EQ(params[1]->getValue(), 0.6f);
    // Leaving the count unrecorded is what brings the held control up to date later: the next pass
    // still sees a change and tries again. Had it been recorded, params[0] would stay at 0.9
    // although the parameter is 0.3.
    EXPECT_NE(editor.lastChangeCount, effect.getChangeCount()); // count not recorded

    // A probe: the control is set wrong on purpose, and its return to 0.6 proves that the pass
    // went over the parameters again although the effect did not change in between.
    params[1]->setValue(0.0f);
    clockNow = 2500; // exactly 500 ms: still held, the others refreshed again
    editor.updateControls();
    EXPECT_FLOAT_EQ(params[0]->getValue(), 0.9f);
    EXPECT_FLOAT_EQ(params[1]->getValue(), 0.6f);

    // 2501 - 2000 = 501 ms, more than 500, so the hold ends. The control takes the automated 0.3,
    // and with nothing held back the count is recorded.
    clockNow = 2501;
    editor.updateControls();
    EXPECT_FLOAT_EQ(params[0]->getValue(), 0.3f);
    EXPECT_EQ(editor.lastChangeCount, effect.getChangeCount());

    // The same probe with the opposite outcome: the counts match now, so the wrong value stays.
    params[1]->setValue(0.0f);
    editor.updateControls(); // complete: nothing more to do
    EXPECT_FLOAT_EQ(params[1]->getValue(), 0.0f);
}

// The meter serves as the pass detector, since it is read on each pass whatever the change count
// says.
TEST_F(RefreshTest, IdleRunsAtMostOnePassPerTwentyMilliseconds) {
    effect.meter = 0.5f;
    clockNow = 1020; // open was at 1000: 20 ms is not more than 20
    editor.idle();
    EXPECT_FLOAT_EQ(meter->getValue(), 0.0f);
    clockNow = 1021;
    editor.idle();
    EXPECT_FLOAT_EQ(meter->getValue(), 0.5f);
    effect.meter = 0.6f;
    // Only 9 ms after the pass at 1021, so the new 0.6 must not show yet.
    clockNow = 1030;
    editor.idle();
    EXPECT_FLOAT_EQ(meter->getValue(), 0.5f);
    // The tick count wraps without stopping the passes.
    clockNow = 0xFFFFFFF0u;
    editor.idle();
    EXPECT_FLOAT_EQ(meter->getValue(), 0.6f);
    effect.meter = 0.7f;
    // The last pass ran 16 ms before the 32-bit count wraps, so the unsigned difference is 16 + 10
    // = 26 ms and a pass is due. Testing whether 10 is greater than the last time would stall the
    // editor here.
    clockNow = 10;
    editor.idle();
    EXPECT_FLOAT_EQ(meter->getValue(), 0.7f);
}

// The recorder gets no controls, so the hook is shown to depend on the parameters and not on what
// is in the frame.
TEST_F(RefreshTest, SetParameterHookHearsEveryParameterAfterTheCountMoved) {
    struct Recorder : TestEditor {
        using TestEditor::TestEditor;
        void setParameter(int32_t index, float) override { heard.push_back(index); }
        std::vector<int32_t> heard;
    } recorder(&effect);
    recorder.open(reinterpret_cast<void*>(1));
    recorder.updateControls();
    // One call for each of the effect's six parameters, in index order. The second pass finds the
    // count unchanged and leaves the list at six entries.
    EXPECT_EQ(recorder.heard, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    recorder.updateControls();
    EXPECT_EQ(recorder.heard.size(), 6u);
    recorder.close();
}

TEST_F(EditorTest, InvertedTagShowsAndSendsTheComplement) {
    // The flag is combined with the parameter index, so the editor has to strip it before it
    // addresses parameter 5.
    const auto tag = static_cast<int32_t>(kTagInverted | 5);
    auto* control = new CControl(CRect(0, 0, 10, 10), &editor, tag);
    editor.addControl(frame, control);
    EXPECT_FLOAT_EQ(control->getDefaultValue(), 0.5f); // 1 - 0.5
    effect.setParameterNormalized(5, 0.2f, false, true);
    editor.updateControls();
    EXPECT_FLOAT_EQ(control->getValue(), 0.8f);
    control->setValue(0.9f);
    editor.valueChanged(control);
    // The control's 0.9 is sent as 1 - 0.9 = 0.1. A tolerance is used because that subtraction is
    // not exact in float.
    EXPECT_NEAR(effect.getParameterNormalized(5), 0.1f, 1e-6);
}

TEST_F(EditorTest, IndicatorStatesMapToLampValues) {
    auto* lamp = new CControl(CRect(0, 0, 10, 10), &editor, static_cast<int32_t>(kTagIndicator | 0));
    auto* inverted =
        new CControl(CRect(0, 0, 10, 10), &editor, static_cast<int32_t>(kTagIndicator | kTagInverted));
    editor.addControl(frame, lamp);
    editor.addControl(frame, inverted);
    struct Case {
        int32_t state;
        float value;
    };
    // State 1 gives 0.495 on the plain lamp and 1 - 0.495 = 0.505 on the inverted one. State 7
    // stands for unknown states, which count as off: 0 and, inverted, 1.
    for (const Case& c : {Case{0, 0.0f}, Case{1, 0.495f}, Case{2, 1.0f}, Case{7, 0.0f}}) {
        effect.indicator = c.state;
        editor.updateControls();
        EXPECT_FLOAT_EQ(lamp->getValue(), c.value) << c.state;
        EXPECT_FLOAT_EQ(inverted->getValue(), 1.0f - c.value) << c.state;
    }
    // A click on the lamp resets the indicators and sends nothing to the host.
    effect.events.clear();
    // Cleared together with the events, so that whatever the passes above may have logged cannot
    // blur the check on the click.
    effect.calls.clear();
    editor.valueChanged(lamp);
    EXPECT_EQ(effect.events, (std::vector<std::pair<int32_t, int32_t>>{{IndicatorsReset, 0}}));
    EXPECT_TRUE(effect.calls.empty());
}

// The kind of tag decides the path: a meter change is dropped, a custom change goes to the
// subclass. The hooks receive the index without the flag, 7 here.
TEST_F(EditorTest, MeterOnlyTagIgnoresUserChangesAndCustomTagsUseTheHooks) {
    struct Hooks : TestEditor {
        using TestEditor::TestEditor;
        void onCustomControlChanged(int32_t index, CControl*) override { changed.push_back(index); }
        void refreshCustomControl(int32_t index, CControl*) override { refreshed.push_back(index); }
        std::vector<int32_t> changed, refreshed;
    } hooks(&effect);
    hooks.open(reinterpret_cast<void*>(1));
    auto* meter = new CControl(CRect(0, 0, 10, 10), &hooks, static_cast<int32_t>(kTagMeter | 2));
    auto* custom = new CControl(CRect(0, 0, 10, 10), &hooks, static_cast<int32_t>(kTagCustom | 7));
    hooks.addControl(hooks.getFrame(), meter);
    hooks.addControl(hooks.getFrame(), custom);
    // Cleared after opening and adding the controls, so that only the three calls below are
    // judged.
    effect.calls.clear();
    hooks.valueChanged(meter);
    hooks.valueChanged(custom);
    hooks.updateControls();
    EXPECT_TRUE(effect.calls.empty());
    EXPECT_EQ(hooks.changed, (std::vector<int32_t>{7}));
    EXPECT_EQ(hooks.refreshed, (std::vector<int32_t>{7}));
    hooks.close();
}

TEST_F(EditorTest, TextControlsShowTextsAndBadEntriesKeepTheValue) {
    auto* edit = new CTextEdit(CRect(0, 0, 60, 14), &editor, 2);
    auto* label = new CTextLabel(CRect(0, 20, 60, 34));
    // The label is built without listener or tag; the tag set here, before it is added, is what
    // ties it to meter 0.
    label->setTag(static_cast<int32_t>(kTagMeter));
    editor.addControl(frame, edit);
    editor.addControl(frame, label);
    effect.setParameterNormalized(2, 0.25f, false, true);
    editor.updateControls();
    // The expected text comes from the effect itself, so the test does not depend on its number
    // format or unit. The limit of 31 leaves the last byte of the zeroed buffer as terminator.
    char expected[32] = {};
    effect.getParameterValueTextWithUnit(2, expected, 31);
    EXPECT_STREQ(edit->getText(), expected);
    char meterText[32] = {};
    effect.getMeterValueTextWithUnit(0, meterText, 31);
    EXPECT_STREQ(label->getText(), meterText);

    struct Case {
        const char* text;
        float sent;
    };
    // The order matters, as a rejected entry is recognised by the value the case before it left.
    // "abc" is no number and "1.5" lies above 1, so both keep 0.75; "0" is a valid entry and must
    // not be taken for a failed conversion.
    for (const Case& c : {Case{"0.75", 0.75f}, Case{"abc", 0.75f}, Case{"1.5", 0.75f}, Case{"0", 0.0f}}) {
        edit->setText(c.text);
        editor.valueChanged(edit);
        EXPECT_FLOAT_EQ(effect.getParameterNormalized(2), c.sent) << c.text;
    }
}

TEST_F(EditorTest, TypingIntoAFocusedTextEditSendsOnReturn) {
    auto* edit = new CTextEdit(CRect(0, 0, 60, 14), &editor, 2, "");
    editor.addControl(frame, edit);
    // The click gives the edit the keyboard, and the result tells the caller that no drag has to
    // be tracked.
    EXPECT_EQ(down(5, 5, kLButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(frame->getFocusView(), edit);
    for (char ch : std::string("0.5")) {
        const CKeyCode key{ch, 0, 0};
        EXPECT_TRUE(editor.onKeyDown(key));
    }
    // Backspace removes the 5 of "0.5" and the constant called five types a 4, so Return sends
    // "0.4".
    const CKeyCode back{0, kVKeyBack, 0}, five{'4', 0, 0}, enter{0, kVKeyReturn, 0};
    editor.onKeyDown(back);
    editor.onKeyDown(five);
    editor.onKeyDown(enter);
    EXPECT_FLOAT_EQ(effect.getParameterNormalized(2), 0.4f);
    EXPECT_EQ(frame->getFocusView(), nullptr);
    const CKeyCode stray{'x', 0, 0};
    EXPECT_FALSE(editor.onKeyDown(stray)); // nobody has the keyboard now
}

TEST_F(EditorTest, BeginAndEndEditBracketGesturesInOrder) {
    auto* knob = new CZTAnimKnob(CRect(0, 0, 10, 10), &editor, 4, nullptr);
    editor.addControl(frame, knob);
    // The focus decides whether the effect's gestures are reported; a knob in focus lets them
    // through.
    frame->setFocusView(knob);
    effect.calls.clear();
    editor.beginEdit(4);
    editor.endEdit(3); // another index: nothing
    editor.endEdit(4);
    editor.beginEdit(static_cast<int32_t>(kTagMeter | 4)); // not a parameter: nothing
    // The pairs are nested: the host's begin comes before the gesture's and its end after it. The
    // two calls marked as nothing must add no entry.
    const std::vector<HostCall> expected{{int32_t(A::BeginEdit), 4, 0},
                                         {int32_t(A::GestureBegin), 4, 0},
                                         {int32_t(A::GestureEnd), 4, 0},
                                         {int32_t(A::EndEdit), 4, 0}};
    EXPECT_EQ(effect.calls, expected);

    // With a text edit in focus the effect's gestures are left out.
    auto* edit = new CTextEdit(CRect(0, 20, 10, 30), &editor, 4);
    editor.addControl(frame, edit);
    frame->setFocusView(edit);
    effect.calls.clear();
    editor.beginEdit(4);
    editor.endEdit(4);
    EXPECT_EQ(effect.calls,
              (std::vector<HostCall>{{int32_t(A::BeginEdit), 4, 0}, {int32_t(A::EndEdit), 4, 0}}));
}

TEST_F(EditorTest, FindParameterAtIncludesEdgesAndSkipsOtherKinds) {
    editor.addControl(frame, new CControl(CRect(10, 20, 30, 40), &editor, 2));
    editor.addControl(frame,
                      new CControl(CRect(50, 20, 70, 40), &editor, static_cast<int32_t>(kTagMeter | 1)));
    editor.addControl(frame,
                      new CControl(CRect(80, 20, 90, 40), &editor, static_cast<int32_t>(kTagInverted | 4)));
    struct Case {
        int x, y, index;
    };
    // The area is 10..30 by 20..40 with both ends included: (30, 40) hits, while x = 31, x = 9 and
    // y = 41 miss by one. The meter at (60, 30) gives -1, and the inverted control at (85, 30)
    // gives 4 without its flag.
    for (const Case& c : {Case{10, 20, 2}, Case{30, 40, 2}, Case{31, 40, -1}, Case{9, 30, -1},
                          Case{20, 41, -1}, Case{60, 30, -1}, Case{85, 30, 4}}) {
        EXPECT_EQ(editor.findParameterAt(c.x, c.y), c.index) << c.x << "," << c.y;
    }
}

TEST_F(EditorTest, ResizeAsksTheHostThenResizesTheFrame) {
    effect.answer = 0; // the host cannot: the frame resizes its windows itself
    editor.resize(588, 120);
    ASSERT_FALSE(effect.calls.empty());
    // Width and height travel in one number, width in the upper 16 bits: 588 is 0x024C and 120 is
    // 0x0078.
    EXPECT_EQ(effect.calls.back(), (HostCall{int32_t(A::ResizeWindow), 0x024C0078, 0}));
    EXPECT_TRUE(editor.port()->lastResizeParents);
    // The host now reports that it resized the window, so the frame must leave the parent windows
    // alone and change only its own size.
    effect.answer = 1;
    editor.resize(600, 130);
    EXPECT_FALSE(editor.port()->lastResizeParents);
    EXPECT_EQ(editor.port()->width, 600);
    CRect r;
    ASSERT_TRUE(editor.getRect(r));
    EXPECT_EQ(r.right, 600);
    EXPECT_EQ(r.bottom, 130);
    // The frame's image has to follow the new size too, not just the port and the reported
    // rectangle.
    EXPECT_EQ(frame->getImage().width, 600);
    EXPECT_EQ(frame->getImage().height, 130);
}

TEST_F(EditorTest, WithoutFrameKeysWheelAndResizeDoNothing) {
    editor.close();
    const CKeyCode key{'a', 0, 0};
    EXPECT_FALSE(editor.onKeyDown(key));
    EXPECT_FALSE(editor.onKeyUp(key));
    EXPECT_FALSE(editor.onWheel(1.0f));
    effect.calls.clear();
    editor.resize(300, 100);
    editor.updateControls();
    editor.draw(nullptr);
    EXPECT_TRUE(effect.calls.empty());
    CRect r;
    // The size is still stored without a frame, as the 300 shows, though the host was not asked to
    // resize anything.
    editor.getRect(r);
    EXPECT_EQ(r.right, 300);
    EXPECT_FALSE(editor.isOpen());
    // The frame ended with close(), so the fixture's pointer is cleared rather than left on the
    // old one.
    frame = nullptr;
}

TEST_F(EditorTest, WheelGoesToTheControlUnderTheMouse) {
    CBitmap* strip = makeStrip(10, 10, 61);
    auto* knob = new CZTAnimKnob(CRect(100, 10, 110, 20), &editor, 3, strip);
    // The test gives up its own reference once the knob has been handed the strip.
    strip->forget();
    editor.addControl(frame, knob);
    knob->setValue(0.5f);
    // onWheel() takes no position; the editor asks the port for the pointer, which lies inside the
    // knob here.
    editor.port()->setPointer(CPoint(105, 15), 0);
    EXPECT_TRUE(editor.onWheel(1.0f));
    // One wheel step moves the knob by 1/30 of its range, from 0.5 to about 0.5333.
    EXPECT_NEAR(knob->getValue(), 0.5f + 1.0f / 30.0f, 1e-5);
    editor.port()->setPointer(CPoint(300, 15), 0);
    EXPECT_FALSE(editor.onWheel(1.0f));
}

TEST_F(EditorTest, ModifierClickSendsThePackedMousePosition) {
    editor.port()->setPointer(CPoint(513, 37), kLButton);
    EXPECT_EQ(editor.controlModifierClicked(nullptr, kLButton), 0);
    // x fills the upper 16 bits and y the lower: 513 * 65536 + 37 = 33620005.
    EXPECT_EQ(effect.calls.back(), (HostCall{int32_t(A::ModifierClick), 513 * 65536 + 37, 0}));
}

TEST_F(EditorTest, HighlightStatesReachControlsAddedLater) {
    // Set while no control for parameter 3 exists: the editor keeps the state by index and
    // addControl() applies it. The knob shows it as its highlight colour, the display as its font
    // colour.
    editor.setParameterHighlight(3, 2);
    auto* knob = new CZTAnimKnob(CRect(0, 0, 10, 10), &editor, 3, nullptr);
    auto* display = new CParamDisplay(CRect(0, 20, 40, 34));
    display->setTag(3);
    editor.addControl(frame, knob);
    editor.addControl(frame, display);
    EXPECT_TRUE(knob->isHighlighted());
    EXPECT_EQ(knob->getHighlightColour(), (CColor{0, 255, 0, 255}));
    EXPECT_EQ(display->getFontColor(), (CColor{0, 255, 0, 255}));
    editor.setParameterHighlight(99, 1); // outside the parameters: no state stored, no crash
    struct Case {
        int32_t state;
        CColor colour;
    };
    // State 0 and unknown states such as 9 both give white.
    for (const Case& c :
         {Case{1, {255, 0, 0, 255}}, Case{2, {0, 255, 0, 255}}, Case{3, {0, 153, 255, 255}},
          Case{4, {255, 204, 0, 255}}, Case{0, {255, 255, 255, 255}}, Case{9, {255, 255, 255, 255}}})
        EXPECT_EQ(editor.getHighlightColor(c.state), c.colour) << c.state;
}

TEST_F(EditorTest, DrawPresentsTheAreaOnlyWhenItLiesInsideTheFrame) {
    const CRect inside{20, 10, 40, 30}; // left, top, right, bottom
    editor.draw(&inside);
    EXPECT_EQ(editor.port()->lastPresented, CRect(20, 10, 40, 30));
    // A top of -5 reaches outside the frame. The area is not clipped: the whole frame, 588 by 120,
    // is presented instead, just as for a null area.
    const CRect outside{0, -5, 40, 30};
    editor.draw(&outside);
    EXPECT_EQ(editor.port()->lastPresented, CRect(0, 0, 588, 120));
    editor.draw(nullptr);
    EXPECT_EQ(editor.port()->lastPresented, CRect(0, 0, 588, 120));
}

TEST_F(EditorTest, IdleRequestFallsBackToThePacedIdle) {
    // Static, so that the lambda below can reach it without a capture; cleared because it would
    // keep its entries if the test ran twice in one process.
    static std::vector<uint32_t> waits;
    waits.clear();
    PluginGUIEditor::setWaitFunction([](uint32_t ms) { waits.push_back(ms); });
    effect.meter = 0.5f;
    auto* meter = new CControl(CRect(0, 0, 10, 10), &editor, static_cast<int32_t>(kTagMeter));
    editor.addControl(frame, meter);
    clockNow = 1100;
    editor.doIdleStuff(); // the host answers Idle with false: the editor idles itself
    EXPECT_EQ(effect.calls.back().action, int32_t(A::Idle));
    EXPECT_FLOAT_EQ(meter->getValue(), 0.5f);
    EXPECT_TRUE(waits.empty());
    clockNow = 1120; // due at 1200, more than 50 ms away: sleep 4 ms
    editor.doIdleStuff();
    EXPECT_EQ(waits, (std::vector<uint32_t>{4}));
    // 1200 - 1160 = 40 ms, so this call refreshes the meter and adds no second wait.
    clockNow = 1160; // within 50 ms of the due time: idles
    effect.meter = 0.6f;
    editor.doIdleStuff();
    EXPECT_EQ(waits.size(), 1u);
    EXPECT_FLOAT_EQ(meter->getValue(), 0.6f);
    // The wait function is shared by the editors, so the recording one must not stay in place for
    // later tests.
    PluginGUIEditor::setWaitFunction(nullptr);
}

// Generated PNG bytes registered as a module resource: a transparent picture of the size.
std::vector<uint8_t> pngBytes(int width, int height) {
    return transparentPng(width, height);
}

TEST(BitmapCache, TwoEditorsShareOneDecodedBitmapUntilTheLastEffectGoes) {
    // The table points into these bytes; both are static so that they outlive this test's body.
    static const std::vector<uint8_t> png = pngBytes(7, 9);
    static const os::EmbeddedResource table[] = {{"TESTSKIN.PNG", png.data(), png.size()}};
    os::registerResources(table, 1);
    {
        auto* first = new EditorTestEffect;
        auto* second = new EditorTestEffect;
        {
            // The inner block ends the editors before their effects are deleted, which lets the
            // lines after it show that the cache depends on the effects and not on the editors.
            TestEditor a(first), b(second);
            CBitmap* one = a.getBitmap("TestSkin.png");
            CBitmap* two = b.getBitmap("testskin.PNG");
            EXPECT_NE(one, two); // names differ byte-wise: two cache keys ...
            // getBitmap() hands the caller a reference to give back. Without these two calls the
            // count of 3 checked below would come out higher.
            one->forget();
            two->forget();
            CBitmap* three = b.getBitmap("TestSkin.png");
            CBitmap* four = a.getBitmap("TestSkin.png");
            EXPECT_EQ(three, four); // ... but the same name is decoded once per process
            EXPECT_EQ(three->getWidth(), 7);
            EXPECT_EQ(three->getHeight(), 9);
            EXPECT_EQ(three->getNbReference(), 3); // cache + two callers
            three->forget();
            four->forget();
            // Entries stay although no caller holds them any more: one for each of the two
            // spellings.
            EXPECT_EQ(ZTEditor::bitmapCacheSize(), 2u);
        }
        delete first;
        EXPECT_EQ(ZTEditor::bitmapCacheSize(), 2u); // one effect is still alive
        delete second;
        EXPECT_EQ(ZTEditor::bitmapCacheSize(), 0u);
    }
    // The next editor fills the cache again.
    EditorTestEffect effect;
    TestEditor editor(&effect);
    CBitmap* again = editor.getBitmap("TestSkin.png");
    EXPECT_TRUE(again->isLoaded());
    again->forget();
    EXPECT_EQ(ZTEditor::bitmapCacheSize(), 1u);
}

// Hosts may build and delete instances on several threads at once; every editor takes and releases
// the shared bitmaps then. The cache and the reference counts must come out whole.
TEST(BitmapCache, EditorsOnSeveralThreadsShareTheCacheSafely) {
    static const std::vector<uint8_t> png = pngBytes(5, 5);
    static const os::EmbeddedResource table[] = {{"THREADSKIN.PNG", png.data(), png.size()}};
    // Registered before the first thread starts, so the threads only look the resource up.
    os::registerResources(table, 1);
    EditorTestEffect effect; // keeps the cache alive throughout
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&effect] {
            // Each thread has an editor of its own on the common effect, so what they contend for
            // is the cache and the one bitmap's count: 8 * 20000 = 160000 pairs of taking and
            // giving back.
            TestEditor editor(&effect);
            for (int i = 0; i < 20000; ++i)
                editor.getBitmap("ThreadSkin.png")->forget();
        });
    // All threads must have finished before the count is read; one still running could hold a
    // reference of its own.
    for (auto& thread : threads)
        thread.join();
    TestEditor editor(&effect);
    CBitmap* bitmap = editor.getBitmap("ThreadSkin.png");
    EXPECT_EQ(bitmap->getNbReference(), 2); // the cache's and ours: no count was lost or doubled
    bitmap->forget();
}

} // namespace
