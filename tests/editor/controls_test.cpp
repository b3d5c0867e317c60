// The framework controls driven through the frame's mouse and wheel dispatch: knob drag modes,
// fine adjustment, the default toggle, wheel steps, buttons and button groups, and what they draw.
#include "EditorFixture.h"

#include <cmath>
#include <numbers>

using namespace editortest;

namespace {

constexpr int kKnobLeft = 110, kKnobTop = 27;

class KnobTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        CBitmap* strip = makeStrip(75, 75, 61);
        knob = new CZTAnimKnob(CRect(0, 0, 75, 75).offset(kKnobLeft, kKnobTop), &editor, 3, strip);
        strip->forget();
        editor.addControl(frame, knob);
        render();
    }
    // A point at `degrees` (counter-clockwise from the right, y up) around the knob's centre.
    CPoint onCircle(double degrees) {
        const double a = degrees * std::numbers::pi / 180.0;
        return CPoint(kKnobLeft + static_cast<int>(std::lround(37.5 + 30 * std::cos(a))),
                      kKnobTop + static_cast<int>(std::lround(37.5 - 30 * std::sin(a))));
    }
    CMouseEventResult downAt(CPoint p, int32_t buttons = kLButton) { return down(p.h, p.v, buttons); }
    CMouseEventResult moveTo(CPoint p, int32_t buttons = kLButton) { return move(p.h, p.v, buttons); }

    // The begin/end requests and gesture notifications the host received, in order.
    std::vector<int32_t> gestureActions() const {
        std::vector<int32_t> actions;
        for (const HostCall& call : effect.editorCalls())
            if (call.action != int32_t(ZTHostAction::SetParameter) &&
                call.action != int32_t(ZTHostAction::ModifierClick))
                actions.push_back(call.action);
        return actions;
    }

    CZTAnimKnob* knob = nullptr;
};

struct LinearCase {
    const char* name;
    int32_t heldFromStart;
    float expected; // after 100 px up from 0.25
};

TEST_F(KnobTest, LinearDragFollowsDistanceAndShiftSlowsFourfold) {
    editor.setKnobMode(kLinearMode);
    for (const LinearCase& c : {LinearCase{"plain", 0, 0.75f}, LinearCase{"shift", kShift, 0.375f}}) {
        SCOPED_TRACE(c.name);
        knob->setValue(0.25f);
        EXPECT_EQ(down(140, 60, kLButton | c.heldFromStart), kMouseEventHandled);
        EXPECT_EQ(move(140, -40, kLButton | c.heldFromStart), kMouseEventHandled);
        EXPECT_NEAR(knob->getValue(), c.expected, 1e-5);
        EXPECT_EQ(up(140, -40, c.heldFromStart), kMouseEventHandled);
    }
    // Right is as good as up; the value is clamped at the ends.
    knob->setValue(0.25f);
    down(140, 60, kLButton);
    move(190, 60, kLButton);
    EXPECT_NEAR(knob->getValue(), 0.5f, 1e-5);
    move(140, -400, kLButton);
    EXPECT_EQ(knob->getValue(), 1.0f);
    up(140, -400, 0);
}

TEST_F(KnobTest, ShiftPressedMidDragKeepsTheValueAndContinuesAtAQuarterSpeed) {
    editor.setKnobMode(kLinearMode);
    knob->setValue(0.25f);
    down(140, 60, kLButton);
    move(140, 20, kLButton); // 40 px
    EXPECT_NEAR(knob->getValue(), 0.45f, 1e-5);
    // The move on which Shift appears still counts at the old speed, so nothing jumps ...
    move(140, 19, kLButton | kShift);
    EXPECT_NEAR(knob->getValue(), 0.25f + 41.0f / 200.0f, 1e-5);
    // ... and from there on a pixel moves a quarter as far.
    move(140, -20, kLButton | kShift); // 39 more
    EXPECT_NEAR(knob->getValue(), 0.455f + 39.0f / 800.0f, 1e-5);
    move(140, -30, kLButton); // Shift released: that move still fine, the next at full speed
    EXPECT_NEAR(knob->getValue(), 0.455f + 49.0f / 800.0f, 1e-5);
    move(140, -40, kLButton);
    EXPECT_NEAR(knob->getValue(), 0.455f + 49.0f / 800.0f + 10.0f / 200.0f, 1e-5);
    up(140, -30, 0);
}

TEST_F(KnobTest, AltForcesLinearModeInCircularMode) {
    knob->setValue(0.25f);
    down(140, 60, kLButton | kAlt);
    move(140, 10, kLButton | kAlt);
    EXPECT_NEAR(knob->getValue(), 0.5f, 1e-5);
    up(140, 10, 0);
}

TEST_F(KnobTest, CircularModeMapsTheAngleAcrossThreeHundredDegreesCentredOnTop) {
    struct Case {
        double degrees;
        float expected;
    };
    // Start at 240 degrees (lower left), clockwise through the top (90) to 300 (lower right).
    for (const Case& c :
         {Case{240, 0.0f}, Case{90, 0.5f}, Case{165, 0.25f}, Case{15, 0.75f}, Case{300, 1.0f}}) {
        SCOPED_TRACE(c.degrees);
        knob->setValue(0.5f);
        downAt(onCircle(c.degrees));
        EXPECT_NEAR(knob->getValue(), c.expected, 0.02);
        up(0, 0, 0);
    }
}

TEST_F(KnobTest, CircularDragAcrossTheGapPinsTheValueAtTheEndItCameFrom) {
    knob->setValue(0.9f);
    downAt(onCircle(310));
    EXPECT_NEAR(knob->getValue(), 290.0f / 300.0f, 0.02);
    moveTo(onCircle(280)); // in the gap, nearer the end
    EXPECT_EQ(knob->getValue(), 1.0f);
    moveTo(onCircle(260)); // nearer the start: the guard keeps the maximum
    EXPECT_EQ(knob->getValue(), 1.0f);
    moveTo(onCircle(230)); // back inside the travel near the minimum: still pinned
    EXPECT_EQ(knob->getValue(), 1.0f);
    moveTo(onCircle(320)); // back near the maximum: follows again
    EXPECT_NEAR(knob->getValue(), 280.0f / 300.0f, 0.02);
    up(0, 0, 0);

    // And from the low end.
    knob->setValue(0.1f);
    downAt(onCircle(230));
    EXPECT_NEAR(knob->getValue(), 10.0f / 300.0f, 0.02);
    moveTo(onCircle(250));
    EXPECT_EQ(knob->getValue(), 0.0f);
    moveTo(onCircle(290));
    EXPECT_EQ(knob->getValue(), 0.0f);
    up(0, 0, 0);
}

TEST_F(KnobTest, RelativeCircularModeMovesFromTheValueAtMouseDown) {
    editor.setKnobMode(kRelativCircularMode);
    knob->setValue(0.5f);
    downAt(onCircle(200)); // anywhere: no jump on the press
    EXPECT_NEAR(knob->getValue(), 0.5f, 1e-5);
    moveTo(onCircle(170)); // 30 degrees clockwise = a tenth of 300
    EXPECT_NEAR(knob->getValue(), 0.6f, 0.01);
    moveTo(onCircle(230)); // 30 degrees anticlockwise of the press
    EXPECT_NEAR(knob->getValue(), 0.4f, 0.01);
    up(0, 0, 0);
}

TEST_F(KnobTest, DragIsOneGestureReportedToTheHost) {
    editor.setKnobMode(kLinearMode);
    knob->setValue(0.25f);
    render();
    effect.calls.clear();
    down(140, 60, kLButton);
    move(140, 40, kLButton);
    move(140, 40, kLButton); // same point: nothing
    up(140, 40, 0);
    using A = ZTHostAction;
    // The press first asks whether a context action takes it (pointer position packed, here 0, 0).
    const std::vector<HostCall> expected{
        {int32_t(A::ModifierClick), 0, 0.0f}, {int32_t(A::BeginEdit), 3, 0.0f},
        {int32_t(A::GestureBegin), 3, 0.0f},  {int32_t(A::SetParameter), 3, 0.35f},
        {int32_t(A::GestureEnd), 3, 0.0f},    {int32_t(A::EndEdit), 3, 0.0f}};
    const auto calls = effect.editorCalls();
    ASSERT_EQ(calls.size(), expected.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].action, expected[i].action) << i;
        EXPECT_EQ(calls[i].index, expected[i].index) << i;
        EXPECT_NEAR(calls[i].value, expected[i].value, 1e-5) << i;
    }
    // Moves without the left button are not the knob's.
    CPoint elsewhere(1, 1);
    EXPECT_EQ(knob->onMouseMoved(elsewhere, 0), kMouseEventNotImplemented);
}

// A wheel turn while the left button drags a knob would open a second gesture on top of the first,
// and the editor keeps one editing index: the drag's end would then go missing for the host and the
// effect. While a drag runs the frame leaves the wheel alone.
TEST_F(KnobTest, WheelDuringADragLeavesTheDragsGestureWhole) {
    editor.setKnobMode(kLinearMode);
    knob->setValue(0.25f);
    render();
    effect.calls.clear();
    down(140, 60, kLButton);
    move(140, 50, kLButton);
    EXPECT_FALSE(frame->onWheel(CPoint(140, 50), 3.0f, kLButton));
    EXPECT_NEAR(knob->getValue(), 0.3f, 1e-5);
    up(140, 50, 0);
    using A = ZTHostAction;
    EXPECT_EQ(gestureActions(), (std::vector<int32_t>{int32_t(A::BeginEdit), int32_t(A::GestureBegin),
                                                      int32_t(A::GestureEnd), int32_t(A::EndEdit)}));
    EXPECT_TRUE(frame->onWheel(CPoint(140, 50), 1.0f, 0)) << "after the drag the wheel works again";
}

// The same for a second button pressed during a drag: it must not start another gesture on the
// knob, and the host hears one begin and one end.
TEST_F(KnobTest, SecondButtonPressedDuringADragStartsNoSecondGesture) {
    editor.setKnobMode(kLinearMode);
    knob->setValue(0.25f);
    render();
    effect.calls.clear();
    down(140, 60, kLButton);
    move(140, 50, kLButton);
    EXPECT_EQ(down(140, 50, kLButton | kRButton), kMouseEventNotHandled);
    up(140, 50, kLButton | kRButton);
    up(140, 50, kLButton);
    int32_t begins = 0, ends = 0, gestureBegins = 0, gestureEnds = 0;
    for (const HostCall& call : effect.editorCalls()) {
        begins += call.action == int32_t(ZTHostAction::BeginEdit);
        ends += call.action == int32_t(ZTHostAction::EndEdit);
        gestureBegins += call.action == int32_t(ZTHostAction::GestureBegin);
        gestureEnds += call.action == int32_t(ZTHostAction::GestureEnd);
    }
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(gestureBegins, 1);
    EXPECT_EQ(gestureEnds, 1);
    EXPECT_EQ(down(140, 50, kLButton), kMouseEventHandled) << "the next press starts a drag again";
    up(140, 50, kLButton);
}

// Closing the window in the middle of a drag: the frame and the knob go, no mouse-up ever comes,
// yet the host must not keep the parameter touched and the effect must see its gesture end.
TEST_F(KnobTest, ClosingTheEditorMidDragEndsTheEditAndTheGesture) {
    editor.setKnobMode(kLinearMode);
    knob->setValue(0.25f);
    render();
    effect.calls.clear();
    down(140, 60, kLButton);
    move(140, 50, kLButton);
    editor.close();
    using A = ZTHostAction;
    EXPECT_EQ(gestureActions(), (std::vector<int32_t>{int32_t(A::BeginEdit), int32_t(A::GestureBegin),
                                                      int32_t(A::GestureEnd), int32_t(A::EndEdit)}));
    effect.calls.clear();
    editor.close();
    EXPECT_TRUE(effect.editorCalls().empty()) << "a second close sends nothing";
    editor.open(reinterpret_cast<void*>(1)); // the fixture's tear-down closes an open editor
}

TEST_F(KnobTest, ControlClickTogglesBetweenDefaultAndThePreviousValue) {
    knob->setDefaultValue(0.0f);
    knob->setValue(0.6f);
    for (float expected : {0.0f, 0.6f, 0.0f}) {
        EXPECT_EQ(down(140, 60, kLButton | kControl), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
        EXPECT_FLOAT_EQ(knob->getValue(), expected);
    }
    EXPECT_FLOAT_EQ(effect.getParameterNormalized(3), 0.0f); // the last click reached the effect
}

TEST_F(KnobTest, FirstControlClickAtTheDefaultStaysThere) {
    EXPECT_FLOAT_EQ(knob->getDefaultValue(), 0.3f); // taken from the effect by addControl
    knob->setValue(0.3f);
    down(140, 60, kLButton | kControl);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.3f);
}

TEST_F(KnobTest, ModifierClickTakenByTheHostLeavesTheKnobAlone) {
    editor.setHostRequestHandler(0, [](intptr_t, int32_t action, int32_t, float, intptr_t, int32_t) {
        return action == static_cast<int32_t>(ZTHostAction::ModifierClick);
    });
    knob->setValue(0.4f);
    EXPECT_EQ(down(140, 60, kLButton | kControl), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.4f);
    EXPECT_EQ(down(140, 60, kRButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
}

TEST_F(KnobTest, RightClickIsNotTaken) {
    EXPECT_EQ(down(140, 60, kRButton), kMouseEventNotHandled);
}

TEST_F(KnobTest, WheelStepsFollowThePictureCountAndShift) {
    struct Case {
        const char* name;
        float distance;
        int32_t buttons;
        float step;
    };
    for (const Case& c : {Case{"two units", 2.0f, 0, 1.0f / 15.0f}, Case{"shift", 2.0f, kShift, 1.0f / 60.0f},
                          Case{"down one", -1.0f, 0, -1.0f / 30.0f}}) {
        SCOPED_TRACE(c.name);
        knob->setValue(0.5f);
        EXPECT_TRUE(frame->onWheel(CPoint(140, 60), c.distance, c.buttons));
        EXPECT_NEAR(knob->getValue(), 0.5f + c.step, 1e-5);
    }
    // The wheel is a gesture for the host, but not for the effect's gesture notifications.
    effect.calls.clear();
    frame->onWheel(CPoint(140, 60), 1.0f, 0);
    for (const HostCall& call : effect.calls)
        EXPECT_NE(call.action, static_cast<int32_t>(ZTHostAction::GestureBegin));
    EXPECT_EQ(effect.editorCalls().front().action, static_cast<int32_t>(ZTHostAction::BeginEdit));
    EXPECT_EQ(effect.editorCalls().back().action, static_cast<int32_t>(ZTHostAction::EndEdit));
    EXPECT_FALSE(knob->isWheelEditing());

    knob->setWheelEnabled(false);
    EXPECT_FALSE(frame->onWheel(CPoint(140, 60), 1.0f, 0));
}

TEST_F(KnobTest, DrawsThePictureItsValueSelects) {
    for (float v : {0.0f, 0.5f, 0.51f, 1.0f}) {
        knob->setValue(v);
        const int expected = static_cast<int>(60 * v + 0.5f);
        EXPECT_EQ(pictureShownAt(render(), kKnobLeft + 37, kKnobTop + 37), expected) << v;
    }
}

TEST_F(KnobTest, HighlightDrawsCornerMarksInsideTheFocusRectangle) {
    knob->setValue(0.0f); // picture 0: red channel 0
    knob->setFocusRect(CRect(9, 9, 67, 67));
    editor.setParameterHighlight(3, 1);
    kit::PixelView s = render();
    EXPECT_GT(pixelAt(s, kKnobLeft + 9, kKnobTop + 9).r, 150);   // top-left corner
    EXPECT_GT(pixelAt(s, kKnobLeft + 13, kKnobTop + 9).r, 150);  // its arm, 4 px long
    EXPECT_EQ(pixelAt(s, kKnobLeft + 14, kKnobTop + 9).r, 0);    // and no longer
    EXPECT_GT(pixelAt(s, kKnobLeft + 66, kKnobTop + 66).r, 150); // bottom-right corner
    EXPECT_EQ(pixelAt(s, kKnobLeft + 37, kKnobTop + 9).r, 0);    // no line between the corners
    editor.setParameterHighlight(3, 0);
    EXPECT_EQ(pixelAt(render(), kKnobLeft + 9, kKnobTop + 9).r, 0);
}

TEST_F(KnobTest, ValueReadOutIsShownWhileDragging) {
    editor.setKnobMode(kLinearMode);
    knob->setValueDisplay(40, 1.0f, {0, 0, 0, 255}, {255, 255, 255, 255}, {255, 255, 255, 255});
    knob->setValue(0.0f);
    render();
    // Box 40 x 14 centred horizontally, at the bottom: left 110 + 17, top 27 + trunc(60 * 1 + 0.5).
    const int left = kKnobLeft + 17, top = kKnobTop + 60;
    down(140, 60, kLButton);
    EXPECT_TRUE(knob->isValueDisplayShown());
    kit::PixelView s = render();
    EXPECT_EQ(pixelAt(s, left, top).r, 255);           // outline
    EXPECT_EQ(pixelAt(s, left + 39, top + 13).r, 255); // opposite corner
    EXPECT_EQ(pixelAt(s, left + 1, top + 1).g, 0);     // fill (the picture would be green)
    EXPECT_EQ(pixelAt(s, left - 1, top).g, 255);       // just outside: the knob's picture
    up(140, 60, 0);
    EXPECT_FALSE(knob->isValueDisplayShown());
    EXPECT_EQ(pixelAt(render(), left, top).g, 255);
}

TEST_F(KnobTest, CopiesTakeOverTheSettingsAndDrawAtTheirOwnPlace) {
    knob->setFocusRect(CRect(9, 9, 67, 67));
    knob->setHighlight(true, {255, 0, 0, 255});
    knob->setValue(0.0f);
    render(); // resolves the knob's control, editor and effect
    auto* copy = static_cast<CZTAnimKnob*>(knob->newCopy());
    EXPECT_TRUE(copy->isTypeOf("CZTAnimKnob"));
    EXPECT_TRUE(copy->isTypeOf("CAnimKnob"));
    EXPECT_TRUE(copy->isTypeOf("CKnob"));
    EXPECT_FALSE(copy->isTypeOf("CZTOnOffButton"));
    EXPECT_EQ(copy->getTag(), 3);
    EXPECT_EQ(copy->getDefaultValue(), knob->getDefaultValue());
    EXPECT_EQ(copy->getNumSubPixmaps(), 61);
    EXPECT_TRUE(copy->isHighlighted());
    EXPECT_EQ(copy->getFocusRect(), CRect(9, 9, 67, 67));
    EXPECT_EQ(copy->getNbReference(), 1);
    copy->setViewSize(CRect(300, 27, 375, 102));
    frame->addView(copy);
    kit::PixelView s = render();
    EXPECT_GT(pixelAt(s, 309, 36).r, 150); // the copy's own corner mark
}

class ButtonTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        strip = makeStrip(36, 36, 2);
    }
    void TearDown() override {
        strip->forget();
        EditorTest::TearDown();
    }
    CZTMultiOnOffButton* addGroup(bool bitmask, bool reversed, int32_t tag) {
        auto* group =
            new CZTMultiOnOffButton(CRect(400, 32, 474, 68), &editor, tag, strip, 2, 1, bitmask, reversed);
        editor.addControl(frame, group);
        return group;
    }
    CBitmap* strip = nullptr;
};

TEST_F(ButtonTest, TypeQueriesAndCopies) {
    auto* group = addGroup(true, true, 1);
    group->setValue(1.0f / 3.0f);
    auto* copy = static_cast<CZTMultiOnOffButton*>(group->newCopy());
    EXPECT_TRUE(copy->isTypeOf("CZTMultiOnOffButton"));
    EXPECT_TRUE(copy->isTypeOf("COnOffButton"));
    EXPECT_FALSE(copy->isTypeOf("CZTOnOffButton"));
    EXPECT_EQ(copy->getStateCount(), 4);
    EXPECT_EQ(copy->getValue(), 1.0f / 3.0f);
    copy->forget();
    auto* button = new CZTOnOffButton(CRect(214, 68, 250, 104), &editor, 4, strip);
    auto* buttonCopy = button->newCopy();
    EXPECT_TRUE(buttonCopy->isTypeOf("CZTOnOffButton"));
    EXPECT_EQ(static_cast<CControl*>(buttonCopy)->getTag(), 4);
    buttonCopy->forget();
    button->forget();
}

TEST_F(ButtonTest, ToggleSwitchesAtHalf) {
    auto* button = new CZTOnOffButton(CRect(214, 68, 250, 104), &editor, 4, strip);
    editor.addControl(frame, button);
    struct Case {
        float before, after;
    };
    for (const Case& c : {Case{0.5f, 0.0f}, Case{0.49f, 1.0f}, Case{1.0f, 0.0f}, Case{0.0f, 1.0f}}) {
        button->setValue(c.before);
        EXPECT_EQ(down(220, 80, kLButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
        EXPECT_EQ(button->getValue(), c.after) << c.before;
        EXPECT_EQ(effect.getParameterNormalized(4), c.after);
    }
    EXPECT_EQ(down(220, 80, kRButton), kMouseEventNotHandled);
}

TEST_F(ButtonTest, ToggleDrawsUpperHalfOffAndLowerHalfOn) {
    auto* button = new CZTOnOffButton(CRect(214, 68, 250, 104), &editor, 4, strip);
    editor.addControl(frame, button);
    for (float v : {0.0f, 0.49f, 0.5f, 1.0f}) {
        button->setValue(v);
        EXPECT_EQ(pictureShownAt(render(), 230, 85), v >= 0.5f ? 1 : 0) << v;
    }
}

TEST_F(ButtonTest, RadioCellsSelectTheClickedCellWithBoundaries) {
    auto* group = addGroup(false, false, 0);
    struct Case {
        int x;
        float value;
    };
    // Cells are 37 px of the 74: pixel 37 is the first of the right cell, 73 the last.
    for (const Case& c : {Case{437, 1.0f}, Case{436, 0.0f}, Case{473, 1.0f}, Case{400, 0.0f}}) {
        down(c.x, 50, kLButton);
        EXPECT_EQ(group->getValue(), c.value) << c.x;
    }
    group->setValue(1.0f);
    kit::PixelView s = render();
    EXPECT_EQ(pictureShownAt(s, 456, 50), 1); // right cell lit (438..474)
    EXPECT_EQ(pictureShownAt(s, 418, 50), 0);
    EXPECT_EQ(pixelAt(s, 437, 50).g, 0); // the 2 px gap between the cells shows the frame (black)
}

TEST_F(ButtonTest, BitCellsToggleTheirOwnBit) {
    auto* group = addGroup(true, false, 1);
    group->setValue(0.0f);
    for (auto [x, value] : {std::pair{456, 2.0f / 3.0f}, std::pair{418, 1.0f}, std::pair{456, 1.0f / 3.0f}}) {
        down(x, 50, kLButton);
        EXPECT_NEAR(group->getValue(), value, 1e-6) << x;
    }
    group->setValue(2.0f / 3.0f); // S only
    kit::PixelView s = render();
    EXPECT_EQ(pictureShownAt(s, 418, 50), 0);
    EXPECT_EQ(pictureShownAt(s, 456, 50), 1);
}

TEST_F(ButtonTest, ReversedCellsCountFromTheOtherEnd) {
    auto* group = addGroup(false, true, 0);
    down(410, 50, kLButton);
    EXPECT_EQ(group->getValue(), 1.0f);
    kit::PixelView s = render();
    EXPECT_EQ(pictureShownAt(s, 418, 50), 1); // the left cell shows cell 1
    EXPECT_EQ(pictureShownAt(s, 456, 50), 0);
}

TEST_F(ButtonTest, MovieBitmapShowsTheRoundedPictureOfItsValue) {
    CBitmap* meter = makeStrip(69, 19, 11);
    auto* movie = new CMovieBitmap(CRect(222, 24, 291, 43), &editor, static_cast<int32_t>(kTagMeter), meter);
    meter->forget();
    editor.addControl(frame, movie);
    struct Case {
        float value;
        int picture;
    };
    for (const Case& c : {Case{0.0f, 0}, Case{0.04f, 0}, Case{0.05f, 1}, Case{0.5f, 5}, Case{0.96f, 10},
                          Case{1.0f, 10}, Case{1.3f, 10}, Case{-0.2f, 0}}) {
        movie->setValue(c.value);
        EXPECT_EQ(pictureShownAt(render(), 250, 30), c.picture) << c.value;
    }
}

} // namespace
