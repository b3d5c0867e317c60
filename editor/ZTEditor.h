// The editor framework: base class of every editor. It binds controls to the effect's
// parameters, meters and indicators by tag, turns user gestures into host requests, keeps the
// controls in step with the effect by polling its change count from idle, and shares one decoded
// copy of each skin bitmap among all editors of the process. Operations run on the UI thread that
// opens the editor ([UI]); the bitmap cache also serves other threads ([any]).
#pragma once

#include "kit.h"
#include "ZTEffect.h"

#include <cstdint>
#include <vector>

// Control tags: bits 0-15 index a parameter, meter or indicator; the top bits mark the kind. A
// tag with none of the three top bits is a parameter control, whatever bit 28 holds.
constexpr int32_t kTagIndexMask = 0xFFFF;
constexpr uint32_t kTagInverted = 0x10000000;  // shows and sets 1 - the normalised value
constexpr uint32_t kTagIndicator = 0x20000000; // lamp the user can click to reset
constexpr uint32_t kTagMeter = 0x40000000;
constexpr uint32_t kTagCustom = 0x80000000; // handled by a concrete editor's own hooks
constexpr uint32_t kTagKindMask = 0xE0000000;

inline bool isParameterTag(int32_t tag) {
    return (static_cast<uint32_t>(tag) & kTagKindMask) == 0;
}

// Interceptor of host requests: answers true when it handled the request.
using ZTHostRequestHandler = bool (*)(intptr_t userData, int32_t action, int32_t index, float value,
                                      intptr_t pointer, int32_t extra);

class ZTEditor : public PluginGUIEditor, public CControlListener {
public:
    explicit ZTEditor(ZTEffect* effect); // [UI]
    ~ZTEditor() override;                // [UI]
    ZTEditor(const ZTEditor&) = delete;
    ZTEditor& operator=(const ZTEditor&) = delete;

    // [UI] Kit interface.
    void doIdleStuff() override;
    int32_t getKnobMode() const override;                   // [UI]
    void beginEdit(int32_t tag) override;                   // [UI]
    void endEdit(int32_t tag) override;                     // [UI]
    void setParameter(int32_t index, float value) override; // [UI]
    bool getRect(CRect& r) override;                        // [UI]
    bool open(void* parentWindow) override;                 // [UI]
    void close() override;                                  // [UI]
    void idle() override;                                   // [UI]
    void draw(const CRect* area) override;                  // [UI]
    bool setKnobMode(int32_t mode) override;                // [UI]
    // [any] The cached bitmap with one reference for the caller, who forgets it (the cache is guarded:
    // editors are made on whichever thread the host creates the plug-in on).
    virtual CBitmap* getBitmap(const CResourceDescription& description);
    bool onKeyDown(const CKeyCode& key) override; // [UI]
    bool onKeyUp(const CKeyCode& key) override;   // [UI]
    bool onWheel(float distance) override;        // [UI]

    // [UI] Framework operations.
    virtual void setRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    virtual ZTEffect* getEffect() const { return effect; }                               // [UI]
    virtual void setHostRequestHandler(intptr_t userData, ZTHostRequestHandler handler); // [UI]
    // [UI] The interceptor's answer, else the effect's callHost.
    virtual bool sendHostRequest(int32_t action, int32_t index, float value, intptr_t pointer, int32_t extra);
    virtual bool isOpen() const { return systemWindow != nullptr; } // [UI]
    // [UI] Releases the previous frame and keeps the caller's reference on the new one.
    virtual void setFrame(CFrame* newFrame);
    virtual void addControl(CView* container, CControl* control);           // [UI]
    virtual void clearControls();                                           // [UI]
    virtual void processPendingMessage();                                   // [UI]
    virtual void updateControls();                                          // [UI]
    virtual void resize(int32_t width, int32_t height);                     // [UI]
    virtual float getValueFromControl(int32_t index, CControl* control);    // [UI]
    virtual void onCustomControlChanged(int32_t index, CControl* control);  // [UI]
    virtual void refreshParameterControl(int32_t index, CControl* control); // [UI]
    virtual void refreshMeterControl(int32_t index, CControl* control);     // [UI]
    virtual void refreshIndicatorControl(int32_t index, CControl* control); // [UI]
    virtual void refreshCustomControl(int32_t index, CControl* control);    // [UI]
    // [UI] Index of the first registered parameter control containing the point (edges included), -1.
    virtual int32_t findParameterAt(int32_t x, int32_t y);
    virtual void setParameterHighlight(int32_t index, int32_t state); // [UI]
    virtual CColor getHighlightColor(int32_t state);                  // [UI]

    // [UI] Listener operations.
    void valueChanged(CControl* control) override;
    int32_t controlModifierClicked(CControl* control, int32_t buttons) override; // [UI]
    void controlBeginEdit(CControl* control) override;                           // [UI]
    void controlEndEdit(CControl* control) override;                             // [UI]

    // [UI] The registered controls, in registry order.
    const std::vector<CControl*>& getControls() const { return controls; }

    // [any] Releases every bitmap of the process-wide cache (run when the last effect goes, on the
    // thread that deletes it).
    static void purgeBitmapCache();
    static size_t bitmapCacheSize(); // [any]

protected:
    bool isFocusOutsideGestures() const;

    ZTHostRequestHandler hostRequestHandler = nullptr;
    intptr_t hostRequestUserData = 0;
    ZTEffect* effect;
    std::vector<CControl*> controls; // insertion order, each control at most once
    int32_t parameterCount;
    int32_t* highlightStates;
    uint32_t lastIdleTick = 0;
    int32_t editingIndex = -1;
    CControl* lastTouchedControl = nullptr;
    uint32_t lastTouchTick = 0;
    int32_t lastChangeCount = -1;
};
