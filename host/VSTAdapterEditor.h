// The editor object the host drives: wraps the effect's ZTEditor, converts the host's rectangle and
// key records to and from the kit's, and gives the editor an idle tick of its own every 40 ms (an os
// timer of the thread that opened the editor, serviced there) on top of the host's idle requests.
// Every operation runs on the host's UI thread; hosts that run editors on several threads may open,
// close and delete different instances' editors at once (the timer tables are guarded).
#pragma once

#include "AEffEditor.h"
#include "KitTypes.h"

#include <cstdint>

class ZTEditor;

class VSTAdapterEditor : public AEffEditor {
public:
    static constexpr uint32_t kIdlePeriodMs = 40;

    // [UI] Takes ownership of editor.
    VSTAdapterEditor(ZTEditor* editor, AudioEffect* adapter);
    // [UI] Stops the idle timer (no tick may reach a deleted wrapper; a tick running on the editor's
    // thread is waited for), closes an open editor, deletes it. The thread the host deletes the
    // plug-in on, which need not be the editor's.
    ~VSTAdapterEditor() override;

    bool getRect(ERect** rect) override;          // [UI] the editor's rectangle, as ERect
    bool open(void* window) override;             // [UI] starts the idle timer on this thread
    void close() override;                        // [UI]
    bool isOpen() override;                       // [UI]
    void idle() override;                         // [UI] this thread's due ticks, then the editor's idle
    bool onKeyDown(VstKeyCode& keyCode) override; // [UI] as the kit's CKeyCode
    bool onKeyUp(VstKeyCode& keyCode) override;   // [UI]
    bool onWheel(float distance) override;        // [UI]
    bool setKnobMode(VstInt32 mode) override;     // [UI]

    uintptr_t getTimerId() const { return timerId; } // [UI]
    ZTEditor* getEditor() const { return editor; }   // [UI]

    // [any] The wrapper that owns a running timer, or null (exposed for tests).
    static VSTAdapterEditor* findByTimer(uintptr_t timerId);

    // [any] The host's rectangle and key records from and to the kit's: the one place they meet.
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
