// The GUI extension with the effect's editor: the panel embedded in the host's window ("x11" on
// Linux, "win32" on Windows), 588 x 120, not resizable, no scaling. The window is made, mapped and
// synced inside set_parent (some hosts look for it right after). On Linux the editor's 40 ms idle
// runs on the host's timer, the X connection's descriptor goes to the host's descriptor support
// where offered, and a host that offers neither gets an idle of the plug-in's own through
// request_callback and on_main_thread; on Windows a thread timer of the GUI thread drives it (the
// host's message loop fires it), as in the VST build. Every timer and descriptor is unregistered
// when the panel goes; show, hide and destroy come in any order.
#include "ClapAdapter.h"
#include "ClapPanel.h"
#include "kit.h"
#include "os.h"
#include "ZTEditor.h"

#include <cstring>
#include <map>
#include <new>

namespace {

constexpr uint32_t kIdlePeriodMs = 40;

#ifdef _WIN32
constexpr const char* kWindowApi = CLAP_WINDOW_API_WIN32;
void* parentHandle(const clap_window& window) {
    return window.win32;
}
#else
constexpr const char* kWindowApi = CLAP_WINDOW_API_X11;
void* parentHandle(const clap_window& window) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(window.x11));
}
#endif

class EditorPanel final : public ClapPanel {
public:
    explicit EditorPanel(ClapAdapter& ownerIn) : owner(ownerIn) {}
    ~EditorPanel() override { destroy(); }

    bool create() {
        if (editor) return true;
        editor = owner.getEffect()->createEditor();
        return editor != nullptr;
    }

    void destroy() override {
        stopDriving();
        if (editor) {
            if (editor->isOpen()) editor->close();
            delete editor;
            editor = nullptr;
        }
        visible = false;
    }

    bool size(uint32_t& width, uint32_t& height) const {
        if (!editor) return false;
        CRect r;
        if (!editor->getRect(r)) return false;
        width = static_cast<uint32_t>(r.width());
        height = static_cast<uint32_t>(r.height());
        return true;
    }

    bool setParent(const clap_window* window) {
        if (!editor || !window || !window->api || std::strcmp(window->api, kWindowApi) != 0 ||
            !parentHandle(*window))
            return false;
        if (editor->isOpen()) {
            stopDriving();
            editor->close();
        }
        // open builds the frame: its window is a child of the host's, mapped and synced.
        if (!editor->open(parentHandle(*window))) return false;
        if (!editor->getFrame() || !editor->getFrame()->getSystemWindow()) {
            editor->close();
            return false;
        }
        startDriving();
        return true;
    }

    bool show() {
        if (!editor || !editor->isOpen()) return false;
        visible = true;
        tick();
        return true;
    }

    bool hide() {
        visible = false;
        return editor != nullptr;
    }

    void onTimer(clap_id id) override {
        if (id == timer) tick();
    }
    void onFd(int fd, uint32_t) override {
        if (fd == descriptor) tick();
    }
    void onMainThread() override {
        if (!ownIdle) return;
        tick();
        requestIdle();
    }

private:
    void tick() {
        if (!editor || !editor->isOpen()) return;
        showPendingView();
        editor->idle();
        showPendingView();
    }

    // While the main thread holds changes the audio side has yet to take (a host that does not
    // process takes none), the parameter controls show the main thread's view, which has them; the
    // editor's own refresh reads the effect, whose values catch up when the audio side takes them.
    void showPendingView() {
        ZTEffect* view = owner.pendingView();
        if (!view) return;
        for (CControl* control : editor->getControls()) {
            const int32_t tag = control->getTag();
            if (!isParameterTag(tag)) continue;
            float value = view->getParameterNormalized(tag & kTagIndexMask);
            if (static_cast<uint32_t>(tag) & kTagInverted) value = 1.0f - value;
            if (control->getValue() != value) control->setValue(value);
        }
    }

    void requestIdle() {
        const clap_host* host = owner.getHost();
        if (ownIdle && host->request_callback) host->request_callback(host);
    }

    void startDriving() {
#ifdef _WIN32
        systemTimer = os::startTimer(kIdlePeriodMs, &EditorPanel::systemTick);
        if (systemTimer != 0) systemTimers()[systemTimer] = this;
        return;
#endif
        const clap_host* host = owner.getHost();
        const clap_host_timer_support* timers = owner.getHostTimers();
        if (timers && timers->register_timer && timers->register_timer(host, kIdlePeriodMs, &timer)) {
            hasTimer = true;
        }
        const clap_host_posix_fd_support* fds = owner.getHostFds();
        const int fd = editor->getFrame()->getPort() ? editor->getFrame()->getPort()->eventDescriptor() : -1;
        if (fds && fds->register_fd && fd >= 0 && fds->register_fd(host, fd, CLAP_POSIX_FD_READ))
            descriptor = fd;
        ownIdle = !hasTimer && descriptor < 0;
        requestIdle();
    }

    // [main] The panels of the GUI thread's running system timers.
    static std::map<uintptr_t, EditorPanel*>& systemTimers() {
        static std::map<uintptr_t, EditorPanel*> panels;
        return panels;
    }
    static void systemTick(uintptr_t id) {
        const auto found = systemTimers().find(id);
        if (found != systemTimers().end()) found->second->tick();
    }

    void stopDriving() {
        if (systemTimer != 0) {
            os::stopTimer(systemTimer);
            systemTimers().erase(systemTimer);
            systemTimer = 0;
        }
        const clap_host* host = owner.getHost();
        if (hasTimer) {
            const clap_host_timer_support* timers = owner.getHostTimers();
            if (timers && timers->unregister_timer) timers->unregister_timer(host, timer);
            hasTimer = false;
            timer = CLAP_INVALID_ID;
        }
        if (descriptor >= 0) {
            const clap_host_posix_fd_support* fds = owner.getHostFds();
            if (fds && fds->unregister_fd) fds->unregister_fd(host, descriptor);
            descriptor = -1;
        }
        ownIdle = false;
    }

    ClapAdapter& owner;
    ZTEditor* editor = nullptr;
    bool visible = false;
    bool hasTimer = false;
    clap_id timer = CLAP_INVALID_ID;
    int descriptor = -1;
    bool ownIdle = false;
    uintptr_t systemTimer = 0;
};

ClapAdapter* owner(const clap_plugin* p) {
    return static_cast<ClapAdapter*>(p->plugin_data);
}

// Every GUI function runs on the main thread; the panel exists from create to destroy.
EditorPanel* panelOf(const clap_plugin* p, const char* function) {
    ClapAdapter* s = owner(p);
    if (!s->isMainThread()) {
        s->hostMisbehaving(function);
        return nullptr;
    }
    return static_cast<EditorPanel*>(s->getPanel());
}

bool isApiSupported(const clap_plugin* p, const char* api, bool floating) {
    if (!owner(p)->isMainThread()) return owner(p)->hostMisbehaving("gui.is_api_supported"), false;
    return api && std::strcmp(api, kWindowApi) == 0 && !floating;
}
bool preferredApi(const clap_plugin* p, const char** api, bool* floating) {
    if (!owner(p)->isMainThread()) return owner(p)->hostMisbehaving("gui.get_preferred_api"), false;
    if (api) *api = kWindowApi;
    if (floating) *floating = false;
    return true;
}
bool create(const clap_plugin* p, const char* api, bool floating) {
    ClapAdapter* s = owner(p);
    if (!s->isMainThread()) return s->hostMisbehaving("gui.create"), false;
    if (!s->getEffect()) return false; // init never ran or failed
    if (!api || std::strcmp(api, kWindowApi) != 0 || floating) return false;
    auto* panel = static_cast<EditorPanel*>(s->getPanel());
    if (!panel) {
        panel = new (std::nothrow) EditorPanel(*s);
        if (!panel) return false;
        s->setPanel(panel);
    }
    return panel->create();
}
void destroyGui(const clap_plugin* p) {
    if (EditorPanel* panel = panelOf(p, "gui.destroy")) panel->destroy();
}
bool setScale(const clap_plugin*, double) {
    return false; // the skin is a bitmap of fixed size
}
bool getSize(const clap_plugin* p, uint32_t* width, uint32_t* height) {
    EditorPanel* panel = panelOf(p, "gui.get_size");
    return panel && width && height && panel->size(*width, *height);
}
bool canResize(const clap_plugin*) {
    return false;
}
bool resizeHints(const clap_plugin*, clap_gui_resize_hints*) {
    return false;
}
bool adjustSize(const clap_plugin* p, uint32_t* width, uint32_t* height) {
    EditorPanel* panel = panelOf(p, "gui.adjust_size");
    return panel && width && height && panel->size(*width, *height);
}
bool setSize(const clap_plugin* p, uint32_t width, uint32_t height) {
    EditorPanel* panel = panelOf(p, "gui.set_size");
    uint32_t w = 0, h = 0;
    return panel && panel->size(w, h) && w == width && h == height;
}
bool setParent(const clap_plugin* p, const clap_window* window) {
    EditorPanel* panel = panelOf(p, "gui.set_parent");
    return panel && panel->setParent(window);
}
bool setTransient(const clap_plugin*, const clap_window*) {
    return false; // embedded only
}
void suggestTitle(const clap_plugin*, const char*) {}
bool show(const clap_plugin* p) {
    EditorPanel* panel = panelOf(p, "gui.show");
    return panel && panel->show();
}
bool hide(const clap_plugin* p) {
    EditorPanel* panel = panelOf(p, "gui.hide");
    return panel && panel->hide();
}

const clap_plugin_gui kGui{isApiSupported, preferredApi, create,       destroyGui, setScale,
                           getSize,        canResize,    resizeHints,  adjustSize, setSize,
                           setParent,      setTransient, suggestTitle, show,       hide};

} // namespace

const clap_plugin_gui* ClapPanel::extension() {
    return &kGui;
}
