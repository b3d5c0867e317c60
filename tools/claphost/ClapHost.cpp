// The test host's host side: the extension tables a plug-in calls, each call recorded with the
// thread rule its interface gives it, the timers and descriptors it registers, and the log.
#include "ClapHost.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace claphost {

namespace {

// Gives a plug-in the C callbacks of a host and turns them into calls on the Host object found
// through host_data. Most callbacks end in record, which stores the call's text and, if the
// calling thread breaks the rule passed with it, stores it again as a violation. Thread identity
// rests on the id captured at construction and on this per-thread depth, raised and lowered by
// AudioThread scopes. The lists and maps share one mutex and are handed out as copies. In the
// other direction, runTimers and runFds call the plug-in for what it has registered.
thread_local int audioThreadDepth = 0;

// Relies on the constructor having stored the Host's address in host_data.
Host* hostOf(const clap_host* h) {
    return static_cast<Host*>(h->host_data);
}

// Host extension tables; each call is recorded with the thread rule the interface gives it.
bool isMain(const clap_host* h) {
    return hostOf(h)->onMainThread();
}
bool isAudio(const clap_host* h) {
    return hostOf(h)->onAudioThread();
}
const clap_host_thread_check kThreadCheck{isMain, isAudio};

// Doesn't ask recording(), so messages are kept even when the list of calls is switched off.
void logMessage(const clap_host* h, clap_log_severity severity, const char* message) {
    hostOf(h)->log(severity, message);
}
const clap_host_log kLog{logMessage};

void paramsRescan(const clap_host* h, uint32_t flags) {
    // The test comes before the string is built, so a host with recording off allocates nothing
    // here; the callbacks below follow the same pattern.
    if (!hostOf(h)->recording()) return;
    hostOf(h)->record("params.rescan " + std::to_string(flags), true);
}
void paramsClear(const clap_host* h, clap_id id, uint32_t flags) {
    if (!hostOf(h)->recording()) return;
    hostOf(h)->record("params.clear " + std::to_string(id) + " " + std::to_string(flags), true);
}
void paramsRequestFlush(const clap_host* h) {
    if (!hostOf(h)->recording()) return;
    // The one rule of its kind here: any thread may ask for a flush except one inside an
    // AudioThread scope.
    hostOf(h)->record("params.request_flush", false, true);
}
const clap_host_params kParams{paramsRescan, paramsClear, paramsRequestFlush};

void stateMarkDirty(const clap_host* h) {
    if (!hostOf(h)->recording()) return;
    hostOf(h)->record("state.mark_dirty", true);
}
const clap_host_state kState{stateMarkDirty};

void latencyChanged(const clap_host* h) {
    if (!hostOf(h)->recording()) return;
    hostOf(h)->record("latency.changed", true);
}
const clap_host_latency kLatency{latencyChanged};

// Answers false for every flag and leaves no trace in the list of calls.
bool portsRescanSupported(const clap_host*, uint32_t) {
    return false;
}
void portsRescan(const clap_host* h, uint32_t flags) {
    if (!hostOf(h)->recording()) return;
    hostOf(h)->record("audio_ports.rescan " + std::to_string(flags), true);
}
const clap_host_audio_ports kAudioPorts{portsRescanSupported, portsRescan};

bool timerRegister(const clap_host* h, uint32_t period, clap_id* id) {
    return hostOf(h)->registerTimer(period, id);
}
bool timerUnregister(const clap_host* h, clap_id id) {
    return hostOf(h)->unregisterTimer(id);
}
const clap_host_timer_support kTimers{timerRegister, timerUnregister};

bool fdRegister(const clap_host* h, int fd, uint32_t flags) {
    return hostOf(h)->registerFd(fd, flags);
}
bool fdModify(const clap_host* h, int fd, uint32_t flags) {
    return hostOf(h)->modifyFd(fd, flags);
}
bool fdUnregister(const clap_host* h, int fd) {
    return hostOf(h)->unregisterFd(fd);
}
const clap_host_posix_fd_support kFds{fdRegister, fdModify, fdUnregister};

void guiHintsChanged(const clap_host* h) {
    if (!hostOf(h)->recording()) return;
    hostOf(h)->record("gui.resize_hints_changed", false);
}
// Accepts any size and keeps the latest one for the test to read; nothing is resized here. With
// recording off the request is refused and the stored size stays as it was. A request for 640 by
// 480 is recorded as "gui.request_resize 640x480".
bool guiRequestResize(const clap_host* h, uint32_t width, uint32_t height) {
    if (!hostOf(h)->recording()) return false;
    Host* host = hostOf(h);
    host->record("gui.request_resize " + std::to_string(width) + "x" + std::to_string(height), false);
    host->requestedWidth = width;
    host->requestedHeight = height;
    return true;
}
// The request is recorded but still refused, so a plug-in sees a host that doesn't show its window
// on demand.
bool guiRequestShow(const clap_host* h) {
    if (!hostOf(h)->recording()) return false;
    hostOf(h)->record("gui.request_show", false);
    return false;
}
bool guiRequestHide(const clap_host* h) {
    if (!hostOf(h)->recording()) return false;
    hostOf(h)->record("gui.request_hide", false);
    return false;
}
void guiClosed(const clap_host* h, bool destroyed) {
    if (!hostOf(h)->recording()) return;
    hostOf(h)->record(std::string("gui.closed ") + (destroyed ? "1" : "0"), false);
}
const clap_host_gui kGui{guiHintsChanged, guiRequestResize, guiRequestShow, guiRequestHide, guiClosed};

void presetError(const clap_host* h, uint32_t kind, const char*, const char* key, int32_t,
                 const char* message) {
    if (!hostOf(h)->recording()) return;
    // A null key or message is replaced by text first, because appending a null pointer to a
    // std::string is undefined.
    hostOf(h)->record("preset_load.on_error " + std::to_string(kind) + " " + (key ? key : "(null)") + " " +
                          (message ? message : ""),
                      true);
}
void presetLoaded(const clap_host* h, uint32_t kind, const char*, const char* key) {
    if (!hostOf(h)->recording()) return;
    hostOf(h)->record("preset_load.loaded " + std::to_string(kind) + " " + (key ? key : "(null)"), true);
}
const clap_host_preset_load kPresetLoad{presetError, presetLoaded};

// The null test must stay here, since Host::extension passes the id straight to strcmp.
const void* hostExtension(const clap_host* h, const char* id) {
    return id ? hostOf(h)->extension(id) : nullptr;
}
void requestRestart(const clap_host* h) {
    if (!hostOf(h)->recording()) return;
    hostOf(h)->record("request_restart", false);
}
void requestProcess(const clap_host* h) {
    if (!hostOf(h)->recording()) return;
    hostOf(h)->record("request_process", false);
}
void requestCallback(const clap_host* h) {
    if (!hostOf(h)->recording()) return;
    hostOf(h)->record("request_callback", false);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Host

Host::AudioThread::AudioThread() {
    // A count rather than a flag, so nested scopes work: after two constructions and one
    // destruction the depth is 1 and the thread still counts as audio.
    ++audioThreadDepth;
}
Host::AudioThread::~AudioThread() {
    --audioThreadDepth;
}

// The constructing thread becomes the main thread for good. The C record keeps this object's
// address, so the Host must stay in place and outlive the plug-ins created with it.
Host::Host(HostOptions options) : hostOptions(options), mainThread(std::this_thread::get_id()) {
    host.clap_version = options.version;
    host.host_data = this;
    host.name = "claphost";
    host.vendor = "TZM";
    host.url = "";
    host.version = "1.0";
    host.get_extension = hostExtension;
    host.request_restart = requestRestart;
    host.request_process = requestProcess;
    host.request_callback = requestCallback;
}

Host::~Host() = default;

bool Host::onMainThread() const {
    // Inside an AudioThread scope the main thread stops counting as main, so one thread can play
    // both roles in turn, but never both at once.
    return !pretendOff.load() && std::this_thread::get_id() == mainThread && audioThreadDepth == 0;
}

bool Host::onAudioThread() const {
    return audioThreadDepth > 0;
}

// An extension switched off in the options gives null, just like an unknown id. The returned
// tables are static constants shared by all hosts; the Host is found again from the clap_host
// argument.
const void* Host::extension(const char* id) const {
    const HostOptions& o = hostOptions;
    if (o.threadCheck && std::strcmp(id, CLAP_EXT_THREAD_CHECK) == 0) return &kThreadCheck;
    if (o.log && std::strcmp(id, CLAP_EXT_LOG) == 0) return &kLog;
    if (o.params && std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &kParams;
    if (o.state && std::strcmp(id, CLAP_EXT_STATE) == 0) return &kState;
    if (o.latency && std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &kLatency;
    if (o.audioPorts && std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0) return &kAudioPorts;
    if (o.timers && std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &kTimers;
    if (o.fds && std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0) return &kFds;
    if (o.gui && std::strcmp(id, CLAP_EXT_GUI) == 0) return &kGui;
    if (o.presetLoad && std::strcmp(id, CLAP_EXT_PRESET_LOAD) == 0) return &kPresetLoad;
    return nullptr;
}

void Host::record(const std::string& call, bool mainOnly, bool notAudio) {
    // Compares thread ids directly instead of calling onMainThread, so pretendOffMainThread
    // changes what the plug-in is told but not what counts as a violation.
    const bool wrong = (mainOnly && std::this_thread::get_id() != mainThread) ||
                       (notAudio && onAudioThread()) || (mainOnly && onAudioThread());
    // The mutex isn't recursive, so a caller must not hold it when it calls record.
    std::lock_guard<std::mutex> guard(lock);
    callList.push_back(call);
    if (wrong) violationList.push_back(call);
}

std::vector<std::string> Host::calls() const {
    std::lock_guard<std::mutex> guard(lock);
    return callList;
}

int Host::count(const std::string& call) const {
    std::lock_guard<std::mutex> guard(lock);
    return static_cast<int>(std::count(callList.begin(), callList.end(), call));
}

// Violations are kept, so clearing between the steps of a test doesn't hide an earlier breach.
void Host::clearCalls() {
    std::lock_guard<std::mutex> guard(lock);
    callList.clear();
}

std::vector<std::string> Host::violations() const {
    std::lock_guard<std::mutex> guard(lock);
    return violationList;
}

std::vector<std::string> Host::logMessages() const {
    std::lock_guard<std::mutex> guard(lock);
    return logList;
}

void Host::log(int32_t severity, const char* message) {
    std::lock_guard<std::mutex> guard(lock);
    logList.push_back(std::to_string(severity) + " " + (message ? message : ""));
}

std::map<clap_id, uint32_t> Host::timers() const {
    std::lock_guard<std::mutex> guard(lock);
    return timerMap;
}

std::map<int, uint32_t> Host::fds() const {
    std::lock_guard<std::mutex> guard(lock);
    return fdMap;
}

// The call is recorded even when it then fails for a null id. Ids count up from 0 and aren't
// handed out again after an unregister: register, unregister, register gives 0 and then 1.
bool Host::registerTimer(uint32_t period, clap_id* id) {
    // Must come before the guard below, because record takes the same lock.
    record("timer.register " + std::to_string(period), true);
    if (!id) return false;
    std::lock_guard<std::mutex> guard(lock);
    *id = nextTimer++;
    timerMap[*id] = period;
    return true;
}

bool Host::unregisterTimer(clap_id id) {
    record("timer.unregister", true);
    std::lock_guard<std::mutex> guard(lock);
    // False for an id that isn't registered, including a second unregister of the same timer.
    return timerMap.erase(id) == 1;
}

bool Host::registerFd(int fd, uint32_t flags) {
    record("fd.register " + std::to_string(flags), true);
    std::lock_guard<std::mutex> guard(lock);
    // A descriptor already present keeps its old flags and the call returns false; changing flags
    // goes through modifyFd.
    return fdMap.emplace(fd, flags).second;
}

bool Host::modifyFd(int fd, uint32_t flags) {
    record("fd.modify " + std::to_string(flags), true);
    std::lock_guard<std::mutex> guard(lock);
    auto it = fdMap.find(fd);
    if (it == fdMap.end()) return false;
    it->second = flags;
    return true;
}

bool Host::unregisterFd(int fd) {
    record("fd.unregister", true);
    std::lock_guard<std::mutex> guard(lock);
    return fdMap.erase(fd) == 1;
}

void Host::runTimers(const clap_plugin* plugin) {
    const auto* t =
        static_cast<const clap_plugin_timer_support*>(plugin->get_extension(plugin, CLAP_EXT_TIMER_SUPPORT));
    if (!t) return;
    // Walks a copy taken under the lock and released before the callbacks, so on_timer may
    // register or unregister timers without deadlock or a broken iterator. A timer added during
    // the pass waits for the next one. The period is ignored: each call fires every timer in the
    // copy once.
    for (const auto& [id, period] : timers())
        t->on_timer(plugin, id);
}

void Host::runFds(const clap_plugin* plugin) {
    const auto* f = static_cast<const clap_plugin_posix_fd_support*>(
        plugin->get_extension(plugin, CLAP_EXT_POSIX_FD_SUPPORT));
    if (!f) return;
    // Also a copy, for the same reason. Readiness isn't polled; each descriptor is reported as
    // readable whatever flags it was registered with.
    for (const auto& [fd, flags] : fds())
        f->on_fd(plugin, fd, CLAP_POSIX_FD_READ);
}

} // namespace claphost
