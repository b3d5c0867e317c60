// A pass-through CLAP module for the real-host tests: its clap_entry loads the plug-in named by
// TZM_CLAP_TRACE_TARGET and forwards everything, writing one line per lifecycle, state and GUI call
// (and the 1st, 100th and 1000th process call) with the thread the host's thread-check reports to
// TZM_CLAP_TRACE_LOG. Extension tables other than state and gui are the plug-in's own: the
// wrapper record shares the plug-in's plugin_data, so they find their instance.
#include "clap_abi.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

namespace {

// The host's calls enter through the exported entry at the end. Entry init opens the target
// library and finds its entry, the factory wraps a plug-in it creates in a Traced record, and the
// functions in that record's table get back from the host's pointer to the record and call the
// real plug-in with its own pointer. The library handle and the entry are shared by all instances;
// until entry init has set them, the factory reports no plug-ins. Log lines from different threads
// are kept whole by one lock.
void* target = nullptr;
const clap_plugin_entry* targetEntry = nullptr;
std::mutex logLock;

// The attribute lets the compiler check the arguments against the format string (argument 1,
// values from argument 2 on). It needs this separate declaration because GCC rejects it on a
// definition.
void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logLine(const char* format, ...) {
    const char* path = std::getenv("TZM_CLAP_TRACE_LOG");
    if (!path) return;
    std::lock_guard<std::mutex> guard(logLock);
    // Opened for appending and closed again for each line, so what was logged before a crash of
    // the host is already in the file, and earlier runs are kept.
    FILE* file = std::fopen(path, "a");
    if (!file) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(file, format, args);
    va_end(args);
    std::fputc('\n', file);
    std::fclose(file);
}

// One per created plug-in: made in create, held by the host through the address of wrapper, freed
// in destroy. Moving wrapper from first place or adding a virtual function would break the cast in
// traced.
struct Traced {
    clap_plugin wrapper{};
    const clap_plugin* real = nullptr;
    const clap_host* host = nullptr;
    // Null until init has asked the host, and afterwards too if the host lacks the extension; the
    // log then shows "?" as the thread.
    const clap_host_thread_check* check = nullptr;
    std::atomic<long> processCalls{0};
};

Traced* traced(const clap_plugin* p) {
    return reinterpret_cast<Traced*>(const_cast<clap_plugin*>(p)); // the wrapper is the first member
}

// The audio question comes first, so a thread that the host reports as both is logged as "audio".
const char* thread(const Traced* t) {
    if (!t->check) return "?";
    if (t->check->is_audio_thread(t->host)) return "audio";
    return t->check->is_main_thread(t->host) ? "main" : "other";
}

bool init(const clap_plugin* p) {
    Traced* t = traced(p);
    // Asked here and not in create, because CLAP forbids querying host extensions before the
    // plug-in's init. It precedes the real init so that the log line below can name the thread.
    t->check =
        static_cast<const clap_host_thread_check*>(t->host->get_extension(t->host, CLAP_EXT_THREAD_CHECK));
    const bool ok = t->real->init(t->real);
    logLine("init %d [%s] host=%s %u.%u.%u", ok, thread(t), t->host->name, t->host->clap_version.major,
            t->host->clap_version.minor, t->host->clap_version.revision);
    return ok;
}
void destroy(const clap_plugin* p) {
    Traced* t = traced(p);
    // Logged before forwarding, as in the other traced calls without a result, so the line is
    // there even if the real call does not return.
    logLine("destroy [%s] after %ld process calls", thread(t), t->processCalls.load());
    t->real->destroy(t->real);
    // The pointer the host holds lies inside this record and is dead from here on.
    delete t;
}
bool activate(const clap_plugin* p, double rate, uint32_t minFrames, uint32_t maxFrames) {
    Traced* t = traced(p);
    const bool ok = t->real->activate(t->real, rate, minFrames, maxFrames);
    logLine("activate %g %u %u -> %d [%s]", rate, minFrames, maxFrames, ok, thread(t));
    return ok;
}
void deactivate(const clap_plugin* p) {
    Traced* t = traced(p);
    logLine("deactivate [%s]", thread(t));
    t->real->deactivate(t->real);
}
bool startProcessing(const clap_plugin* p) {
    Traced* t = traced(p);
    const bool ok = t->real->start_processing(t->real);
    logLine("start_processing -> %d [%s]", ok, thread(t));
    return ok;
}
void stopProcessing(const clap_plugin* p) {
    Traced* t = traced(p);
    logLine("stop_processing [%s]", thread(t));
    t->real->stop_processing(t->real);
}
void reset(const clap_plugin* p) {
    Traced* t = traced(p);
    logLine("reset [%s]", thread(t));
    t->real->reset(t->real);
}
clap_process_status process(const clap_plugin* p, const clap_process* process) {
    Traced* t = traced(p);
    const clap_process_status status = t->real->process(t->real, process);
    // The incremented value is this call's own number, counted from 1. A run of 150 calls logs the
    // 1st and the 100th, and destroy then reports 150. File access on the audio thread is thus
    // limited to three calls per instance.
    const long n = ++t->processCalls;
    if (n == 1 || n == 100 || n == 1000) {
        // The event list may be null and counts as 0; the channel count is that of the first
        // output port, or 0 without outputs.
        const uint32_t events = process->in_events ? process->in_events->size(process->in_events) : 0;
        logLine("process %ld frames=%u channels=%u events=%u -> %d [%s]", n, process->frames_count,
                process->audio_outputs_count ? process->audio_outputs[0].channel_count : 0, events, status,
                thread(t));
    }
    return status;
}

// state and gui, traced
const clap_plugin_state* realState(const Traced* t) {
    return static_cast<const clap_plugin_state*>(t->real->get_extension(t->real, CLAP_EXT_STATE));
}
// The real table can be used directly here: the host gets kState from getExtension, which hands it
// out just when the plug-in has a state extension itself.
bool stateSave(const clap_plugin* p, const clap_ostream* stream) {
    Traced* t = traced(p);
    const bool ok = realState(t)->save(t->real, stream);
    logLine("state.save -> %d [%s]", ok, thread(t));
    return ok;
}
bool stateLoad(const clap_plugin* p, const clap_istream* stream) {
    Traced* t = traced(p);
    const bool ok = realState(t)->load(t->real, stream);
    logLine("state.load -> %d [%s]", ok, thread(t));
    return ok;
}
const clap_plugin_state kState{stateSave, stateLoad};

const clap_plugin_gui* realGui(const Traced* t) {
    return static_cast<const clap_plugin_gui*>(t->real->get_extension(t->real, CLAP_EXT_GUI));
}
// Forms the whole body of a GUI function and expects its first parameter to be called p. The ##
// drops the comma when there are no further arguments: can_resize becomes can_resize(t->real) and
// logs, for instance, "gui.can_resize -> 1 [main]". Functions returning void are written out,
// since their result cannot be stored.
#define TZM_TRACE_GUI(name, ...)                                                                             \
    Traced* t = traced(p);                                                                                   \
    const auto result = realGui(t)->name(t->real, ##__VA_ARGS__);                                            \
    logLine("gui." #name " -> %d [%s]", static_cast<int>(result), thread(t));                                \
    return result
bool guiSupported(const clap_plugin* p, const char* api, bool floating) {
    TZM_TRACE_GUI(is_api_supported, api, floating);
}
bool guiPreferred(const clap_plugin* p, const char** api, bool* floating) {
    TZM_TRACE_GUI(get_preferred_api, api, floating);
}
bool guiCreate(const clap_plugin* p, const char* api, bool floating) {
    TZM_TRACE_GUI(create, api, floating);
}
void guiDestroy(const clap_plugin* p) {
    Traced* t = traced(p);
    logLine("gui.destroy [%s]", thread(t));
    realGui(t)->destroy(t->real);
}
bool guiScale(const clap_plugin* p, double scale) {
    TZM_TRACE_GUI(set_scale, scale);
}
bool guiSize(const clap_plugin* p, uint32_t* w, uint32_t* h) {
    TZM_TRACE_GUI(get_size, w, h);
}
bool guiCanResize(const clap_plugin* p) {
    TZM_TRACE_GUI(can_resize);
}
bool guiHints(const clap_plugin* p, clap_gui_resize_hints* hints) {
    TZM_TRACE_GUI(get_resize_hints, hints);
}
bool guiAdjust(const clap_plugin* p, uint32_t* w, uint32_t* h) {
    TZM_TRACE_GUI(adjust_size, w, h);
}
bool guiSetSize(const clap_plugin* p, uint32_t w, uint32_t h) {
    TZM_TRACE_GUI(set_size, w, h);
}
bool guiParent(const clap_plugin* p, const clap_window* window) {
    TZM_TRACE_GUI(set_parent, window);
}
bool guiTransient(const clap_plugin* p, const clap_window* window) {
    TZM_TRACE_GUI(set_transient, window);
}
void guiTitle(const clap_plugin* p, const char* title) {
    Traced* t = traced(p);
    realGui(t)->suggest_title(t->real, title);
}
bool guiShow(const clap_plugin* p) {
    TZM_TRACE_GUI(show);
}
bool guiHide(const clap_plugin* p) {
    TZM_TRACE_GUI(hide);
}
// The entries are matched to the fields by position. Several share a signature (show and hide,
// get_size and adjust_size), so swapping them would compile and forward to the wrong call.
const clap_plugin_gui kGui{guiSupported, guiPreferred, guiCreate, guiDestroy, guiScale,
                           guiSize,      guiCanResize, guiHints,  guiAdjust,  guiSetSize,
                           guiParent,    guiTransient, guiTitle,  guiShow,    guiHide};

const void* getExtension(const clap_plugin* p, const char* id) {
    Traced* t = traced(p);
    // The plug-in is asked first, so an extension it lacks stays absent for the host as well.
    const void* real = t->real->get_extension(t->real, id);
    if (!real || !id) return real;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &kState;
    if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &kGui;
    return real;
}
void onMainThread(const clap_plugin* p) {
    Traced* t = traced(p);
    t->real->on_main_thread(t->real);
}

const clap_plugin_factory* realFactory() {
    return targetEntry
               ? static_cast<const clap_plugin_factory*>(targetEntry->get_factory(CLAP_PLUGIN_FACTORY_ID))
               : nullptr;
}
// The factory argument is ignored here and below because it is kFactory; the real factory must be
// given its own pointer.
uint32_t count(const clap_plugin_factory*) {
    const clap_plugin_factory* f = realFactory();
    return f ? f->get_plugin_count(f) : 0;
}
const clap_plugin_descriptor* descriptor(const clap_plugin_factory*, uint32_t index) {
    const clap_plugin_factory* f = realFactory();
    return f ? f->get_plugin_descriptor(f, index) : nullptr;
}
const clap_plugin* create(const clap_plugin_factory*, const clap_host* host, const char* id) {
    const clap_plugin_factory* f = realFactory();
    const clap_plugin* real = f ? f->create_plugin(f, host, id) : nullptr;
    // Logged before the null check, so failed creations are recorded too.
    logLine("create_plugin %s -> %s", id ? id : "(null)", real ? "ok" : "null");
    if (!real) return nullptr;
    auto* t = new Traced();
    t->real = real;
    t->host = host;
    // Filled by position. The two values from the real record are copied once, so the sharing
    // holds as long as the plug-in keeps the plugin_data it was created with.
    t->wrapper = {real->desc,      real->plugin_data, init,  destroy, activate,     deactivate,
                  startProcessing, stopProcessing,    reset, process, getExtension, onMainThread};
    return &t->wrapper;
}
const clap_plugin_factory kFactory{count, descriptor, create};

bool entryInit(const char* path) {
    const char* file = std::getenv("TZM_CLAP_TRACE_TARGET");
    logLine("entry.init %s -> %s", path, file ? file : "(no target)");
    if (!file) return false;
    // A handle from an earlier init is reused. RTLD_NOW makes unresolved functions fail here, not
    // in a later call, and RTLD_LOCAL keeps the target's symbols out of the global scope.
    if (!target) target = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!target) return false;
    targetEntry = static_cast<const clap_plugin_entry*>(::dlsym(target, "clap_entry"));
    // The target is given its own path, not that of this module, which the host passed.
    return targetEntry && targetEntry->init(file);
}
// The library stays loaded and targetEntry stays set, so a later entryInit starts from the same
// handle.
void entryDeinit() {
    logLine("entry.deinit");
    if (targetEntry) targetEntry->deinit();
}
// Handed out even if the target has no plug-in factory; count then answers 0.
const void* entryFactory(const char* id) {
    if (id && std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0) return &kFactory;
    return targetEntry ? targetEntry->get_factory(id) : nullptr;
}

} // namespace

// The C name and default visibility let the host find the symbol even in a build that hides
// symbols. The extern "C" also gives this const object external linkage, which C++ would otherwise
// deny it.
extern "C" __attribute__((visibility("default")))
const clap_plugin_entry clap_entry = {CLAP_VERSION, entryInit, entryDeinit, entryFactory};
