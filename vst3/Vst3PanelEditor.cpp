// The panel as the controller's IPlugView: the effect's editor embedded in the host's window
// ("X11EmbedWindowID" on Linux, "HWND" on Windows), 588 x 120, not resizable. On Linux the editor's
// 40 ms idle runs on the host's IRunLoop (asked of the IPlugFrame, as hosts answer it there), with
// the X connection's descriptor registered too; everything is unregistered in removed, before the
// window closes. On Windows a thread timer of the GUI thread drives it (the host's message loop fires
// it). A view that is created and released without being attached makes no editor at all.
#include "Vst3Controller.h"
#include "Vst3PanelView.h"

#include "kit.h"
#include "os.h"
#include "ZTEditor.h"

#include <atomic>
#include <cstring>
#include <map>
#include <new>

using namespace vst3;

namespace {

constexpr uint32_t kIdlePeriodMs = 40;
#ifdef _WIN32
constexpr const char* kPlatformType = kPlatformTypeHWND;
#else
constexpr const char* kPlatformType = kPlatformTypeX11EmbedWindowID;
#endif

// Declared ahead because both faces hold a reference to the view, while their bodies stand after
// PanelView, where its members can be called.
class PanelView;

// The run loop's callbacks, as two small faces of the view.
class EventFace final : public IEventHandler {
public:
    explicit EventFace(PanelView& v) : view(v) {}
    tresult queryInterface(const char* iid, void** obj) override;
    uint32_t addRef() override;
    uint32_t release() override;
    void onFDIsSet(int fd) override;

private:
    // Not counted by itself: the face is a member of this view and lives exactly as long, and
    // references the run loop takes on the face are passed on to the view.
    PanelView& view;
};

// Built like EventFace; a separate object because the run loop registers timers and descriptors
// through different interfaces.
class TimerFace final : public ITimerHandler {
public:
    explicit TimerFace(PanelView& v) : view(v) {}
    tresult queryInterface(const char* iid, void** obj) override;
    uint32_t addRef() override;
    uint32_t release() override;
    void onTimer() override;

private:
    PanelView& view;
};

// One reference count covers the view and its two faces. The editor is made on first need, opened
// in attached, closed in removed and kept for another attach until the controller goes or the last
// reference is released.
class PanelView final : public Vst3PanelView {
public:
    // The faces just store the reference here, so passing the view before its construction is
    // complete does no harm.
    explicit PanelView(Vst3Controller& c) : controller(&c), events(*this), timers(*this) {}

    tresult queryInterface(const char* iid, void** obj) override {
        if (!obj) return kInvalidArgument;
        *obj = nullptr;
        if (!sameUid(iid, iid::FUnknown) && !sameUid(iid, iid::IPlugView)) return kNoInterface;
        *obj = static_cast<IPlugView*>(this);
        addRef();
        return kResultOk;
    }
    uint32_t addRef() override { return references.fetch_add(1) + 1; }
    // The last release stops the callbacks and closes the window while the view is still whole,
    // then tells the controller, then deletes. After controllerGone the controller pointer is null
    // and there is nobody to tell.
    uint32_t release() override {
        const uint32_t left = references.fetch_sub(1) - 1;
        if (left == 0) {
            close();
            if (controller) controller->viewGone(this);
            delete this;
        }
        // A local copy of the count, since the object may be deleted by now.
        return left;
    }

    tresult isPlatformTypeSupported(const char* type) override {
        return type && std::strcmp(type, kPlatformType) == 0 ? kResultTrue : kResultFalse;
    }

    // Each step that fails leaves the view closed and undriven, so the host can try again. The
    // frame has to be set before this call on Linux, since startDriving asks it for the run loop.
    tresult attached(void* parent, const char* type) override {
        if (!parent || isPlatformTypeSupported(type) != kResultTrue || !controller) return kResultFalse;
        if (!makeEditor()) return kResultFalse;
        // An attach without a removed in between drops the old window and its callbacks first, so
        // nothing is registered twice.
        if (editor->isOpen()) close();
        // open builds the frame: its window is a child of the host's, mapped and synced.
        if (!editor->open(parent)) return kResultFalse;
        // An editor that opened without a system window counts as a failure. Driving has not
        // started yet, so closing the editor is enough here.
        if (!editor->getFrame() || !editor->getFrame()->getSystemWindow()) {
            editor->close();
            return kResultFalse;
        }
        startDriving();
        return kResultOk;
    }

    tresult removed() override {
        close();
        return kResultOk;
    }

    // Answering false for wheel and keys tells the host that the view did not use the event.
    tresult onWheel(float) override { return kResultFalse; }
    tresult onKeyDown(char16, int16_t, int16_t) override { return kResultFalse; }
    tresult onKeyUp(char16, int16_t, int16_t) override { return kResultFalse; }

    tresult getSize(ViewRect* size) override {
        if (!size) return kInvalidArgument;
        int32_t w = 0, h = 0;
        if (!panelSize(w, h)) return kResultFalse;
        *size = {0, 0, w, h};
        return kResultOk;
    }
    // Compares the extent and ignores the position: for a 588 x 120 panel, a rectangle from (10,
    // 10) to (598, 130) is accepted.
    tresult onSize(ViewRect* size) override {
        int32_t w = 0, h = 0;
        if (!size || !panelSize(w, h)) return kInvalidArgument;
        return size->right - size->left == w && size->bottom - size->top == h ? kResultOk : kResultFalse;
    }
    tresult onFocus(TBool) override { return kResultOk; }
    // The new frame gains its reference before the old one loses its own; setting the same frame
    // again leaves the count alone. Null just drops the frame held.
    tresult setFrame(IPlugFrame* newFrame) override {
        if (newFrame == frame) return kResultOk;
        if (newFrame) newFrame->addRef();
        if (frame) frame->release();
        frame = newFrame;
        return kResultOk;
    }
    tresult canResize() override { return kResultFalse; }
    // Keeps the top left corner and forces the panel's extent: with left at 100 and a width of
    // 588, right becomes 688 whatever the host proposed.
    tresult checkSizeConstraint(ViewRect* rect) override {
        int32_t w = 0, h = 0;
        if (!rect || !panelSize(w, h)) return kInvalidArgument;
        rect->right = rect->left + w;
        rect->bottom = rect->top + h;
        return kResultTrue;
    }

    // The window closes first, while the editor and run loop still exist. The editor came from the
    // controller's effect, so it goes now instead of waiting for the last release. With the
    // controller null, makeEditor cannot create another one and release does not call back.
    void controllerGone() override {
        close();
        delete editor;
        editor = nullptr;
        setFrame(nullptr);
        controller = nullptr;
    }

    // A negative knob mode leaves the editor's own setting untouched.
    void knobModeChanged() override {
        if (editor && controller && controller->getKnobMode() >= 0)
            editor->setKnobMode(controller->getKnobMode());
    }

    // The common end of the timer, the descriptor and the Windows timer. A callback that arrives
    // while the editor is closed does nothing.
    void tick() {
        if (editor && editor->isOpen()) editor->idle();
    }
    void addRefOwner() { addRef(); }
    void releaseOwner() { release(); }

private:
    // Private, so that the view ends through release, which has already closed the window.
    ~PanelView() {
        delete editor;
        setFrame(nullptr);
    }

    bool makeEditor() {
        if (!editor && controller && controller->getEffect()) {
            editor = controller->getEffect()->createEditor();
            // A mode chosen before the editor existed is applied now.
            knobModeChanged();
        }
        return editor != nullptr;
    }

    // The editor's own rectangle; the skin's size before an editor exists (a probe view makes none).
    bool panelSize(int32_t& w, int32_t& h) {
        // Asking for the size makes the editor when there is none yet, and fails when the
        // controller is gone or has no effect.
        if (!makeEditor()) return false;
        CRect r;
        if (!editor->getRect(r)) return false;
        w = static_cast<int32_t>(r.width());
        h = static_cast<int32_t>(r.height());
        return true;
    }

    // Callbacks stop before the window goes, so no tick meets a half closed editor and the
    // descriptor is unregistered while its connection is still open. Calling it again is harmless.
    void close() {
        stopDriving();
        if (editor && editor->isOpen()) editor->close();
    }

    void startDriving() {
#ifdef _WIN32
        systemTimer = os::startTimer(kIdlePeriodMs, &PanelView::systemTick);
        // The timer callback receives just an id, so this map is its way back to the view.
        if (systemTimer != 0) systemTimers()[systemTimer] = this;
#else
        void* obj = nullptr;
        // Without a frame or a run loop nothing is registered, and the view still opens.
        if (!frame ||
            frame->queryInterface(reinterpret_cast<const char*>(iid::IRunLoop.bytes), &obj) != kResultOk ||
            !obj)
            return;
        // The reference gained from queryInterface is held until stopDriving gives it back.
        runLoop = static_cast<IRunLoop*>(obj);
        if (runLoop->registerTimer(&timers, kIdlePeriodMs) == kResultOk) hasTimer = true;
        // No port gives -1, which skips the descriptor and leaves the timer alone to drive the
        // editor. With it, window events bring a tick before the next 40 ms are over.
        const int fd = editor->getFrame()->getPort() ? editor->getFrame()->getPort()->eventDescriptor() : -1;
        if (fd >= 0 && runLoop->registerEventHandler(&events, fd) == kResultOk) hasHandler = true;
#endif
    }

    // Undoes just what startDriving achieved, as the two flags record, and resets everything so
    // that a second call finds nothing to do.
    void stopDriving() {
#ifdef _WIN32
        if (systemTimer != 0) {
            os::stopTimer(systemTimer);
            systemTimers().erase(systemTimer);
            systemTimer = 0;
        }
#else
        if (!runLoop) return;
        if (hasTimer) runLoop->unregisterTimer(&timers);
        if (hasHandler) runLoop->unregisterEventHandler(&events);
        hasTimer = hasHandler = false;
        runLoop->release();
        runLoop = nullptr;
#endif
    }

#ifdef _WIN32
    // [main] The views of the GUI thread's running system timers.
    static std::map<uintptr_t, PanelView*>& systemTimers() {
        static std::map<uintptr_t, PanelView*> views;
        return views;
    }
    static void systemTick(uintptr_t id) {
        // A tick whose timer was already stopped finds no entry and is dropped.
        const auto found = systemTimers().find(id);
        if (found != systemTimers().end()) found->second->tick();
    }
    uintptr_t systemTimer = 0;
#endif

    std::atomic<uint32_t> references{1};
    Vst3Controller* controller;
    ZTEditor* editor = nullptr;
    IPlugFrame* frame = nullptr;
    IRunLoop* runLoop = nullptr;
    bool hasTimer = false;
    bool hasHandler = false;
    EventFace events;
    TimerFace timers;
};

tresult EventFace::queryInterface(const char* iid, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!sameUid(iid, iid::FUnknown) && !sameUid(iid, iid::IEventHandler)) return kNoInterface;
    *obj = static_cast<IEventHandler*>(this);
    addRef();
    return kResultOk;
}
uint32_t EventFace::addRef() {
    view.addRefOwner();
    // A fixed number, not the real count, which the view keeps; callers must not decide anything
    // by it.
    return 2;
}
uint32_t EventFace::release() {
    // This may delete the view and this face with it, so nothing of the object is touched
    // afterwards.
    view.releaseOwner();
    return 1;
}
// The descriptor is ignored because the view registers a single one for this face.
void EventFace::onFDIsSet(int) {
    view.tick();
}

tresult TimerFace::queryInterface(const char* iid, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!sameUid(iid, iid::FUnknown) && !sameUid(iid, iid::ITimerHandler)) return kNoInterface;
    *obj = static_cast<ITimerHandler*>(this);
    addRef();
    return kResultOk;
}
uint32_t TimerFace::addRef() {
    view.addRefOwner();
    return 2;
}
uint32_t TimerFace::release() {
    view.releaseOwner();
    return 1;
}
void TimerFace::onTimer() {
    view.tick();
}

} // namespace

// The caller owns the one reference the view starts with; null when memory runs out.
Vst3PanelView* Vst3PanelView::create(Vst3Controller& controller) {
    return new (std::nothrow) PanelView(controller);
}
