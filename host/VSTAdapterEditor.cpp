#include "VSTAdapterEditor.h"

#include "os.h"
#include "VSTAdapter.h"
#include "ZTEditor.h"

#include <map>
#include <mutex>
#include <new>

namespace {

// Process-wide: which wrapper a timer tick belongs to. Hosts may open and close editors on several
// threads at once, so the map is guarded; a tick looks its wrapper up under the guard and runs
// without it. Never destroyed, so that a late stop during the module's unloading finds it whole.
struct EditorTimers {
    std::mutex mutex;
    std::map<uintptr_t, VSTAdapterEditor*> wrappers;
};
EditorTimers& editorTimers() {
    static auto* timers = new EditorTimers;
    return *timers;
}

} // namespace

VSTAdapterEditor::VSTAdapterEditor(ZTEditor* editorIn, AudioEffect* adapter)
    : AEffEditor(adapter), editor(editorIn) {}

VSTAdapterEditor::~VSTAdapterEditor() {
    stopIdleTimer();
    if (editor) {
        if (editor->isOpen()) editor->close();
        delete editor;
        editor = nullptr;
    }
}

bool VSTAdapterEditor::getRect(ERect** out) {
    if (!out) return false;
    CRect current;
    if (!editor || !editor->getRect(current)) return false;
    rect = toERect(current);
    *out = &rect;
    return true;
}

bool VSTAdapterEditor::open(void* window) {
    // Without the host's parent window there is nothing to embed the editor in: an editor opened
    // anyway draws nowhere and counts itself closed, so that close and a second open would miss it.
    if (!window) return false;
    if (!editor || !editor->open(window)) return false;
    if (timerId == 0) startIdleTimer();
    return true;
}

void VSTAdapterEditor::close() {
    stopIdleTimer();
    if (editor && editor->isOpen()) editor->close();
}

bool VSTAdapterEditor::isOpen() {
    return editor && editor->isOpen();
}

void VSTAdapterEditor::idle() {
    // Linux has no system timer that calls back on its own: the host's editor idle is the pump. It
    // fires the due 40 ms ticks of every editor opened on this thread (each reaches its own wrapper
    // through editorTimers); a tick's own idle does not service the timers again. The editor's idle
    // then lets its frame drain this window's events and redraw.
    thread_local bool servicingTimers = false;
    if (!servicingTimers) {
        servicingTimers = true;
        os::serviceTimers();
        servicingTimers = false;
    }
    if (editor) editor->idle();
}

bool VSTAdapterEditor::onKeyDown(VstKeyCode& keyCode) {
    return editor && editor->onKeyDown(toKitKey(keyCode));
}

bool VSTAdapterEditor::onKeyUp(VstKeyCode& keyCode) {
    return editor && editor->onKeyUp(toKitKey(keyCode));
}

ERect VSTAdapterEditor::toERect(const CRect& r) {
    return ERect{static_cast<VstInt16>(r.top), static_cast<VstInt16>(r.left), static_cast<VstInt16>(r.bottom),
                 static_cast<VstInt16>(r.right)};
}

CKeyCode VSTAdapterEditor::toKitKey(const VstKeyCode& key) {
    // The kit numbers its virtual keys and modifier bits as VST 2.4 does.
    constexpr auto same = [](int kitValue, int vstValue) { return kitValue == vstValue; };
    static_assert(same(kVKeyBack, VKEY_BACK) && same(kVKeyReturn, VKEY_RETURN) &&
                  same(kVKeyEnter, VKEY_ENTER) && same(kVKeyF1, VKEY_F1) && same(kVKeyEquals, VKEY_EQUALS));
    static_assert(same(kKeyShift, MODIFIER_SHIFT) && same(kKeyAlternate, MODIFIER_ALTERNATE) &&
                  same(kKeyCommand, MODIFIER_COMMAND) && same(kKeyControl, MODIFIER_CONTROL));
    CKeyCode converted;
    converted.character = key.character;
    converted.virt = key.virt;
    converted.modifier = key.modifier;
    return converted;
}

bool VSTAdapterEditor::onWheel(float distance) {
    return editor && editor->onWheel(distance);
}

bool VSTAdapterEditor::setKnobMode(VstInt32 mode) {
    return editor && editor->setKnobMode(mode);
}

VSTAdapterEditor* VSTAdapterEditor::findByTimer(uintptr_t id) {
    EditorTimers& timers = editorTimers();
    std::lock_guard<std::mutex> lock(timers.mutex);
    const auto found = timers.wrappers.find(id);
    return found == timers.wrappers.end() ? nullptr : found->second;
}

void VSTAdapterEditor::startIdleTimer() {
    // The timer fires on this thread only, from its next service call: registered right after, the
    // wrapper is there for the first tick.
    const uintptr_t id = os::startTimer(kIdlePeriodMs, &VSTAdapterEditor::timerTick);
    if (id == 0) return; // no timer: the host's idle requests alone drive the editor
    timerId = id;
    EditorTimers& timers = editorTimers();
    std::lock_guard<std::mutex> lock(timers.mutex);
    timers.wrappers[id] = this;
}

void VSTAdapterEditor::stopIdleTimer() {
    if (timerId == 0) return;
    // First the timer, without the guard: a tick running now on the editor's own thread looks its
    // wrapper up under the guard, and os::stopTimer waits for that tick to return. After it no tick
    // can reach this wrapper.
    os::stopTimer(timerId);
    {
        EditorTimers& timers = editorTimers();
        std::lock_guard<std::mutex> lock(timers.mutex);
        timers.wrappers.erase(timerId);
    }
    timerId = 0;
}

void VSTAdapterEditor::timerTick(uintptr_t id) {
    if (VSTAdapterEditor* wrapper = findByTimer(id)) wrapper->idle();
}

void VSTAdapter::createEditorWrapper() {
    ZTEditor* created = effect->createEditor();
    if (!created) return;
    auto* wrapper = new (std::nothrow) VSTAdapterEditor(created, this);
    if (!wrapper) {
        delete created;
        return;
    }
    setEditor(wrapper);
}
