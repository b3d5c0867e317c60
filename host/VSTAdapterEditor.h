// The editor object the host drives: wraps the effect's ZTEditor, keeps the rectangle handed to the
// host and gives the editor an idle tick of its own every 40 ms (os timers, serviced on the thread
// that runs the editor) on top of the host's idle requests.
#pragma once

#include "AEffEditor.h"
#include "KitTypes.h"

#include <cstdint>

class ZTEditor;

class VSTAdapterEditor : public AEffEditor {
public:
    static constexpr uint32_t kIdlePeriodMs = 40;

    // Takes ownership of editor.
    VSTAdapterEditor(ZTEditor* editor, AudioEffect* adapter);
    // Stops the idle timer (no tick may reach a deleted wrapper), closes an open editor, deletes it.
    ~VSTAdapterEditor() override;

    bool getRect(ERect** rect) override;
    bool open(void* window) override;
    void close() override;
    bool isOpen() override;
    void idle() override;
    bool onKeyDown(VstKeyCode& keyCode) override;
    bool onKeyUp(VstKeyCode& keyCode) override;
    bool onWheel(float distance) override;
    bool setKnobMode(VstInt32 mode) override;

    uintptr_t getTimerId() const { return timerId; }
    ZTEditor* getEditor() const { return editor; }

    // The wrapper that owns a running timer, or null (exposed for tests).
    static VSTAdapterEditor* findByTimer(uintptr_t timerId);

    // The host's rectangle and key records from and to the kit's: the one place they meet.
    static ERect toERect(const CRect& rect);
    static CKeyCode toKitKey(const VstKeyCode& key);

private:
    void startIdleTimer();
    void stopIdleTimer();
    static void timerTick(uintptr_t timerId);

    uintptr_t timerId = 0;
    ZTEditor* editor;
    ERect rect{};
};
