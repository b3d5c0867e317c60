// The CLAP adapter: the records handed to the host and their C entry points, the lifecycle, the
// extensions it offers, the audio ports and latency.
#include "ClapAdapter.h"

#include "ClapPanel.h"
#include "TextHelpers.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Goes from the record the host passes back to the instance behind it, through plugin_data, which
// the constructor sets. A null record gives null, but the entry points below use the result
// unchecked, so they rely on the host passing a record that create handed out.
ClapAdapter* self(const clap_plugin* plugin) {
    return plugin ? static_cast<ClapAdapter*>(plugin->plugin_data) : nullptr;
}

int32_t effectCallback(void* context, int32_t action, int32_t index, float value, intptr_t data,
                       int32_t extra) {
    // The context is the adapter pointer that init registers with setHostCallback. Without one the
    // request counts as not handled, which is the 0.
    return context ? static_cast<ClapAdapter*>(context)->onEffectRequest(action, index, value, data, extra)
                   : 0;
}

// The rates the effect runs at: it keeps its rate as a float and takes only a positive, finite one.
// A rate outside them (one that reads as 0 or infinity as a float) is refused rather than quietly run
// at another rate.
bool isSupportedRate(double rate) {
    // The comparison with FLT_MAX comes before the cast because converting a double beyond float's
    // range is undefined. The last test catches rates that are positive only as a double: 1e-50
    // passes rate > 0.0 but becomes 0 as a float, so it is refused.
    return std::isfinite(rate) && rate > 0.0 && rate <= static_cast<double>(FLT_MAX) &&
           static_cast<float>(rate) > 0.0f;
}

} // namespace

// The C entry points of the records handed to the host, each forwarding to the instance.
struct ClapAdapterCalls {
    static bool init(const clap_plugin* p) { return self(p)->init(); }
    static void destroy(const clap_plugin* p) { self(p)->destroy(); }
    static bool activate(const clap_plugin* p, double rate, uint32_t minFrames, uint32_t maxFrames) {
        return self(p)->activate(rate, minFrames, maxFrames);
    }
    static void deactivate(const clap_plugin* p) { self(p)->deactivate(); }
    static bool startProcessing(const clap_plugin* p) { return self(p)->startProcessing(); }
    static void stopProcessing(const clap_plugin* p) { self(p)->stopProcessing(); }
    static void reset(const clap_plugin* p) { self(p)->reset(); }
    static clap_process_status process(const clap_plugin* p, const clap_process* process) {
        return self(p)->process(process);
    }
    static const void* getExtension(const clap_plugin* p, const char* id) {
        return self(p)->getExtension(id);
    }
    static void onMainThread(const clap_plugin* p) {
        ClapAdapter* s = self(p);
        // The thread check is written out here because TZM_CLAP_MAIN_THREAD calls isMainThread
        // unqualified, which works only inside a member of ClapAdapter. On the wrong thread
        // neither the panel nor mainTick runs.
        if (!s->isMainThread()) return s->hostMisbehaving("on_main_thread");
        if (s->panel) s->panel->onMainThread();
        s->mainTick();
    }

    static uint32_t portCount(const clap_plugin* p, bool isInput) { return self(p)->audioPortCount(isInput); }
    static bool portInfo(const clap_plugin* p, uint32_t index, bool isInput, clap_audio_port_info* info) {
        return self(p)->audioPortInfo(index, isInput, info);
    }
    static uint32_t paramCount(const clap_plugin* p) { return self(p)->parameterCount(); }
    static bool paramInfo(const clap_plugin* p, uint32_t index, clap_param_info* info) {
        return self(p)->parameterInfo(index, info);
    }
    static bool paramValue(const clap_plugin* p, clap_id id, double* value) {
        return self(p)->parameterValue(id, value);
    }
    static bool valueToText(const clap_plugin* p, clap_id id, double value, char* buffer, uint32_t capacity) {
        return self(p)->valueToText(id, value, buffer, capacity);
    }
    static bool textToValue(const clap_plugin* p, clap_id id, const char* text, double* value) {
        return self(p)->textToValue(id, text, value);
    }
    static void flush(const clap_plugin* p, const clap_input_events* in, const clap_output_events* out) {
        self(p)->flush(in, out);
    }
    static bool save(const clap_plugin* p, const clap_ostream* stream) { return self(p)->saveState(stream); }
    static bool load(const clap_plugin* p, const clap_istream* stream) { return self(p)->loadState(stream); }
    static bool fromLocation(const clap_plugin* p, uint32_t kind, const char* location, const char* key) {
        return self(p)->loadPreset(kind, location, key);
    }
    static uint32_t latency(const clap_plugin* p) { return self(p)->latency(); }
    static void onTimer(const clap_plugin* p, clap_id timer) {
        ClapAdapter* s = self(p);
        if (!s->isMainThread()) return s->hostMisbehaving("on_timer");
        if (s->panel) s->panel->onTimer(timer);
        // The tick runs for whichever timer fired and even without a panel, so a values rescan
        // still gets through when the host never answers request_callback.
        s->mainTick();
    }
    static void onFd(const clap_plugin* p, int fd, uint32_t flags) {
        ClapAdapter* s = self(p);
        if (!s->isMainThread()) return s->hostMisbehaving("on_fd");
        if (s->panel) s->panel->onFd(fd, flags);
        s->mainTick();
    }

    // These tables are constant and shared by all instances; the instance comes from the plug-in
    // record in each call. The initialisers are positional, so their order has to follow the
    // members of the CLAP structs.
    static constexpr clap_plugin_audio_ports audioPorts{portCount, portInfo};
    static constexpr clap_plugin_params params{paramCount,  paramInfo,   paramValue,
                                               valueToText, textToValue, flush};
    static constexpr clap_plugin_state state{save, load};
    static constexpr clap_plugin_preset_load presetLoad{fromLocation};
    static constexpr clap_plugin_latency latencyExtension{latency};
    static constexpr clap_plugin_timer_support timers{onTimer};
    static constexpr clap_plugin_posix_fd_support fds{onFd};
};

const clap_plugin* ClapAdapter::create(const clap_host* host, const clap_plugin_descriptor* descriptor,
                                       int32_t channels, const ClapEffectRecipe& recipe) {
    // The two pointers and the factory are checked here because the instance later uses them
    // without asking again. The effect itself is not made until init.
    if (!host || !descriptor || !recipe.createEffect) return nullptr;
    auto* instance = new (std::nothrow) ClapAdapter(host, descriptor, channels, recipe);
    // The host gets the address of the member record, not of the adapter, and the two need not be
    // equal. From here on the instance is freed only by the delete in destroy.
    return instance ? &instance->plugin : nullptr;
}

ClapAdapter::ClapAdapter(const clap_host* hostIn, const clap_plugin_descriptor* descriptorIn,
                         int32_t channelsIn, const ClapEffectRecipe& recipeIn)
    : host(hostIn), descriptor(descriptorIn), channels(channelsIn), recipe(recipeIn) {
    // hostMisbehaving prints the name with %s, which must not be given a null pointer.
    if (!recipe.productName) recipe.productName = "";
    plugin.desc = descriptor;
    plugin.plugin_data = this;
    plugin.init = ClapAdapterCalls::init;
    plugin.destroy = ClapAdapterCalls::destroy;
    plugin.activate = ClapAdapterCalls::activate;
    plugin.deactivate = ClapAdapterCalls::deactivate;
    plugin.start_processing = ClapAdapterCalls::startProcessing;
    plugin.stop_processing = ClapAdapterCalls::stopProcessing;
    plugin.reset = ClapAdapterCalls::reset;
    plugin.process = ClapAdapterCalls::process;
    plugin.get_extension = ClapAdapterCalls::getExtension;
    plugin.on_main_thread = ClapAdapterCalls::onMainThread;
}

ClapAdapter::~ClapAdapter() {
    // The panel goes first because it can reach the effect and the view through the adapter. What
    // init never made is still null, and deleting null does nothing, so a half-initialised
    // instance can be torn down here too.
    delete panel;
    delete effect;
    delete view;
    delete records;
    delete[] loadBuffer;
    delete[] scratch;
}

bool ClapAdapter::isMainThread() const {
    // A host without the thread-check extension, or with an empty entry in it, is taken at its
    // word: every thread then counts as the main thread. The same holds before init has fetched
    // the extension.
    return !hostThreadCheck || !hostThreadCheck->is_main_thread || hostThreadCheck->is_main_thread(host);
}

bool ClapAdapter::isAudioThread() const {
    return !hostThreadCheck || !hostThreadCheck->is_audio_thread || hostThreadCheck->is_audio_thread(host);
}

void ClapAdapter::hostMisbehaving(const char* function) const {
    char message[160];
    // snprintf cuts a long product name to fit the buffer and still ends the text with a zero.
    std::snprintf(message, sizeof message, "%s: %s called on the wrong thread", recipe.productName, function);
    if (hostLog && hostLog->log) hostLog->log(host, CLAP_LOG_HOST_MISBEHAVING, message);
    // A string literal is never null, so its negation is false and the assertion fails whenever it
    // is reached. With NDEBUG defined it vanishes, and the caller returns its refusal value
    // instead.
    assert(!"a CLAP function was called on the wrong thread");
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

bool ClapAdapter::init() {
    // A repeated init after a success changes nothing. After a failure it runs again, and the null
    // tests below keep whatever the earlier attempt did manage to make.
    if (initialized) return true;
    const auto extension = [this](const char* id) {
        return host->get_extension ? host->get_extension(host, id) : nullptr;
    };
    // The log first, so that a call on the wrong thread is reported like any other.
    hostThreadCheck = static_cast<const clap_host_thread_check*>(extension(CLAP_EXT_THREAD_CHECK));
    hostLog = static_cast<const clap_host_log*>(extension(CLAP_EXT_LOG));
    // From here on a call on the wrong thread is refused before anything is allocated. The check
    // has to follow the two lookups above, since without them it would pass on any thread and have
    // nowhere to log.
    TZM_CLAP_MAIN_THREAD("init", false);
    hostParams = static_cast<const clap_host_params*>(extension(CLAP_EXT_PARAMS));
    hostState = static_cast<const clap_host_state*>(extension(CLAP_EXT_STATE));
    hostTimers = static_cast<const clap_host_timer_support*>(extension(CLAP_EXT_TIMER_SUPPORT));
    hostFds = static_cast<const clap_host_posix_fd_support*>(extension(CLAP_EXT_POSIX_FD_SUPPORT));
    hostPresetLoad = static_cast<const clap_host_preset_load*>(extension(CLAP_EXT_PRESET_LOAD));
    if (!hostPresetLoad)
        hostPresetLoad = static_cast<const clap_host_preset_load*>(extension(CLAP_EXT_PRESET_LOAD_COMPAT));

    if (!effect) effect = recipe.createEffect();
    // The view is a second, complete effect from the same factory, so that both understand the
    // same parameters and state records.
    if (!view) view = recipe.createEffect();
    if (!records) records = new (std::nothrow) TripleBuffer<StateSlot>();
    if (!loadBuffer) loadBuffer = new (std::nothrow) uint8_t[kMaxStateBytes + 1];
    if (!effect || !view || !records || !loadBuffer) return false;
    // Both effects need the same channel count, because whole records and single edits pass from
    // the view to the effect.
    if (!effect->setChannelConfig(channels, channels) || !view->setChannelConfig(channels, channels))
        return false;
    // The table is built from the effect only once its channels are set.
    parameters.build(*effect, channels);
    effect->setEditorFactory(recipe.editorFactory);
    // Only the effect gets the callback, so changes made on the view raise no requests of their
    // own. It is registered last, when everything submitEdit and the others may need exists.
    effect->setHostCallback(this, &effectCallback);
    initialized = true;
    return true;
}

// When initialized is set and the host calls from another thread, the macro returns before the
// delete, and the instance stays alive. Otherwise the panel is closed first, while the effect
// still exists, then the activation is ended, and nothing may touch a member after the delete.
void ClapAdapter::destroy() {
    // An instance whose init failed or never ran shares nothing with any thread: it goes wherever
    // destroy comes from (a host whose thread check refused init still frees it).
    if (initialized) TZM_CLAP_MAIN_THREAD("destroy");
    if (panel) panel->destroy();
    if (active) deactivate();
    delete this;
}

bool ClapAdapter::activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames) {
    TZM_CLAP_MAIN_THREAD("activate", false);
    (void)minFrames;
    if (!effect || !isSupportedRate(sampleRate) || maxFrames < 1) return false;
    // A second activate without a deactivate ends the first one properly, so changes waiting for
    // the audio side are taken before the effect is set up again.
    if (active) deactivate();
    if (!scratch) {
        // Made once, at the first activation, and kept, so the audio thread never allocates. The
        // size is 2 * 8 * 4096 = 65536 doubles: the first half is the silence, the second the
        // discard area. The trailing parentheses zero the memory, which the silent half depends
        // on.
        scratch = new (std::nothrow) double[static_cast<size_t>(2 * kMaxChannels * kScratchFrames)]();
        if (!scratch) return false;
    }
    // The effect takes a signed block size. A maxFrames of 4294967295 would turn negative in the
    // cast, so it is held at 2147483647.
    const auto maxBlock = static_cast<int32_t>(std::min<uint32_t>(maxFrames, 0x7FFFFFFF));
    effect->setSampleRateAndBlockSize(static_cast<float>(sampleRate), maxBlock);
    effect->prepareToProcess();
    // These values make the first block pass everything on: a playing transport differs from false
    // and calls transportStarted, and a tempo of 120 differs from 0 and reaches setTempo.
    transportPlaying = false;
    soundStarted = false;
    lastTempo = 0.0f;
    // Set last, because active moves ownership of the parameters to the audio side, and the effect
    // must be ready by then.
    active = true;
    return true;
}

void ClapAdapter::deactivate() {
    TZM_CLAP_MAIN_THREAD("deactivate");
    if (!active) return;
    processing.store(false);
    // The audio thread has stopped: the main thread owns the parameters again and takes what waits
    // for the audio side; the reports stay for the host's next flush.
    takeMainChanges();
    active = false;
    // A setting switch the audio thread noted but the host has not heard of is reported now, since
    // no further block may come to ask for a callback.
    mainTick();
}

bool ClapAdapter::startProcessing() {
    // Without an activation there is no scratch and no prepared effect, so the host is told that
    // processing cannot start.
    if (!active) return false;
    processing.store(true);
    return true;
}

void ClapAdapter::stopProcessing() {
    processing.store(false);
}

void ClapAdapter::reset() {
    if (!active) return;
    effect->prepareToProcess();
    // The next process call prepares the effect once more, after it has taken the waiting changes,
    // so those apply at once and do not glide.
    soundStarted = false;
}

// Extensions are matched by the text of the id, not by its address. An unknown or null id gives
// null, which tells the host that the extension is not offered.
const void* ClapAdapter::getExtension(const char* id) {
    if (!id) return nullptr;
    if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0) return &ClapAdapterCalls::audioPorts;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &ClapAdapterCalls::params;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &ClapAdapterCalls::state;
    if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &ClapAdapterCalls::latencyExtension;
    if (std::strcmp(id, CLAP_EXT_PRESET_LOAD) == 0 || std::strcmp(id, CLAP_EXT_PRESET_LOAD_COMPAT) == 0)
        return &ClapAdapterCalls::presetLoad;
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &ClapAdapterCalls::timers;
    if (std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0) return &ClapAdapterCalls::fds;
    // The GUI is offered only when the recipe names an editor, so a host does not try to open a
    // panel that cannot be made.
    if (std::strcmp(id, CLAP_EXT_GUI) == 0) return recipe.editorFactory ? ClapPanel::extension() : nullptr;
    return nullptr;
}

void ClapAdapter::mainTick() {
    // Cleared before the change flag is read. A switch that arrives after the exchange below can
    // then ask for a callback of its own; in the other order it could find the old request still
    // standing and stay silent.
    callbackAsked.store(false);
    // The exchange reads and clears in one step, so several switches before a tick lead to one
    // rescan and one mark_dirty, and a switch on the audio thread is not wiped out unseen.
    if (valuesChanged.exchange(false)) {
        rescanValues();
        if (hostState && hostState->mark_dirty) hostState->mark_dirty(host);
    }
}

// [audio] Once per change the host has not been told of: a host that never answers (Qtractor
// 0.9.31) hears of it at the next main-thread tick that comes (its timer, a state save).
void ClapAdapter::askForCallback() {
    // The order of the tests matters: callbackAsked is set only when there is a change to report.
    // If a change waits through three blocks without a tick, the first block asks and the other
    // two find the flag already set.
    if (valuesChanged.load(std::memory_order_relaxed) && !callbackAsked.exchange(true) &&
        host->request_callback)
        host->request_callback(host);
}

void ClapAdapter::rescanValues() {
    if (hostParams && hostParams->rescan) hostParams->rescan(host, CLAP_PARAM_RESCAN_VALUES);
}

// ---------------------------------------------------------------------------------------------
// Audio ports and latency

uint32_t ClapAdapter::audioPortCount(bool) {
    TZM_CLAP_MAIN_THREAD("audio_ports.count", 0);
    // There is one port in each direction, so the argument does not matter.
    return 1;
}

bool ClapAdapter::audioPortInfo(uint32_t index, bool isInput, clap_audio_port_info* info) {
    TZM_CLAP_MAIN_THREAD("audio_ports.get", false);
    if (index != 0 || !info) return false;
    std::memset(info, 0, sizeof *info);
    info->id = 0;
    copyText(info->name, isInput ? "Input" : "Output", CLAP_NAME_SIZE - 1, 0, 0);
    // The common sample size is required because process chooses float or double from the output
    // buffer alone and then reads the input in the same format.
    info->flags = CLAP_AUDIO_PORT_IS_MAIN | CLAP_AUDIO_PORT_SUPPORTS_64BITS |
                  CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE;
    info->channel_count = static_cast<uint32_t>(channels);
    info->port_type = channels == 2 ? CLAP_PORT_STEREO : CLAP_PORT_MONO;
    // Names the port of the other direction, whose id is also 0, so the host may pass the same
    // buffer for input and output.
    info->in_place_pair = 0;
    return true;
}

uint32_t ClapAdapter::latency() {
    TZM_CLAP_MAIN_THREAD("latency.get", 0);
    // A negative latency is raised to 0 before the cast; -1 would otherwise be reported as
    // 4294967295 samples.
    return effect ? static_cast<uint32_t>(std::max(effect->getLatency(), 0)) : 0;
}
