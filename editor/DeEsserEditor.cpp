// The de-esser's panel (see DeEsserEditor.h): the layout of the skin and the mode pair's rule.
#include "DeEsserEditor.h"

#include "CZTControls.h"
#include "CZTVersionSplashScreen.h"
#include "DeEsserParameterIndex.h"
#include "TZMVersion.h"

#include <new>
#include <utility>

namespace {

constexpr int32_t kMeterPictures = 11;
constexpr int32_t kKnobPictures = 61;
constexpr int32_t kButtonPictures = 2;
constexpr int32_t kPairGap = 2; // pixels between the two cells of a pair

// Where the skin puts things (left, top in editor pixels).
const CPoint kMeterAt{222, 24};
const CPoint kKnobAt{110, 27};
constexpr int32_t kButtonTop = 68;
const CPoint kSettingPairAt{400, 32};
const CPoint kModePairAt{400, 68};
const CRect kVersionHotArea{513, 37, 582, 82};
const CRect kKnobFocus{9, 9, 67, 67};
const CRect kButtonFocus{4, 4, 31, 31};
const CRect kPairFocus{4, 4, 69, 31};

const char* const kBackground = "Background.png";
const char* const kVersionText = "Version " TZM_VERSION_SHORT_STRING;
const CPoint kVersionTextAt{22, 58};
constexpr int32_t kBoldStyle = 1;

int32_t tagOf(uint32_t bits) {
    return static_cast<int32_t>(bits);
}

} // namespace

DeEsserEditor::DeEsserEditor(ZTEffect* theEffect) : ZTEditor(theEffect) {
    // Hosts create the editor with every instance, also when scanning, and ask only its size until
    // they open it: the picture's header tells that, the pixels are decoded when the panel opens.
    int32_t width = 0, height = 0;
    CBitmap::resourceSize(kBackground, width, height);
    setRect(0, 0, width, height);
}

DeEsserEditor::~DeEsserEditor() {
    // A host may delete the plug-in with its editor open: take the window down while the editor is
    // still whole, so that no view outlives the listener it reports to.
    if (isOpen()) close();
    if (background) background->forget();
}

bool DeEsserEditor::open(void* parentWindow) {
    // A host that opens again without closing gets a fresh panel: the old frame's controls would
    // otherwise stay in the registry after the frame that owns them is gone.
    if (isOpen()) close();
    if (!ZTEditor::open(parentWindow)) return false;
    if (background == nullptr) background = getBitmap(kBackground);
    const int32_t width = rect.width();
    const int32_t height = rect.height();
    // A picture that does not decode to the size its header announced (and the host was told)
    // gives no panel rather than one drawn beside its window.
    if (background->getWidth() != width || background->getHeight() != height || width <= 0) {
        ZTEditor::close();
        return false;
    }
    // No window in the host's (a window that is not one, no window system to reach): for a host
    // that asked for a window that is a failure, not an invisible editor.
    std::unique_ptr<kit::FramePort> port = createFramePort(parentWindow, width, height);
    CFrame* newFrame =
        port ? new (std::nothrow) CFrame(CRect(0, 0, width, height), std::move(port), this) : nullptr;
    if (newFrame == nullptr) {
        ZTEditor::close();
        return false;
    }
    newFrame->setBackground(background);

    CBitmap* meterBitmap = getBitmap("MeterGR.png");
    CRect meterRect(0, 0, meterBitmap->getWidth(), meterBitmap->getHeight() / kMeterPictures);
    meterRect.offset(kMeterAt.h, kMeterAt.v);
    addControl(newFrame, new CMovieBitmap(meterRect, this, tagOf(kTagMeter) | 0, meterBitmap, CPoint(0, 0)));
    meterBitmap->forget();

    CBitmap* knobBitmap = getBitmap("Knob.png");
    CRect knobRect(0, 0, knobBitmap->getWidth(), knobBitmap->getHeight() / kKnobPictures);
    knobRect.offset(kKnobAt.h, kKnobAt.v);
    CZTAnimKnob* knob = new CZTAnimKnob(knobRect, this, kParamReduction, knobBitmap, CPoint(0, 0));
    knob->setFocusRect(kKnobFocus);
    addControl(newFrame, knob);
    knobBitmap->forget();

    CBitmap* buttonBitmap = getBitmap("Button.png");
    const int32_t buttonWidth = buttonBitmap->getWidth();
    const int32_t buttonHeight = buttonBitmap->getHeight() / kButtonPictures;
    const struct {
        int32_t left;
        int32_t tag;
    } toggles[] = {{214, kParamAutoThreshold}, {268, kParamFilter}, {322, kParamActive}};
    for (const auto& toggle : toggles) {
        CRect toggleRect(0, 0, buttonWidth, buttonHeight);
        toggleRect.offset(toggle.left, kButtonTop);
        CZTOnOffButton* button = new CZTOnOffButton(toggleRect, this, toggle.tag, buttonBitmap);
        button->setFocusRect(kButtonFocus);
        addControl(newFrame, button);
    }
    CRect pairRect(0, 0, 2 * buttonWidth + kPairGap, buttonHeight);
    CRect settingRect = pairRect;
    settingRect.offset(kSettingPairAt.h, kSettingPairAt.v);
    CZTMultiOnOffButton* settings =
        new CZTMultiOnOffButton(settingRect, this, kParamSetting, buttonBitmap, 2, 1, false, false);
    settings->setFocusRect(kPairFocus);
    addControl(newFrame, settings);
    CRect modeRect = pairRect;
    modeRect.offset(kModePairAt.h, kModePairAt.v);
    CZTMultiOnOffButton* modes =
        new CZTMultiOnOffButton(modeRect, this, kParamMode, buttonBitmap, 2, 1, true, false);
    modes->setFocusRect(kPairFocus);
    addControl(newFrame, modes);
    buttonBitmap->forget();

    CBitmap* aboutBitmap = getBitmap("About.png");
    CRect display(0, 0, aboutBitmap->getWidth(), aboutBitmap->getHeight());
    display.offset((width - aboutBitmap->getWidth()) / 2, (height - aboutBitmap->getHeight()) / 2);
    CZTVersionSplashScreen* splash =
        new CZTVersionSplashScreen(kVersionHotArea, this, -1, aboutBitmap, display, CPoint(0, 0));
    splash->setVersionText(kVersionText);
    splash->setTextPosition(kVersionTextAt.h, kVersionTextAt.v);
    splash->setTextFont(kNormalFontSmall, 0, kBoldStyle);
    splash->setTextColour(kWhiteCColor);
    newFrame->addView(splash); // not registered: it drives no parameter
    aboutBitmap->forget();

    setFrame(newFrame);
    updateControls();
    return true;
}

void DeEsserEditor::refreshParameterControl(int32_t index, CControl* control) {
    if (index == kParamMode) {
        // Mid and side exist only for a stereo pair; otherwise the background shows in their place.
        const bool stereo = effect->getInputChannelCount() == 2;
        if (control->isVisible() != stereo) control->setVisible(stereo);
    }
    ZTEditor::refreshParameterControl(index, control);
}

ZTEditor* createDeEsserEditor(ZTEffect* effect) {
    return new (std::nothrow) DeEsserEditor(effect);
}
