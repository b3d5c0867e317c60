// A small CLAP host for tests and tools, built on our own declarations of the CLAP interface: it
// loads a .clap file with dlopen and clap_entry exactly as a host does, creates plug-ins from the
// plug-in factory, offers the host extensions an effect uses (thread-check, log, params, state,
// latency, audio-ports, timer-support, posix-fd-support, gui, preset-load; each can be left out, as
// hosts do) and records every call the plug-in makes into it, with the thread it came on.
//
//   std::string error;
//   auto module = claphost::Module::load("build/x/clap/TZMDeEsser.clap", error);
//   claphost::Host host;
//   auto plugin = claphost::Instance::create(*module, host, "tzm.deesser.stereo", error);
//   plugin->activate(48000, 1, 512);
//   plugin->startProcessing();
//   plugin->process(frames, inputs, outputs, 2, events);   // 32-bit, or double pointers for 64-bit
//
// The thread that creates a Host is its main thread; code inside an AudioThread scope counts as its
// audio thread. Host records are guarded, so a test may process on a thread of its own.
#pragma once

#include "clap_abi.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace claphost {

class Module {
public:
    // dlopen (RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE), clap_entry, a compatible version, init(path). Null with
    // a message in error otherwise.
    static std::unique_ptr<Module> load(const std::string& path, std::string& error);
    // deinit, then dlclose.
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    const clap_plugin_entry* entry() const { return entryRecord; }
    const clap_plugin_factory* pluginFactory() const;
    const void* factory(const char* id) const;
    const std::string& path() const { return filePath; }

private:
    Module() = default;
    void* handle = nullptr;
    const clap_plugin_entry* entryRecord = nullptr;
    std::string filePath;
};

struct HostOptions {
    clap_version_t version = CLAP_VERSION;
    bool threadCheck = true, log = true, params = true, state = true, latency = true, audioPorts = true;
    bool timers = true, fds = true, gui = true, presetLoad = true;
    bool record = true; // false: keep no list of calls (it allocates; the allocation test needs none)
};

// One preset as the preset-discovery factory described it.
struct DiscoveredPreset {
    std::string name, loadKey;
    std::vector<std::string> pluginIds;
    uint32_t flags = 0;
};
// Walks the module's preset-discovery factory (every provider, every location of kind "plug-in").
std::vector<DiscoveredPreset> discoverPresets(const Module& module, std::string& error);

class Host {
public:
    explicit Host(HostOptions options = {});
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    const clap_host* record() const { return &host; }
    const HostOptions& options() const { return hostOptions; }

    // Marks the current thread as the host's audio thread while it lives.
    class AudioThread {
    public:
        AudioThread();
        ~AudioThread();
    };
    bool onMainThread() const;
    bool onAudioThread() const;
    // Makes is_main_thread answer false on the main thread too (a host calling from elsewhere).
    void pretendOffMainThread(bool on) { pretendOff = on; }

    // Every call the plug-in made into the host, in order ("params.rescan 1", "request_flush", ...).
    std::vector<std::string> calls() const;
    int count(const std::string& call) const;
    void clearCalls();
    // Calls made on a thread the interface does not allow for them.
    std::vector<std::string> violations() const;
    std::vector<std::string> logMessages() const;

    // Timers and descriptors the plug-in holds.
    std::map<clap_id, uint32_t> timers() const;
    std::map<int, uint32_t> fds() const;
    // [main] Calls on_timer for every registered timer, and on_fd for every descriptor (READ).
    void runTimers(const clap_plugin* plugin);
    void runFds(const clap_plugin* plugin);
    // The size the plug-in last asked for with gui.request_resize.
    uint32_t requestedWidth = 0, requestedHeight = 0;

    // Callbacks (public for the C trampolines).
    void record(const std::string& call, bool mainOnly, bool notAudio = false);
    bool recording() const { return hostOptions.record; }
    const void* extension(const char* id) const;
    bool registerTimer(uint32_t period, clap_id* id);
    bool unregisterTimer(clap_id id);
    bool registerFd(int fd, uint32_t flags);
    bool modifyFd(int fd, uint32_t flags);
    bool unregisterFd(int fd);
    void log(int32_t severity, const char* message);

private:
    HostOptions hostOptions;
    clap_host host{};
    std::thread::id mainThread;
    std::atomic<bool> pretendOff{false};
    mutable std::mutex lock;
    std::vector<std::string> callList, violationList, logList;
    std::map<clap_id, uint32_t> timerMap;
    std::map<int, uint32_t> fdMap;
    clap_id nextTimer = 0;
};

// A list of input events the plug-in reads (sorted by time by whoever fills it).
class InputEvents {
public:
    InputEvents();
    void paramValue(uint32_t time, clap_id id, double value, void* cookie = nullptr, uint16_t space = 0);
    void add(const clap_event_header& event);
    void clear() { events.clear(); }
    const clap_input_events* list() const { return &record; }
    uint32_t size() const { return static_cast<uint32_t>(events.size()); }
    const clap_event_header* at(uint32_t index) const;

private:
    std::vector<std::vector<uint8_t>> events;
    clap_input_events record{};
};

// What the plug-in pushed into the output events.
class OutputEvents {
public:
    OutputEvents();
    const clap_output_events* list() const { return &record; }
    struct Event {
        uint16_t type;
        uint32_t time;
        clap_id id;
        double value;
    };
    std::vector<Event> events;
    bool refuse = false; // try_push answers false

private:
    clap_output_events record{};
};

class Instance {
public:
    // create_plugin + init. Null with a message in error otherwise.
    static std::unique_ptr<Instance> create(const Module& module, Host& host, const std::string& id,
                                            std::string& error);
    // stop_processing / deactivate as needed, then destroy (gui destroyed first when created).
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    const clap_plugin* plugin() const { return clap; }
    template <typename T>
    const T* extension(const char* id) const {
        return static_cast<const T*>(clap->get_extension(clap, id));
    }

    bool activate(double rate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    bool isActive() const { return active; }

    // One process call over the given channel pointers (out may equal in for in place).
    clap_process_status process(uint32_t frames, float* const* in, float* const* out, uint32_t channels,
                                const InputEvents* events = nullptr, OutputEvents* outEvents = nullptr);
    clap_process_status process(uint32_t frames, double* const* in, double* const* out, uint32_t channels,
                                const InputEvents* events = nullptr, OutputEvents* outEvents = nullptr);
    void flush(const InputEvents* events, OutputEvents* outEvents);

    // params
    uint32_t paramCount() const;
    bool paramInfo(uint32_t index, clap_param_info& info) const;
    // The id of the parameter with this name (or CLAP_INVALID_ID).
    clap_id paramId(const std::string& name) const;
    double value(clap_id id) const; // NaN when get_value fails
    bool text(clap_id id, double value, std::string& out, uint32_t capacity = 256) const;
    bool parse(clap_id id, const std::string& text, double& value) const;

    // state through streams that move at most chunk bytes per call (0: everything at once).
    bool save(std::vector<uint8_t>& bytes, size_t chunk = 0) const;
    bool load(const std::vector<uint8_t>& bytes, size_t chunk = 0) const;
    bool loadPreset(const std::string& key) const;

    Host& host;

private:
    Instance(Host& h) : host(h) {}
    template <typename Sample>
    clap_process_status run(uint32_t frames, Sample* const* in, Sample* const* out, uint32_t channels,
                            const InputEvents* events, OutputEvents* outEvents);
    const clap_plugin* clap = nullptr;
    bool active = false, processing = false;
    int64_t steadyTime = 0;
};

} // namespace claphost
