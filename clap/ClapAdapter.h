// One CLAP plug-in instance around an effect (any ZTEffect; the module's entry names which): the
// lifecycle, the audio ports, the parameters in user units, sample-accurate parameter events, the
// state record, the factory presets through preset-load, latency, and the route of the panel's edits
// to the host.
//
// Threads, as CLAP states them: [main] functions run on the host's main thread only (checked with
// the host's thread-check where offered: logged as host misbehaviour, asserted in debug builds);
// process, start/stop_processing, reset and flush while active run on the audio thread.
// Ownership of the effect's parameters: while inactive the main thread writes them; while active
// only process and flush do (on the audio thread). Main-thread changes made while active (panel
// edits, state and preset loads) are made first on the main thread's view, a second effect that
// the panel, get_value and state.save read until the audio side has taken every one of them; they
// travel to the audio thread as edits through ClapEditQueue, or as the view's whole record through a
// triple buffer (a load, or an edit that finds the queue full), so the audio thread never waits and
// never meets a writer in the effect, and a host that does not process still sees what was set.
#pragma once

#include "clap_abi.h"
#include "ClapEditQueue.h"
#include "ClapParameters.h"
#include "ClapReports.h"
#include "ClapStateRecord.h"
#include "TripleBuffer.h"
#include "ZTEffect.h"

#include <atomic>
#include <cstdint>

class ClapPanel;

// What a module's entry tells the adapter about its effect.
struct ClapEffectRecipe {
    // [main] A new effect, null when it could not be made; the adapter owns and deletes it.
    ZTEffect* (*createEffect)() = nullptr;
    // The panel the module's build chose, or null for none.
    ZTEditorFactory editorFactory = nullptr;
    // The product name that starts the adapter's messages to the host ("TZM De-Esser: ...").
    const char* productName = "";
};

class ClapAdapter {
public:
    static constexpr int32_t kMaxStateBytes = clapstate::kMaxBytes;
    static constexpr int32_t kScratchFrames = 4096;
    static constexpr int32_t kMaxChannels = 8;

    // [main] A new instance for the descriptor (channels 2: stereo, 1: mono) of the recipe's effect;
    // null when it could not be allocated. Calls no host function.
    static const clap_plugin* create(const clap_host* host, const clap_plugin_descriptor* descriptor,
                                     int32_t channels, const ClapEffectRecipe& recipe);

    // The record handed to the host; plugin_data is this object.
    clap_plugin plugin{};

    // The effect's own requests (from the panel through callHost).
    int32_t onEffectRequest(int32_t action, int32_t index, float value, intptr_t data, int32_t extra);

    // [main] Host extensions, for the panel.
    const clap_host* getHost() const { return host; }
    const clap_host_timer_support* getHostTimers() const { return hostTimers; }
    const clap_host_posix_fd_support* getHostFds() const { return hostFds; }
    ZTEffect* getEffect() const { return effect; }
    // [main] The main thread's view while it holds changes the audio side has yet to take (the panel
    // shows it then); null when the effect itself is current.
    ZTEffect* pendingView();
    // [main] The panel, created with the GUI extension's create; the instance deletes it.
    ClapPanel* getPanel() const { return panel; }
    void setPanel(ClapPanel* created) { panel = created; }
    // [main] Work the main thread owes the host (a values rescan after a setting switch on the audio
    // thread); run from on_main_thread and the timers.
    void mainTick();
    // [main] Logs that the host called a function on the wrong thread; asserts in debug builds.
    void hostMisbehaving(const char* function) const;
    bool isMainThread() const;
    bool isAudioThread() const;

private:
    ClapAdapter(const clap_host* host, const clap_plugin_descriptor* descriptor, int32_t channels,
                const ClapEffectRecipe& recipe);
    ~ClapAdapter();

    // clap_plugin
    bool init();
    void destroy();
    bool activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    void reset();
    clap_process_status process(const clap_process* process);
    const void* getExtension(const char* id);

    // audio-ports
    uint32_t audioPortCount(bool isInput);
    bool audioPortInfo(uint32_t index, bool isInput, clap_audio_port_info* info);
    // params
    uint32_t parameterCount();
    bool parameterInfo(uint32_t index, clap_param_info* info);
    bool parameterValue(clap_id id, double* value);
    bool valueToText(clap_id id, double value, char* buffer, uint32_t capacity);
    bool textToValue(clap_id id, const char* text, double* value);
    void flush(const clap_input_events* in, const clap_output_events* out);
    // state
    bool saveState(const clap_ostream* stream);
    bool loadState(const clap_istream* stream);
    // preset-load
    bool loadPreset(uint32_t kind, const char* location, const char* loadKey);
    // latency
    uint32_t latency();

    // The owner of the parameters applies one host event (PARAM_VALUE of a known id).
    void applyEvent(const clap_event_header* event);
    void applyValue(const ClapParameter& parameter, double value);
    void applyNormalized(ZTEffect& target, int32_t index, float normalized);
    void setBypass(bool on);
    void applyRecord(const uint8_t* data, int32_t size);
    // The owner of the parameters takes the main thread's changes made while active, in order.
    void takeMainChanges();
    // The owner reports the panel's gestures and values to the host.
    void report(const clap_output_events* out);
    void pushReport(const clap_output_events* out, uint16_t type, int32_t index);
    // [main] A panel edit: applied (inactive) or made on the view and handed over (active).
    void submitEdit(ClapReports::Kind kind, int32_t index, float normalized);
    // [main] Loads a state record the effect's reader takes: directly while inactive, else through
    // the view. False when refused; nothing changes then.
    bool applyStateRecord(const uint8_t* data, int32_t size);
    // [main] The view, brought up to the effect when nothing was pending.
    ZTEffect& deferredView();
    // [main] Hands the view's whole record to the audio side.
    void publishView();
    // [main] Changes made while active that the audio side has not taken yet.
    bool changesPending() const;
    // [main] The effect as the host last set it from the main thread.
    ZTEffect& mainView();
    bool mainBypass() const;
    void requestFlush();
    void rescanValues();
    void askForCallback();
    template <typename Sample>
    bool renderPiece(Sample* const* inputs, Sample* const* outputs, uint32_t inputChannels,
                     uint32_t outputChannels, uint32_t offset, uint32_t frames);
    void applyTransport(const clap_event_transport* transport);

    const clap_host* host;
    const clap_plugin_descriptor* descriptor;
    int32_t channels;
    ClapEffectRecipe recipe;
    const clap_host_thread_check* hostThreadCheck = nullptr;
    const clap_host_log* hostLog = nullptr;
    const clap_host_params* hostParams = nullptr;
    const clap_host_state* hostState = nullptr;
    const clap_host_timer_support* hostTimers = nullptr;
    const clap_host_posix_fd_support* hostFds = nullptr;
    const clap_host_preset_load* hostPresetLoad = nullptr;

    ZTEffect* effect = nullptr;
    ZTEffect* view = nullptr; // [main] the effect with the main thread's changes not yet taken
    bool viewBypass = false;  // [main] the bypass the view holds
    ClapParameterTable parameters;
    ClapPanel* panel = nullptr;

    bool active = false;                    // [main]
    std::atomic<bool> processing{false};    // set on the audio thread, read on the main thread
    std::atomic<bool> bypass{false};        // the bypass parameter's value
    std::atomic<bool> valuesChanged{false}; // a setting switch the host has not been told of
    std::atomic<bool> callbackAsked{false}; // request_callback made for it, not yet answered
    bool transportPlaying = false;          // [audio]
    bool soundStarted = false;              // [audio] a block was rendered since activate or reset
    float lastTempo = 0.0f;                 // [audio]
    double* scratch = nullptr;              // [activate] silence, then a discard area, per channel
    // [main] A state stream as it is read (not thread-local: a module's thread-local storage stays with
    // its loader after an unload).
    uint8_t* loadBuffer = nullptr;

    // The hand-over of main-thread changes made while active. Every change has a serial number; the
    // audio side takes queued edits in order and then the newest whole record. After a record is
    // published the main thread queues nothing until the audio side has taken it (recordMode), so
    // that every queued edit is older than any record not yet taken.
    struct StateSlot {
        uint8_t bytes[kMaxStateBytes];
        int32_t size = 0;
        uint32_t serial = 0;
    };
    ClapEditQueue edits;
    TripleBuffer<StateSlot>* records = nullptr; // [main] writes, [audio] reads
    uint32_t submitted = 0;                     // [main] the serial of the newest change
    uint32_t published = 0;                     // [main] the serial of the newest record
    bool recordMode = false;                    // [main]
    uint32_t recordTaken = 0;                   // [owner] the serial of the newest record taken
    std::atomic<uint32_t> taken{0};             // [owner] writes, [main] reads: the newest change taken
    ClapReports reports;
    bool initialized = false; // [main] init succeeded

    friend struct ClapAdapterCalls;
};

// In a main-thread function of ClapAdapter: returns (with the given value) after reporting the
// host's misbehaviour when the host's thread check says this is not the main thread.
#define TZM_CLAP_MAIN_THREAD(function, ...)                                                                  \
    do {                                                                                                     \
        if (!isMainThread()) {                                                                               \
            hostMisbehaving(function);                                                                       \
            return __VA_ARGS__;                                                                              \
        }                                                                                                    \
    } while (0)
