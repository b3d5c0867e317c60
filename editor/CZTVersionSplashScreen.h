// The version splash: a click area that lays the about picture over the editor as the frame's
// modal view and prints the version text onto it; a left click on the picture closes it.
#pragma once

#include "kit.h"

#include <cstdint>

class CZTVersionSplashScreen : public CSplashScreen {
public:
    CZTVersionSplashScreen(const CRect& hotRect, CControlListener* listener, int32_t tag, CBitmap* picture,
                           const CRect& displayRect, const CPoint& pictureOffset);
    CZTVersionSplashScreen(const CZTVersionSplashScreen& other);
    ~CZTVersionSplashScreen() override;

    virtual const char* getVersionText() const { return versionText; }
    virtual void setVersionText(const char* text);
    virtual CPoint getTextPosition() const { return textPosition; }
    virtual void setTextPosition(int32_t x, int32_t y);
    virtual CColor getTextColour() const { return textColour; }
    virtual void setTextColour(const CColor& colour) { textColour = colour; }
    virtual CFontDesc* getTextFont() const { return textFont; }
    virtual int32_t getTextSize() const { return textSize; }
    virtual int32_t getTextStyle() const { return textStyle; }
    // size 0 or below: the font's own size; style -1: the font's own style.
    virtual void setTextFont(CFontDesc* font, int32_t size, int32_t style);

    bool isTypeOf(const char* className) const override;
    CView* newCopy() const override { return new CZTVersionSplashScreen(*this); }

protected:
    char* versionText = nullptr;
    CPoint textPosition;
    CColor textColour = kWhiteCColor;
    CFontDesc* textFont = kNormalFont;
    int32_t textSize = 0;
    int32_t textStyle = -1;
};

class CZTVersionSplashScreenView : public CControl {
public:
    CZTVersionSplashScreenView(CZTVersionSplashScreen* owner, const CRect& displayRect,
                               CControlListener* listener, CBitmap* picture, const CPoint& pictureOffset);

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
    bool isTypeOf(const char* className) const override;
    CView* newCopy() const override { return new CZTVersionSplashScreenView(*this); }
    void setOwner(CZTVersionSplashScreen* o) { owner = o; }

protected:
    CZTVersionSplashScreen* owner;
    CPoint pictureOffset;
};
