// The glue between a plug-in editor and the kit: the editor rectangle, the frame, the
// process-wide knob mode, the tick count and sleep, and the paced idle routine.
#pragma once

#include "KitTypes.h"
#include "vst2_abi.h"

#include <cstdint>

class CFrame;

class VSTGUIEditorInterface {
public:
    virtual ~VSTGUIEditorInterface() = default;
    // Called by the kit during long operations.
    virtual void doIdleStuff() {}
    virtual int32_t getKnobMode() const { return 0; }
    // A control's gesture began or ended (through its frame).
    virtual void beginEdit(int32_t tag) { (void)tag; }
    virtual void endEdit(int32_t tag) { (void)tag; }

    CFrame* getFrame() const { return frame; }

protected:
    CFrame* frame = nullptr; // one reference held by the editor
};

class PluginGUIEditor : public VSTGUIEditorInterface {
public:
    PluginGUIEditor() = default;
    ~PluginGUIEditor() override;
    PluginGUIEditor(const PluginGUIEditor&) = delete;
    PluginGUIEditor& operator=(const PluginGUIEditor&) = delete;

    void doIdleStuff() override;
    int32_t getKnobMode() const override { return knobMode; }

    virtual void setParameter(int32_t index, float value) {
        (void)index;
        (void)value;
    }
    virtual bool getRect(ERect** r);
    virtual bool open(void* parentWindow);
    virtual void close();
    virtual void idle(); // the frame's idle
    virtual void draw(ERect* area);
    virtual bool setKnobMode(int32_t mode);
    virtual bool onKeyDown(VstKeyCode& key);
    virtual bool onKeyUp(VstKeyCode& key);
    virtual bool onWheel(float distance);

    void* getSystemWindow() const { return systemWindow; }

    // Milliseconds of os::tickCount (tests inject the clock there).
    static uint32_t getTicks();
    // Sleeps the UI thread (replaceable for tests, see setWaitFunction).
    static void wait(uint32_t milliseconds);
    using WaitFunction = void (*)(uint32_t milliseconds);
    static void setWaitFunction(WaitFunction function); // null restores os::sleepMs

    // The paced idle: a call before the next due time sleeps 4 ms and returns, unless the due time
    // is at most 50 ms away; otherwise idle runs, one pending window event is dispatched and the
    // next due time becomes now + 100 ms.
    void pacedIdle();

protected:
    ERect rect{};
    void* systemWindow = nullptr;
    uint32_t nextIdleTick = 0;
    bool idleScheduled = false;
    static int32_t knobMode; // process-wide
};
