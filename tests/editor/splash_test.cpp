// The version splash: the hot area opens the about picture as the frame's modal view on a left
// click, a left click on the picture closes it, and the version text sits where its settings say.
#include "EditorFixture.h"

using namespace editortest;

namespace {

class SplashTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        // The about picture: plain black, so the text is all that is bright.
        kit::PixelBuffer black(588, 120);
        for (int32_t y = 0; y < 120; ++y)
            for (int32_t x = 0; x < 588; ++x)
                black.view().row(y)[x] = opaque(0, 0, 0);
        auto* picture = new CBitmap(std::move(black));
        splash = new CZTVersionSplashScreen(CRect(513, 37, 582, 82), &editor, -1, picture,
                                            CRect(0, 0, 588, 120), CPoint(0, 0));
        picture->forget();
        splash->setVersionText("Version 1.1");
        splash->setTextPosition(22, 58);
        splash->setTextFont(kNormalFontSmall, 0, kBoldFace);
        splash->setTextColour(kWhiteCColor);
        frame->addView(splash);
        // Something under the picture that must not see clicks while it is open.
        button = new CZTOnOffButton(CRect(214, 68, 250, 104), &editor, 4, nullptr);
        editor.addControl(frame, button);
        frame->removeView(splash, false);
        frame->addView(splash); // above the button, as the panel adds it last
    }
    CZTVersionSplashScreen* splash = nullptr;
    CZTOnOffButton* button = nullptr;
};

TEST_F(SplashTest, RightClickOnTheHotAreaDoesNothing) {
    EXPECT_EQ(down(540, 50, kRButton), kMouseEventNotHandled);
    EXPECT_EQ(frame->getModalView(), nullptr);
    EXPECT_EQ(splash->getValue(), 0.0f);
}

TEST_F(SplashTest, LeftClickOpensAndAClickOnThePictureCloses) {
    effect.events.clear();
    EXPECT_EQ(down(540, 50, kLButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    ASSERT_NE(frame->getModalView(), nullptr);
    EXPECT_TRUE(frame->getModalView()->isTypeOf("CZTVersionSplashScreenView"));
    EXPECT_EQ(splash->getValue(), 1.0f);
    // The splash's tag (-1) has the indicator bit: its reports reset the indicators.
    EXPECT_EQ(effect.events.size(), 1u);

    // While open, the picture takes every click, also over other controls.
    EXPECT_EQ(down(230, 80, kRButton), kMouseEventNotHandled);
    EXPECT_EQ(button->getValue(), 0.0f);
    EXPECT_EQ(down(230, 80, kLButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(button->getValue(), 0.0f);
    EXPECT_EQ(frame->getModalView(), nullptr);
    EXPECT_EQ(splash->getValue(), 0.0f);
    EXPECT_EQ(effect.events.size(), 2u);

    // The view is kept for the next opening, and the button works again.
    EXPECT_EQ(down(540, 50, kLButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_NE(frame->getModalView(), nullptr);
    down(10, 10, kLButton);
    down(230, 80, kLButton);
    EXPECT_EQ(button->getValue(), 1.0f);
}

TEST_F(SplashTest, VersionTextIsDrawnInItsBox) {
    down(540, 50, kLButton);
    kit::PixelView s = render();
    // The box is 22, 48, 150, 59; every lit pixel lies inside it, and there is text.
    int lit = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 588; ++x)
            if (pixelAt(s, x, y).r > 60) {
                ++lit;
                EXPECT_TRUE(x >= 22 && x < 150 && y >= 48 && y < 59) << x << "," << y;
            }
    EXPECT_GT(lit, 40);
    // Closing shows the panel underneath again.
    down(300, 10, kLButton);
    s = render();
    EXPECT_EQ(pixelAt(s, 30, 54).r, 0);
}

TEST_F(SplashTest, TextSettingsAndCopies) {
    EXPECT_STREQ(splash->getVersionText(), "Version 1.1");
    EXPECT_EQ(splash->getTextPosition(), CPoint(22, 58));
    EXPECT_EQ(splash->getTextSize(), 0);
    EXPECT_EQ(splash->getTextStyle(), kBoldFace);
    EXPECT_EQ(splash->getTextFont(), kNormalFontSmall);
    EXPECT_TRUE(splash->isTypeOf("CZTVersionSplashScreen"));
    EXPECT_TRUE(splash->isTypeOf("CSplashScreen"));
    EXPECT_TRUE(splash->isTypeOf("CControl"));
    EXPECT_FALSE(splash->isTypeOf("CZTAnimKnob"));

    auto* copy = static_cast<CZTVersionSplashScreen*>(splash->newCopy());
    splash->setVersionText("changed");
    EXPECT_STREQ(copy->getVersionText(), "Version 1.1"); // its own copy of the text
    EXPECT_EQ(copy->getTextPosition(), CPoint(22, 58));
    ASSERT_NE(copy->getModalView(), nullptr);
    EXPECT_NE(copy->getModalView(), splash->getModalView());
    copy->forget();

    splash->setVersionText(nullptr);
    EXPECT_EQ(splash->getVersionText(), nullptr);
    down(540, 50, kLButton);
    render(); // no text: only the picture
}

} // namespace
