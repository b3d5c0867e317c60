/*
 * Splits the splash between a click area, which holds the version text and its style, and a modal
 * view, which holds the picture. The view keeps no text of its own: at each draw it asks its
 * owner, so the owner pointer has to name the right click area, also after a copy. A left click on
 * the view travels back to the click area as valueChanged. Each click area owns its text buffer.
 */
#include "CZTVersionSplashScreen.h"

#include <cstring>

namespace {
char* copyText(const char* text) {
    // Null stays null; otherwise the caller owns the copy, terminator included, and must free it
    // with delete[].
    if (!text) return nullptr;
    const size_t length = std::strlen(text);
    auto* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}
} // namespace

CZTVersionSplashScreen::CZTVersionSplashScreen(const CRect& hotRect, CControlListener* l, int32_t t,
                                               CBitmap* picture, const CRect& displayRect,
                                               const CPoint& pictureOffset)
    : CSplashScreen(hotRect, l, t, nullptr) {
    textPosition = CPoint(0, 0);
    // The base class got no picture, as the view carries it. The click area passes itself twice:
    // as the owner to read the text from and as the listener for clicks.
    modalView = new CZTVersionSplashScreenView(this, displayRect, this, picture, pictureOffset);
}

CZTVersionSplashScreen::CZTVersionSplashScreen(const CZTVersionSplashScreen& other)
    : CSplashScreen(other), versionText(copyText(other.versionText)), textPosition(other.textPosition),
      textColour(other.textColour), textFont(other.textFont), textSize(other.textSize),
      textStyle(other.textStyle) {
    // Without this the copy's view would go on reading text and style from the original click
    // area.
    if (auto* view = dynamic_cast<CZTVersionSplashScreenView*>(modalView)) view->setOwner(this);
}

CZTVersionSplashScreen::~CZTVersionSplashScreen() {
    delete[] versionText;
}

void CZTVersionSplashScreen::setVersionText(const char* text) {
    delete[] versionText;
    versionText = copyText(text);
    // The view draws the text, so it is the one that needs repainting.
    if (modalView) modalView->setDirty(true);
}

void CZTVersionSplashScreen::setTextPosition(int32_t x, int32_t y) {
    textPosition = CPoint(x, y);
}

void CZTVersionSplashScreen::setTextFont(CFontDesc* font, int32_t pixels, int32_t style) {
    textFont = font;
    textSize = pixels;
    textStyle = style;
}

bool CZTVersionSplashScreen::isTypeOf(const char* className) const {
    return (className && std::strcmp(className, "CZTVersionSplashScreen") == 0) ||
           CSplashScreen::isTypeOf(className);
}

CZTVersionSplashScreenView::CZTVersionSplashScreenView(CZTVersionSplashScreen* o, const CRect& displayRect,
                                                       CControlListener* l, CBitmap* picture,
                                                       const CPoint& offset)
    : CControl(displayRect, l, 0, picture), owner(o), pictureOffset(offset) {}

void CZTVersionSplashScreenView::draw(CDrawContext* context) {
    if (background) {
        if (transparent)
            background->drawTransparent(context, size, pictureOffset);
        else
            background->draw(context, size, pictureOffset);
    }
    if (owner) {
        CFontDesc* font = owner->getTextFont() ? owner->getTextFont() : kNormalFont;
        // A size of 0 or less means the font's own size, which the box below needs as a real
        // number.
        const int32_t textSize = owner->getTextSize() > 0 ? owner->getTextSize() : font->getSize();
        const CPoint position = owner->getTextPosition();
        // The box's bottom sits size / 6 below the given y, so that y is about the baseline.
        const int32_t left = size.left + position.h;
        const int32_t bottom = size.top + position.v + textSize / 6;
        // For y = 58 and size 12 the bottom is 58 + 2 = 60 and the top 48, both from the view's
        // top edge. The width is fixed at 128 pixels.
        const CRect box(left, bottom - textSize, left + 128, bottom);
        context->setFont(font, textSize, owner->getTextStyle());
        context->setFontColor(owner->getTextColour());
        context->drawString(owner->getVersionText(), box, false, kLeftText);
    }
    setDirty(false);
}

CMouseEventResult CZTVersionSplashScreenView::onMouseDown(CPoint&, const int32_t& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    // Passes the view itself as the sender; the listener decides what the click does.
    if (listener) listener->valueChanged(this);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

bool CZTVersionSplashScreenView::isTypeOf(const char* className) const {
    return (className && std::strcmp(className, "CZTVersionSplashScreenView") == 0) ||
           CControl::isTypeOf(className);
}
