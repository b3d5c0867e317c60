/*
 * Passes a host's keys, wheel turns, redraws and idle calls to the frame while the editor holds
 * one; without a frame they do nothing or answer false. The editor's reference to the frame is
 * given up in close, or else in the destructor. The wait function and the knob mode are shared by
 * the whole process.
 */
#include "PluginGUIEditor.h"

#include "CFrame.h"
#include "os.h"

std::atomic<int32_t> PluginGUIEditor::knobMode{kCircularMode};

namespace {
std::atomic<PluginGUIEditor::WaitFunction> waitFunction{nullptr};
} // namespace

PluginGUIEditor::~PluginGUIEditor() {
    if (frame) {
        CFrame* f = frame;
        frame = nullptr;
        f->forget();
    }
}

void PluginGUIEditor::doIdleStuff() {
    pacedIdle();
}

bool PluginGUIEditor::getRect(CRect& r) {
    r = rect;
    return true;
}

bool PluginGUIEditor::open(void* parentWindow) {
    systemWindow = parentWindow;
    return true;
}

void PluginGUIEditor::close() {
    if (frame) {
        // The member is cleared before the release, so code that runs during forget finds no frame
        // through getFrame.
        CFrame* f = frame;
        frame = nullptr;
        f->forget();
    }
    systemWindow = nullptr;
}

void PluginGUIEditor::idle() {
    if (frame) frame->idle();
}

void PluginGUIEditor::draw(const CRect* area) {
    if (!frame) return;
    CRect region = frame->getViewSize();
    if (area && area->left >= region.left && area->right <= region.right && area->top >= region.top &&
        area->bottom <= region.bottom)
        region = *area;
    CDrawContext* context = frame->createDrawContext();
    frame->drawRect(context, region);
    context->forget();
}

bool PluginGUIEditor::setKnobMode(int32_t mode) {
    knobMode = mode;
    return true;
}

bool PluginGUIEditor::onKeyDown(const CKeyCode& key) {
    return frame && frame->onKeyDown(key) > 0;
}
bool PluginGUIEditor::onKeyUp(const CKeyCode& key) {
    return frame && frame->onKeyUp(key) > 0;
}

bool PluginGUIEditor::onWheel(float distance) {
    if (!frame) return false;
    CPoint where;
    frame->getCurrentMouseLocation(where);
    return frame->onWheel(where, distance, frame->getCurrentMouseButtons());
}

std::unique_ptr<kit::FramePort> PluginGUIEditor::createFramePort(void* parentWindow, int32_t width,
                                                                 int32_t height) {
    return kit::createNativeFramePort(parentWindow, width, height);
}

uint32_t PluginGUIEditor::getTicks() {
    return os::tickCount();
}

void PluginGUIEditor::wait(uint32_t milliseconds) {
    // Loaded once, so a change to null cannot fall between the test and the call.
    if (WaitFunction function = waitFunction.load())
        function(milliseconds);
    else
        os::sleepMs(milliseconds);
}

void PluginGUIEditor::setWaitFunction(WaitFunction function) {
    waitFunction = function;
}

void PluginGUIEditor::pacedIdle() {
    const uint32_t now = getTicks();
    // Signed difference, so the tick count may wrap.
    const auto ahead = static_cast<int32_t>(nextIdleTick - now);
    // After a run at tick 1000 the next is due at 1100: a call at 1040 is 60 ms early and sleeps,
    // one at 1050 runs. A late call gives a negative difference and runs too.
    if (idleScheduled && ahead > 50) {
        wait(4);
        return;
    }
    idle();
    // idle is virtual and may have released the frame, hence the second test.
    if (frame) frame->getPort()->pumpEvents(1);
    nextIdleTick = now + 100;
    idleScheduled = true;
}
