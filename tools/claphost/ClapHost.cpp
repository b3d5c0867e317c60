#include "ClapHost.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace claphost {

namespace {

thread_local int audioThreadDepth = 0;

// The system's module loader: dlopen on Linux, LoadLibrary on Windows.
#ifdef _WIN32
void* openModule(const std::string& path, std::string& why) {
    HMODULE module = ::LoadLibraryA(path.c_str());
    if (!module) why = "LoadLibrary error " + std::to_string(::GetLastError());
    return reinterpret_cast<void*>(module);
}
void* findSymbol(void* module, const char* name) {
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(module), name));
}
void closeModule(void* module) {
    ::FreeLibrary(static_cast<HMODULE>(module));
}
#else
void* openModule(const std::string& path, std::string& why) {
    // RTLD_NODELETE: the module stays mapped after dlclose, as it does in a host that keeps the
    // modules it scanned, so memory the loader and the module's libraries keep for the whole
    // process stays reachable for leak checkers.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module) {
        const char* reason = ::dlerror();
        why = reason ? reason : "unknown error";
    }
    return module;
}
void* findSymbol(void* module, const char* name) {
    return ::dlsym(module, name);
}
void closeModule(void* module) {
    ::dlclose(module);
}
#endif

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

void logMessage(const clap_host* h, clap_log_severity severity, const char* message) {
    hostOf(h)->log(severity, message);
}
const clap_host_log kLog{logMessage};

void paramsRescan(const clap_host* h, uint32_t flags) {
    if (!hostOf(h)->recording()) return;
    hostOf(h)->record("params.rescan " + std::to_string(flags), true);
}
void paramsClear(const clap_host* h, clap_id id, uint32_t flags) {
    if (!hostOf(h)->recording()) return;
    hostOf(h)->record("params.clear " + std::to_string(id) + " " + std::to_string(flags), true);
}
void paramsRequestFlush(const clap_host* h) {
    if (!hostOf(h)->recording()) return;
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
bool guiRequestResize(const clap_host* h, uint32_t width, uint32_t height) {
    if (!hostOf(h)->recording()) return false;
    Host* host = hostOf(h);
    host->record("gui.request_resize " + std::to_string(width) + "x" + std::to_string(height), false);
    host->requestedWidth = width;
    host->requestedHeight = height;
    return true;
}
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
    hostOf(h)->record("preset_load.on_error " + std::to_string(kind) + " " + (key ? key : "(null)") + " " +
                          (message ? message : ""),
                      true);
}
void presetLoaded(const clap_host* h, uint32_t kind, const char*, const char* key) {
    if (!hostOf(h)->recording()) return;
    hostOf(h)->record("preset_load.loaded " + std::to_string(kind) + " " + (key ? key : "(null)"), true);
}
const clap_host_preset_load kPresetLoad{presetError, presetLoaded};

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

// Event lists.
uint32_t inputSize(const clap_input_events* list) {
    return static_cast<const InputEvents*>(list->ctx)->size();
}
const clap_event_header* inputGet(const clap_input_events* list, uint32_t index) {
    return static_cast<const InputEvents*>(list->ctx)->at(index);
}
bool outputPush(const clap_output_events* list, const clap_event_header* event) {
    auto* out = static_cast<OutputEvents*>(list->ctx);
    if (out->refuse || !event) return false;
    OutputEvents::Event e{event->type, event->time, CLAP_INVALID_ID,
                          std::numeric_limits<double>::quiet_NaN()};
    if (event->type == CLAP_EVENT_PARAM_VALUE && event->size >= sizeof(clap_event_param_value)) {
        const auto* v = reinterpret_cast<const clap_event_param_value*>(event);
        e.id = v->param_id;
        e.value = v->value;
    } else if ((event->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ||
                event->type == CLAP_EVENT_PARAM_GESTURE_END) &&
               event->size >= sizeof(clap_event_param_gesture)) {
        e.id = reinterpret_cast<const clap_event_param_gesture*>(event)->param_id;
    }
    out->events.push_back(e);
    return true;
}

// Streams that move at most `chunk` bytes per call.
struct MemoryStream {
    std::vector<uint8_t>* bytes;
    const std::vector<uint8_t>* input;
    size_t position = 0;
    size_t chunk = 0;
};
int64_t streamRead(const clap_istream* stream, void* buffer, uint64_t size) {
    auto* s = static_cast<MemoryStream*>(stream->ctx);
    size_t n = std::min<size_t>(static_cast<size_t>(size), s->input->size() - s->position);
    if (s->chunk) n = std::min(n, s->chunk);
    if (n) std::memcpy(buffer, s->input->data() + s->position, n);
    s->position += n;
    return static_cast<int64_t>(n);
}
int64_t streamWrite(const clap_ostream* stream, const void* buffer, uint64_t size) {
    auto* s = static_cast<MemoryStream*>(stream->ctx);
    size_t n = static_cast<size_t>(size);
    if (s->chunk) n = std::min(n, s->chunk);
    const auto* b = static_cast<const uint8_t*>(buffer);
    s->bytes->insert(s->bytes->end(), b, b + n);
    return static_cast<int64_t>(n);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Module

std::unique_ptr<Module> Module::load(const std::string& path, std::string& error) {
    std::unique_ptr<Module> module(new Module());
    module->filePath = path;
    std::string why;
    module->handle = openModule(path, why);
    if (!module->handle) {
        error = "cannot load " + path + ": " + why;
        return nullptr;
    }
    module->entryRecord = static_cast<const clap_plugin_entry*>(findSymbol(module->handle, "clap_entry"));
    if (!module->entryRecord) {
        error = path + " has no clap_entry";
        return nullptr;
    }
    if (!clap_version_is_compatible(module->entryRecord->clap_version)) {
        error = path + ": incompatible CLAP version";
        module->entryRecord = nullptr;
        return nullptr;
    }
    if (!module->entryRecord->init || !module->entryRecord->init(path.c_str())) {
        error = path + ": init failed";
        module->entryRecord = nullptr;
        return nullptr;
    }
    return module;
}

Module::~Module() {
    if (entryRecord && entryRecord->deinit) entryRecord->deinit();
    if (handle) closeModule(handle);
}

const void* Module::factory(const char* id) const {
    return entryRecord && entryRecord->get_factory ? entryRecord->get_factory(id) : nullptr;
}

const clap_plugin_factory* Module::pluginFactory() const {
    return static_cast<const clap_plugin_factory*>(factory(CLAP_PLUGIN_FACTORY_ID));
}

// ---------------------------------------------------------------------------------------------
// Preset discovery

namespace {

struct Indexer {
    clap_preset_discovery_indexer record{};
    std::vector<clap_preset_discovery_location> locations;
    std::vector<std::string> names, paths;
};

bool declareFiletype(const clap_preset_discovery_indexer*, const clap_preset_discovery_filetype*) {
    return true;
}
bool declareLocation(const clap_preset_discovery_indexer* indexer, const clap_preset_discovery_location* l) {
    auto* ix = static_cast<Indexer*>(indexer->indexer_data);
    ix->locations.push_back(*l);
    return true;
}
bool declareSoundpack(const clap_preset_discovery_indexer*, const clap_preset_discovery_soundpack*) {
    return true;
}
const void* indexerExtension(const clap_preset_discovery_indexer*, const char*) {
    return nullptr;
}

struct Receiver {
    clap_preset_discovery_metadata_receiver record{};
    std::vector<DiscoveredPreset>* presets;
    std::string error;
};
Receiver* receiverOf(const clap_preset_discovery_metadata_receiver* r) {
    return static_cast<Receiver*>(r->receiver_data);
}
void onError(const clap_preset_discovery_metadata_receiver* r, int32_t, const char* message) {
    receiverOf(r)->error = message ? message : "error";
}
bool beginPreset(const clap_preset_discovery_metadata_receiver* r, const char* name, const char* key) {
    DiscoveredPreset p;
    p.name = name ? name : "";
    p.loadKey = key ? key : "";
    receiverOf(r)->presets->push_back(p);
    return true;
}
void addPluginId(const clap_preset_discovery_metadata_receiver* r, const clap_universal_plugin_id* id) {
    auto& list = *receiverOf(r)->presets;
    if (!list.empty() && id && id->id)
        list.back().pluginIds.emplace_back(std::string(id->abi) + ":" + id->id);
}
void setSoundpack(const clap_preset_discovery_metadata_receiver*, const char*) {}
void setFlags(const clap_preset_discovery_metadata_receiver* r, uint32_t flags) {
    auto& list = *receiverOf(r)->presets;
    if (!list.empty()) list.back().flags = flags;
}
void addText(const clap_preset_discovery_metadata_receiver*, const char*) {}
void setTimestamps(const clap_preset_discovery_metadata_receiver*, uint64_t, uint64_t) {}
void addExtra(const clap_preset_discovery_metadata_receiver*, const char*, const char*) {}

} // namespace

std::vector<DiscoveredPreset> discoverPresets(const Module& module, std::string& error) {
    std::vector<DiscoveredPreset> presets;
    const auto* factory =
        static_cast<const clap_preset_discovery_factory*>(module.factory(CLAP_PRESET_DISCOVERY_FACTORY_ID));
    if (!factory) {
        error = "no preset-discovery factory";
        return presets;
    }
    for (uint32_t i = 0; i < factory->count(factory); ++i) {
        const auto* descriptor = factory->get_descriptor(factory, i);
        if (!descriptor || !descriptor->id) continue;
        Indexer indexer;
        indexer.record = {
            CLAP_VERSION,    "claphost",       "TZM",           "", "1", &indexer, declareFiletype,
            declareLocation, declareSoundpack, indexerExtension};
        const clap_preset_discovery_provider* provider =
            factory->create(factory, &indexer.record, descriptor->id);
        if (!provider) {
            error = std::string("provider ") + descriptor->id + " could not be created";
            continue;
        }
        if (provider->init(provider)) {
            Receiver receiver;
            receiver.presets = &presets;
            receiver.record = {&receiver, onError, beginPreset,   addPluginId, setSoundpack, setFlags,
                               addText,   addText, setTimestamps, addText,     addExtra};
            for (const auto& location : indexer.locations)
                if (location.kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN)
                    provider->get_metadata(provider, location.kind, location.location, &receiver.record);
            if (!receiver.error.empty()) error = receiver.error;
        } else {
            error = std::string("provider ") + descriptor->id + " failed to initialise";
        }
        provider->destroy(provider);
    }
    return presets;
}

// ---------------------------------------------------------------------------------------------
// Host

Host::AudioThread::AudioThread() {
    ++audioThreadDepth;
}
Host::AudioThread::~AudioThread() {
    --audioThreadDepth;
}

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
    return !pretendOff.load() && std::this_thread::get_id() == mainThread && audioThreadDepth == 0;
}

bool Host::onAudioThread() const {
    return audioThreadDepth > 0;
}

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
    const bool wrong = (mainOnly && std::this_thread::get_id() != mainThread) ||
                       (notAudio && onAudioThread()) || (mainOnly && onAudioThread());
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

bool Host::registerTimer(uint32_t period, clap_id* id) {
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
    return timerMap.erase(id) == 1;
}

bool Host::registerFd(int fd, uint32_t flags) {
    record("fd.register " + std::to_string(flags), true);
    std::lock_guard<std::mutex> guard(lock);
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
    for (const auto& [id, period] : timers())
        t->on_timer(plugin, id);
}

void Host::runFds(const clap_plugin* plugin) {
    const auto* f = static_cast<const clap_plugin_posix_fd_support*>(
        plugin->get_extension(plugin, CLAP_EXT_POSIX_FD_SUPPORT));
    if (!f) return;
    for (const auto& [fd, flags] : fds())
        f->on_fd(plugin, fd, CLAP_POSIX_FD_READ);
}

// ---------------------------------------------------------------------------------------------
// Events

InputEvents::InputEvents() {
    record.ctx = this;
    record.size = inputSize;
    record.get = inputGet;
}

void InputEvents::paramValue(uint32_t time, clap_id id, double value, void* cookie, uint16_t space) {
    clap_event_param_value e{};
    e.header = {sizeof e, time, space, CLAP_EVENT_PARAM_VALUE, 0};
    e.param_id = id;
    e.cookie = cookie;
    e.note_id = -1;
    e.port_index = -1;
    e.channel = -1;
    e.key = -1;
    e.value = value;
    add(e.header);
}

void InputEvents::add(const clap_event_header& event) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&event);
    events.emplace_back(bytes, bytes + event.size);
}

const clap_event_header* InputEvents::at(uint32_t index) const {
    return index < events.size() ? reinterpret_cast<const clap_event_header*>(events[index].data()) : nullptr;
}

OutputEvents::OutputEvents() {
    record.ctx = this;
    record.try_push = outputPush;
}

// ---------------------------------------------------------------------------------------------
// Instance

std::unique_ptr<Instance> Instance::create(const Module& module, Host& host, const std::string& id,
                                           std::string& error) {
    const clap_plugin_factory* factory = module.pluginFactory();
    if (!factory) {
        error = "no plug-in factory";
        return nullptr;
    }
    std::unique_ptr<Instance> instance(new Instance(host));
    instance->clap = factory->create_plugin(factory, host.record(), id.c_str());
    if (!instance->clap) {
        error = "create_plugin(" + id + ") failed";
        return nullptr;
    }
    if (!instance->clap->init(instance->clap)) {
        error = "init failed";
        instance->clap->destroy(instance->clap);
        instance->clap = nullptr;
        return nullptr;
    }
    return instance;
}

Instance::~Instance() {
    if (!clap) return;
    if (processing) stopProcessing();
    if (active) deactivate();
    clap->destroy(clap);
}

bool Instance::activate(double rate, uint32_t minFrames, uint32_t maxFrames) {
    active = clap->activate(clap, rate, minFrames, maxFrames);
    return active;
}

void Instance::deactivate() {
    clap->deactivate(clap);
    active = false;
    processing = false;
}

bool Instance::startProcessing() {
    Host::AudioThread audio;
    processing = clap->start_processing(clap);
    return processing;
}

void Instance::stopProcessing() {
    Host::AudioThread audio;
    clap->stop_processing(clap);
    processing = false;
}

template <typename Sample>
clap_process_status Instance::run(uint32_t frames, Sample* const* in, Sample* const* out, uint32_t channels,
                                  const InputEvents* events, OutputEvents* outEvents) {
    Host::AudioThread audio;
    InputEvents none;
    OutputEvents sink;
    clap_audio_buffer input{}, output{};
    input.channel_count = output.channel_count = channels;
    if constexpr (sizeof(Sample) == sizeof(float)) {
        input.data32 = const_cast<float**>(in);
        output.data32 = const_cast<float**>(out);
    } else {
        input.data64 = const_cast<double**>(in);
        output.data64 = const_cast<double**>(out);
    }
    clap_event_transport transport{};
    transport.header = {sizeof transport, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_IS_PLAYING;
    transport.tempo = 120.0;
    transport.tsig_num = 4;
    transport.tsig_denom = 4;
    clap_process p{};
    p.steady_time = steadyTime;
    p.frames_count = frames;
    p.transport = &transport;
    p.audio_inputs = &input;
    p.audio_outputs = &output;
    p.audio_inputs_count = 1;
    p.audio_outputs_count = 1;
    p.in_events = (events ? events : &none)->list();
    p.out_events = (outEvents ? outEvents : &sink)->list();
    steadyTime += frames;
    return clap->process(clap, &p);
}

clap_process_status Instance::process(uint32_t frames, float* const* in, float* const* out, uint32_t channels,
                                      const InputEvents* events, OutputEvents* outEvents) {
    return run<float>(frames, in, out, channels, events, outEvents);
}

clap_process_status Instance::process(uint32_t frames, double* const* in, double* const* out,
                                      uint32_t channels, const InputEvents* events, OutputEvents* outEvents) {
    return run<double>(frames, in, out, channels, events, outEvents);
}

void Instance::flush(const InputEvents* events, OutputEvents* outEvents) {
    const auto* params = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    if (!params) return;
    InputEvents none;
    OutputEvents sink;
    if (active) {
        Host::AudioThread audio;
        params->flush(clap, (events ? events : &none)->list(), (outEvents ? outEvents : &sink)->list());
    } else {
        params->flush(clap, (events ? events : &none)->list(), (outEvents ? outEvents : &sink)->list());
    }
}

uint32_t Instance::paramCount() const {
    const auto* params = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    return params ? params->count(clap) : 0;
}

bool Instance::paramInfo(uint32_t index, clap_param_info& info) const {
    const auto* params = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    return params && params->get_info(clap, index, &info);
}

clap_id Instance::paramId(const std::string& name) const {
    for (uint32_t i = 0; i < paramCount(); ++i) {
        clap_param_info info{};
        if (paramInfo(i, info) && name == info.name) return info.id;
    }
    return CLAP_INVALID_ID;
}

double Instance::value(clap_id id) const {
    const auto* params = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    double v = std::numeric_limits<double>::quiet_NaN();
    if (!params || !params->get_value(clap, id, &v)) return std::numeric_limits<double>::quiet_NaN();
    return v;
}

bool Instance::text(clap_id id, double v, std::string& out, uint32_t capacity) const {
    const auto* params = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    std::vector<char> buffer(capacity + 16, '\x7f'); // past the capacity stays untouched
    if (!params || !params->value_to_text(clap, id, v, buffer.data(), capacity)) return false;
    for (size_t i = capacity; i < buffer.size(); ++i)
        if (buffer[i] != '\x7f') return false;
    if (std::memchr(buffer.data(), 0, capacity) == nullptr) return false;
    out = buffer.data();
    return true;
}

bool Instance::parse(clap_id id, const std::string& t, double& v) const {
    const auto* params = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    return params && params->text_to_value(clap, id, t.c_str(), &v);
}

bool Instance::save(std::vector<uint8_t>& bytes, size_t chunk) const {
    const auto* state = extension<clap_plugin_state>(CLAP_EXT_STATE);
    if (!state) return false;
    bytes.clear();
    MemoryStream s{&bytes, nullptr, 0, chunk};
    const clap_ostream stream{&s, streamWrite};
    return state->save(clap, &stream);
}

bool Instance::load(const std::vector<uint8_t>& bytes, size_t chunk) const {
    const auto* state = extension<clap_plugin_state>(CLAP_EXT_STATE);
    if (!state) return false;
    MemoryStream s{nullptr, &bytes, 0, chunk};
    const clap_istream stream{&s, streamRead};
    return state->load(clap, &stream);
}

bool Instance::loadPreset(const std::string& key) const {
    const auto* preset = extension<clap_plugin_preset_load>(CLAP_EXT_PRESET_LOAD);
    return preset && preset->from_location(clap, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, key.c_str());
}

} // namespace claphost
