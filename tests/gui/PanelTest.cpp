// The de-esser panel off screen: its rectangle, the eight controls and what is registered, the
// meter's lamps, the mode pair's visibility, the click cases of the pairs and the knob, and the
// lit filter button, checked on the frame's drawn image against the skin pictures.
#include "PanelTestSupport.h"

#include "CZTControls.h"
#include "CZTVersionSplashScreen.h"

#include <cmath>

namespace paneltest {
namespace {

constexpr int32_t kSetParameter = static_cast<int32_t>(ZTHostAction::SetParameter);

TEST_F(PanelTest, RectangleIsTheBackgroundsSizeBeforeAnyOpen) {
    CRect rect;
    ASSERT_TRUE(editor->getRect(rect));
    EXPECT_EQ(rect, CRect(0, 0, 588, 120));
    EXPECT_FALSE(editor->isOpen());
}

// A host's scan creates instances (and their editors) only to ask names and sizes: no picture may be
// decoded before the panel opens. Then the background is decoded once and kept for further opens.
TEST_F(PanelTest, NoPictureIsDecodedBeforeTheFirstOpen) {
    EXPECT_EQ(ZTEditor::bitmapCacheSize(), 0u);
    OffscreenDeEsserEditor second(effect.get());
    EXPECT_EQ(ZTEditor::bitmapCacheSize(), 0u);
    openEditor();
    const size_t decoded = ZTEditor::bitmapCacheSize();
    EXPECT_GE(decoded, 1u);
    editor->close();
    openEditor();
    EXPECT_EQ(ZTEditor::bitmapCacheSize(), decoded);
}

TEST_F(PanelTest, FrameHoldsTheEightControlsOfTheLayoutAndSevenAreRegistered) {
    openEditor();
    struct Expected {
        const char* type;
        CRect rect;
        int32_t tag;
    };
    const Expected table[] = {
        {"CMovieBitmap", {222, 24, 291, 43}, static_cast<int32_t>(kTagMeter)},
        {"CZTAnimKnob", {110, 27, 185, 102}, 3},
        {"CZTOnOffButton", {214, 68, 250, 104}, 4},
        {"CZTOnOffButton", {268, 68, 304, 104}, 5},
        {"CZTOnOffButton", {322, 68, 358, 104}, 2},
        {"CZTMultiOnOffButton", {400, 32, 474, 68}, 0},
        {"CZTMultiOnOffButton", {400, 68, 474, 104}, 1},
        {"CZTVersionSplashScreen", {513, 37, 582, 82}, -1},
    };
    ASSERT_EQ(frame()->getNbViews(), 8);
    const std::vector<CControl*>& registered = editor->getControls();
    ASSERT_EQ(registered.size(), 7u);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(table[i].type);
        CView* view = frame()->getView(i);
        EXPECT_TRUE(view->isTypeOf(table[i].type));
        EXPECT_EQ(view->getViewSize(), table[i].rect);
        CControl* control = dynamic_cast<CControl*>(view);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->getTag(), table[i].tag);
        if (i < 7) {
            EXPECT_EQ(registered[i], control) << "registered in layout order";
        }
    }
    EXPECT_EQ(dynamic_cast<CSplashScreen*>(frame()->getView(7))->getModalView()->getViewSize(),
              CRect(0, 0, 588, 120));
}

TEST_F(PanelTest, VersionAreaCarriesTheVersionLineInWhiteSmallBold) {
    openEditor();
    auto* splash = dynamic_cast<CZTVersionSplashScreen*>(frame()->getView(7));
    ASSERT_NE(splash, nullptr);
    EXPECT_STREQ(splash->getVersionText(), "Version 1.1");
    EXPECT_EQ(splash->getTextPosition(), CPoint(22, 58));
    EXPECT_EQ(splash->getTextFont(), kNormalFontSmall);
    EXPECT_EQ(splash->getTextSize(), 0);
    EXPECT_EQ(splash->getTextStyle(), 1);
    EXPECT_EQ(splash->getTextColour(), kWhiteCColor);

    // A click on the logo lays the about picture over the panel with the line printed in its window.
    click(540, 60);
    idle();
    ASSERT_NE(frame()->getModalView(), nullptr);
    const kit::PixelBuffer about = loadSkin("About.png");
    EXPECT_GT(differingPixels(image(), CRect(22, 48, 150, 59), about, CPoint(22, 48)), 20)
        << "the version text is drawn";
    EXPECT_EQ(differingPixels(image(), CRect(200, 0, 588, 120), about, CPoint(200, 0)), 0)
        << "the rest is the picture";
    click(300, 60);
    idle();
    EXPECT_EQ(frame()->getModalView(), nullptr);
}

TEST_F(PanelTest, MeterLightsTheSegmentOfItsValue) {
    openEditor();
    const kit::PixelBuffer meter = loadSkin("MeterGR.png");
    const struct {
        float value;
        int picture; // 0 none; 1 the rightmost segment ... 10 the leftmost
    } cases[] = {{0.0f, 0},   {0.04f, 0}, {0.05f, 1}, {0.3f, 3},
                 {0.96f, 10}, {1.0f, 10}, {1.3f, 10}, {0.04f, 0}};
    for (const auto& c : cases) {
        effect->meter0 = c.value;
        idle();
        EXPECT_EQ(differingPixels(image(), CRect(222, 24, 291, 43), meter, pictureOf(meter, c.picture, 11)),
                  0)
            << "meter " << c.value << " shows picture " << c.picture;
    }
}

TEST_F(PanelTest, ModePairHiddenInMonoAndShownAfterTheChangeToStereo) {
    ASSERT_TRUE(effect->setChannelConfig(1, 1));
    openEditor();
    CView* modes = frame()->getView(6);
    EXPECT_FALSE(modes->isVisible());
    const kit::PixelBuffer background = loadSkin("Background.png");
    // Only the background shows in the pair's place.
    const CRect pair(400, 68, 474, 104);
    EXPECT_EQ(differingPixels(image(), pair, background, CPoint(pair.left, pair.top)), 0);
    click(418, 86); // where M would be: nothing happens
    EXPECT_TRUE(requestsOf(kSetParameter).empty());

    ASSERT_TRUE(effect->setChannelConfig(2, 2));
    effect->setParameterNormalized(3, 0.5f, false, true); // the next change of the change count
    idle();
    EXPECT_TRUE(modes->isVisible());
    const kit::PixelBuffer button = loadSkin("Button.png");
    EXPECT_EQ(differingPixels(image(), CRect(400, 68, 436, 104), button, pictureOf(button, 0, 2)), 0)
        << "M drawn, dark (Left/Right)";
}

TEST_F(PanelTest, ClicksOnThePairsSendTheirValues) {
    effect->setParameterNormalized(1, 2.0f / 3.0f, false, true); // Mode "Side"
    openEditor();
    const int32_t m[2] = {418, 86}, s[2] = {456, 86}, a[2] = {418, 50}, b[2] = {456, 50};
    struct Step {
        const int32_t* at;
        int32_t index;
        float sent;
        int32_t stepAfter;
    };
    const Step steps[] = {
        {m, 1, 1.0f, 3},        // M with "Side": "Mid/Side"
        {s, 1, 1.0f / 3.0f, 1}, // then S: "Mid"
        {a, 0, 0.0f, 0},        // A while A is lit: still sent
        {b, 0, 1.0f, 1},        // B
        {b, 0, 1.0f, 1},        {a, 0, 0.0f, 0},
    };
    for (const Step& step : steps) {
        requests.clear();
        click(step.at[0], step.at[1]);
        const std::vector<HostRequest> sent = requestsOf(kSetParameter);
        ASSERT_EQ(sent.size(), 1u) << "click at " << step.at[0] << "," << step.at[1];
        EXPECT_EQ(sent[0].index, step.index);
        EXPECT_NEAR(sent[0].value, step.sent, 1e-6);
        EXPECT_EQ(effect->getParameterStep(step.index), step.stepAfter);
        // The gesture is bracketed for the host.
        // Every control first asks whether a context action takes the click, at the mouse position.
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.front(), (HostRequest{static_cast<int32_t>(ZTHostAction::ModifierClick),
                                                 step.at[0] * 65536 + step.at[1], 0.0f}));
        const std::vector<HostRequest> gesture = gestureRequests();
        ASSERT_GE(gesture.size(), 3u);
        EXPECT_EQ(gesture.front(),
                  (HostRequest{static_cast<int32_t>(ZTHostAction::BeginEdit), step.index, 0.0f}));
        EXPECT_EQ(gesture.back(),
                  (HostRequest{static_cast<int32_t>(ZTHostAction::EndEdit), step.index, 0.0f}));
        idle(600);
    }
}

TEST_F(PanelTest, ControlClickOnTheKnobGoesToTheDefaultAndBack) {
    effect->setParameterNormalized(3, 0.6f, false, true);
    openEditor();
    const float expected[] = {0.0f, 0.6f, 0.0f};
    for (float value : expected) {
        requests.clear();
        click(147, 64, kLButton | kControl);
        const std::vector<HostRequest> sent = requestsOf(kSetParameter);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].index, 3);
        EXPECT_NEAR(sent[0].value, value, 1e-6);
        EXPECT_NEAR(effect->getParameterNormalized(3), value, 1e-6);
        idle(600);
    }
    // The knob shows its value: picture trunc(60 * 0 + 0.5) = 0 after the last click.
    const kit::PixelBuffer knob = loadSkin("Knob.png");
    EXPECT_EQ(differingPixels(image(), CRect(110, 27, 185, 102), knob, pictureOf(knob, 0, 61)), 0);
}

TEST_F(PanelTest, FilterButtonIsLitForFemaleAndDarkForMale) {
    openEditor();
    const kit::PixelBuffer button = loadSkin("Button.png");
    const CRect filter(268, 68, 304, 104);
    const struct {
        float value;
        int picture;
    } cases[] = {{1.0f, 1}, {0.0f, 0}, {1.0f, 1}};
    for (const auto& c : cases) {
        effect->setParameterNormalized(5, c.value, false, true);
        idle();
        EXPECT_EQ(differingPixels(image(), filter, button, pictureOf(button, c.picture, 2)), 0)
            << "Filter " << c.value;
    }
}

TEST_F(PanelTest, KnobPictureFollowsTheParameter) {
    openEditor();
    const kit::PixelBuffer knob = loadSkin("Knob.png");
    for (float value : {0.0f, 0.25f, 0.5f, 1.0f}) {
        effect->setParameterNormalized(3, value, false, true);
        idle();
        const int picture = static_cast<int>(60 * value + 0.5f);
        EXPECT_EQ(differingPixels(image(), CRect(110, 27, 185, 102), knob, pictureOf(knob, picture, 61)), 0)
            << value;
    }
}

TEST_F(PanelTest, ReopenBuildsAFreshFrameAndCloseLeavesTheRectangle) {
    openEditor();
    editor->close();
    EXPECT_FALSE(editor->isOpen());
    EXPECT_EQ(frame(), nullptr);
    EXPECT_TRUE(editor->getControls().empty());
    CRect rect;
    ASSERT_TRUE(editor->getRect(rect));
    EXPECT_EQ(rect, CRect(0, 0, 588, 120));
    openEditor();
    EXPECT_EQ(frame()->getNbViews(), 8);
    EXPECT_EQ(editor->getControls().size(), 7u);
}

TEST_F(PanelTest, SecondOpenWithoutCloseRebuildsThePanelCleanly) {
    openEditor();
    ASSERT_TRUE(editor->open(reinterpret_cast<void*>(0x2)));
    EXPECT_EQ(frame()->getNbViews(), 8);
    EXPECT_EQ(editor->getControls().size(), 7u) << "only the new frame's controls are registered";
    effect->setParameterNormalized(5, 1.0f, false, true);
    idle(); // refreshes every registered control: none may belong to the old frame
    EXPECT_EQ(editor->getControls()[3]->getValue(), 1.0f);
}

} // namespace
} // namespace paneltest
