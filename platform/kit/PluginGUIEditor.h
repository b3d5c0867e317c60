// The glue between a plug-in editor and the kit: the editor rectangle, the frame and its port, the
// process-wide knob mode, the tick count and sleep, and the paced idle routine. Free of any plug-in
// format: a format's adapter converts its host's rectangle and key records to the kit's (CRect,
// CKeyCode). An editor and its frame live on the UI thread that opens it; the operations marked
// [any] may run on other threads.
#pragma once

#include "FramePort.h"
#include "KitTypes.h"

#include <atomic>
#include <cstdint>
#include <memory>

class CFrame;

class VSTGUIEditorInterface {
public:
    virtual ~VSTGUIEditorInterface() = default; // [UI]
    // [UI] Called by the kit during long operations.
    virtual void doIdleStuff() {}
    virtual int32_t getKnobMode() const { return 0; } // [UI]
    // [UI] A control's gesture began or ended (through its frame).
    virtual void beginEdit(int32_t tag) { (void)tag; }
    virtual void endEdit(int32_t tag) { (void)tag; } // [UI]

    CFrame* getFrame() const { return frame; } // [UI]

protected:
    CFrame* frame = nullptr; // one reference held by the editor
};

class PluginGUIEditor : public VSTGUIEditorInterface {
public:
    PluginGUIEditor() = default; // [UI]
    ~PluginGUIEditor() override; // [UI]
    PluginGUIEditor(const PluginGUIEditor&) = delete;
    PluginGUIEditor& operator=(const PluginGUIEditor&) = delete;

    void doIdleStuff() override;                              // [UI]
    int32_t getKnobMode() const override { return knobMode; } // [UI]

    // [UI] Hook for every parameter after the effect's values changed; empty here.
    virtual void setParameter(int32_t index, float value) {
        (void)index;
        (void)value;
    }
    // [UI] Copies the editor rectangle into `rect`; true.
    virtual bool getRect(CRect& rect);
    // [UI] Remembers the parent window (a platform window handle); true.
    virtual bool open(void* parentWindow);
    // [UI] Releases the frame and forgets the parent window.
    virtual void close();
    virtual void idle(); // [UI] the frame's idle
    // [UI] Redraws `area` of the frame (the whole frame for null, or an area not wholly inside it).
    virtual void draw(const CRect* area);
    virtual bool setKnobMode(int32_t mode); // [UI] process-wide, CKnobMode
    // [UI] Keys from the host: true when a view of the frame took them.
    virtual bool onKeyDown(const CKeyCode& key);
    virtual bool onKeyUp(const CKeyCode& key); // [UI]
    // [UI] A wheel turn at the current mouse position: true when a view took it.
    virtual bool onWheel(float distance);
    // [UI] The port of the frame that open builds in `parentWindow`: the platform's native port
    // (kit::createNativeFramePort); null when no window can be made there. An editor that draws off
    // screen (tests, snapshots) answers an OffscreenFramePort.
    virtual std::unique_ptr<kit::FramePort> createFramePort(void* parentWindow, int32_t width,
                                                            int32_t height);

    void* getSystemWindow() const { return systemWindow; } // [UI]

    // [any] Milliseconds of os::tickCount (tests inject the clock there).
    static uint32_t getTicks();
    // [UI] Sleeps the UI thread (replaceable for tests, see setWaitFunction).
    static void wait(uint32_t milliseconds);
    using WaitFunction = void (*)(uint32_t milliseconds);
    static void setWaitFunction(WaitFunction function); // [UI] null restores os::sleepMs

    // [UI] The paced idle: a call before the next due time sleeps 4 ms and returns, unless the due
    // time is at most 50 ms away; otherwise idle runs, one pending window event is dispatched and the
    // next due time becomes now + 100 ms.
    void pacedIdle();

protected:
    CRect rect;
    void* systemWindow = nullptr;
    uint32_t nextIdleTick = 0;
    bool idleScheduled = false;
    // Process-wide; editors on several threads read it while a host sets it on one of them.
    static std::atomic<int32_t> knobMode;
};
