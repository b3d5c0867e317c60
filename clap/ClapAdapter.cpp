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

ClapAdapter* self(const clap_plugin* plugin) {
    return plugin ? static_cast<ClapAdapter*>(plugin->plugin_data) : nullptr;
}

int32_t effectCallback(void* context, int32_t action, int32_t index, float value, intptr_t data,
                       int32_t extra) {
    return context ? static_cast<ClapAdapter*>(context)->onEffectRequest(action, index, value, data, extra)
                   : 0;
}

// The rates the effect runs at: it keeps its rate as a float and takes only a positive, finite one.
// A rate outside them (one that reads as 0 or infinity as a float) is refused rather than quietly run
// at another rate.
bool isSupportedRate(double rate) {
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
        s->mainTick();
    }
    static void onFd(const clap_plugin* p, int fd, uint32_t flags) {
        ClapAdapter* s = self(p);
        if (!s->isMainThread()) return s->hostMisbehaving("on_fd");
        if (s->panel) s->panel->onFd(fd, flags);
        s->mainTick();
    }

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
    if (!host || !descriptor || !recipe.createEffect) return nullptr;
    auto* instance = new (std::nothrow) ClapAdapter(host, descriptor, channels, recipe);
    return instance ? &instance->plugin : nullptr;
}

ClapAdapter::ClapAdapter(const clap_host* hostIn, const clap_plugin_descriptor* descriptorIn,
                         int32_t channelsIn, const ClapEffectRecipe& recipeIn)
    : host(hostIn), descriptor(descriptorIn), channels(channelsIn), recipe(recipeIn) {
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
    delete panel;
    delete effect;
    delete view;
    delete records;
    delete[] loadBuffer;
    delete[] scratch;
}

bool ClapAdapter::isMainThread() const {
    return !hostThreadCheck || !hostThreadCheck->is_main_thread || hostThreadCheck->is_main_thread(host);
}

bool ClapAdapter::isAudioThread() const {
    return !hostThreadCheck || !hostThreadCheck->is_audio_thread || hostThreadCheck->is_audio_thread(host);
}

void ClapAdapter::hostMisbehaving(const char* function) const {
    char message[160];
    std::snprintf(message, sizeof message, "%s: %s called on the wrong thread", recipe.productName, function);
    if (hostLog && hostLog->log) hostLog->log(host, CLAP_LOG_HOST_MISBEHAVING, message);
    assert(!"a CLAP function was called on the wrong thread");
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

bool ClapAdapter::init() {
    if (initialized) return true;
    const auto extension = [this](const char* id) {
        return host->get_extension ? host->get_extension(host, id) : nullptr;
    };
    // The log first, so that a call on the wrong thread is reported like any other.
    hostThreadCheck = static_cast<const clap_host_thread_check*>(extension(CLAP_EXT_THREAD_CHECK));
    hostLog = static_cast<const clap_host_log*>(extension(CLAP_EXT_LOG));
    TZM_CLAP_MAIN_THREAD("init", false);
    hostParams = static_cast<const clap_host_params*>(extension(CLAP_EXT_PARAMS));
    hostState = static_cast<const clap_host_state*>(extension(CLAP_EXT_STATE));
    hostTimers = static_cast<const clap_host_timer_support*>(extension(CLAP_EXT_TIMER_SUPPORT));
    hostFds = static_cast<const clap_host_posix_fd_support*>(extension(CLAP_EXT_POSIX_FD_SUPPORT));
    hostPresetLoad = static_cast<const clap_host_preset_load*>(extension(CLAP_EXT_PRESET_LOAD));
    if (!hostPresetLoad)
        hostPresetLoad = static_cast<const clap_host_preset_load*>(extension(CLAP_EXT_PRESET_LOAD_COMPAT));

    if (!effect) effect = recipe.createEffect();
    if (!view) view = recipe.createEffect();
    if (!records) records = new (std::nothrow) TripleBuffer<StateSlot>();
    if (!loadBuffer) loadBuffer = new (std::nothrow) uint8_t[kMaxStateBytes + 1];
    if (!effect || !view || !records || !loadBuffer) return false;
    if (!effect->setChannelConfig(channels, channels) || !view->setChannelConfig(channels, channels))
        return false;
    parameters.build(*effect, channels);
    effect->setEditorFactory(recipe.editorFactory);
    effect->setHostCallback(this, &effectCallback);
    initialized = true;
    return true;
}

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
    if (active) deactivate();
    if (!scratch) {
        scratch = new (std::nothrow) double[static_cast<size_t>(2 * kMaxChannels * kScratchFrames)]();
        if (!scratch) return false;
    }
    const auto maxBlock = static_cast<int32_t>(std::min<uint32_t>(maxFrames, 0x7FFFFFFF));
    effect->setSampleRateAndBlockSize(static_cast<float>(sampleRate), maxBlock);
    effect->prepareToProcess();
    transportPlaying = false;
    soundStarted = false;
    lastTempo = 0.0f;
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
    mainTick();
}

bool ClapAdapter::startProcessing() {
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
    soundStarted = false;
}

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
    if (std::strcmp(id, CLAP_EXT_GUI) == 0) return recipe.editorFactory ? ClapPanel::extension() : nullptr;
    return nullptr;
}

void ClapAdapter::mainTick() {
    callbackAsked.store(false);
    if (valuesChanged.exchange(false)) {
        rescanValues();
        if (hostState && hostState->mark_dirty) hostState->mark_dirty(host);
    }
}

// [audio] Once per change the host has not been told of: a host that never answers (Qtractor
// 0.9.31) hears of it at the next main-thread tick that comes (its timer, a state save).
void ClapAdapter::askForCallback() {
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
    return 1;
}

bool ClapAdapter::audioPortInfo(uint32_t index, bool isInput, clap_audio_port_info* info) {
    TZM_CLAP_MAIN_THREAD("audio_ports.get", false);
    if (index != 0 || !info) return false;
    std::memset(info, 0, sizeof *info);
    info->id = 0;
    copyText(info->name, isInput ? "Input" : "Output", CLAP_NAME_SIZE - 1, 0, 0);
    info->flags = CLAP_AUDIO_PORT_IS_MAIN | CLAP_AUDIO_PORT_SUPPORTS_64BITS |
                  CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE;
    info->channel_count = static_cast<uint32_t>(channels);
    info->port_type = channels == 2 ? CLAP_PORT_STEREO : CLAP_PORT_MONO;
    info->in_place_pair = 0;
    return true;
}

uint32_t ClapAdapter::latency() {
    TZM_CLAP_MAIN_THREAD("latency.get", 0);
    return effect ? static_cast<uint32_t>(std::max(effect->getLatency(), 0)) : 0;
}

// ---------------------------------------------------------------------------------------------
// Parameters

uint32_t ClapAdapter::parameterCount() {
    TZM_CLAP_MAIN_THREAD("params.count", 0);
    return parameters.count();
}

bool ClapAdapter::parameterInfo(uint32_t index, clap_param_info* info) {
    TZM_CLAP_MAIN_THREAD("params.get_info", false);
    const ClapParameter* p = parameters.at(index);
    if (!p || !info) return false;
    ClapParameterTable::fillInfo(*p, *info);
    return true;
}

bool ClapAdapter::parameterValue(clap_id id, double* value) {
    TZM_CLAP_MAIN_THREAD("params.get_value", false);
    const ClapParameter* p = parameters.find(id);
    if (!p || !value) return false;
    if (p->effectIndex < 0)
        *value = mainBypass() ? 1.0 : 0.0;
    else
        *value = p->user.toUser(mainView().getParameterNormalized(p->effectIndex));
    return true;
}

bool ClapAdapter::valueToText(clap_id id, double value, char* buffer, uint32_t capacity) {
    TZM_CLAP_MAIN_THREAD("params.value_to_text", false);
    const ClapParameter* p = parameters.find(id);
    return p && ClapParameterTable::format(*effect, *p, value, buffer, capacity);
}

bool ClapAdapter::textToValue(clap_id id, const char* text, double* value) {
    TZM_CLAP_MAIN_THREAD("params.text_to_value", false);
    const ClapParameter* p = parameters.find(id);
    double parsed = 0.0;
    if (!p || !value || !ClapParameterTable::parse(*effect, *p, text, parsed)) return false;
    *value = parsed;
    return true;
}

void ClapAdapter::flush(const clap_input_events* in, const clap_output_events* out) {
    if (active ? !isAudioThread() : !isMainThread()) return hostMisbehaving("params.flush");
    if (!effect) return;
    // The main thread's changes came before this call: the host's events are newer and win.
    if (active) takeMainChanges();
    const uint32_t count = in && in->size ? in->size(in) : 0;
    for (uint32_t i = 0; i < count; ++i)
        applyEvent(in->get(in, i));
    report(out);
    if (active) askForCallback();
    if (!active) mainTick();
}

void ClapAdapter::applyNormalized(ZTEffect& target, int32_t index, float normalized) {
    const int32_t setting = target.getCurrentSetting();
    target.setParameterNormalized(index, normalized, false, true);
    // A switch of "Setting" moves every other parameter to the other setting's values.
    if (&target == effect && target.getCurrentSetting() != setting) valuesChanged.store(true);
}

void ClapAdapter::setBypass(bool on) {
    if (bypass.exchange(on) != on) effect->setBypass(on);
}

void ClapAdapter::applyValue(const ClapParameter& p, double value) {
    if (!std::isfinite(value)) return;
    if (p.effectIndex < 0) return setBypass(value >= 0.5);
    applyNormalized(*effect, p.effectIndex, p.user.toNormalized(static_cast<float>(value)));
}

void ClapAdapter::applyEvent(const clap_event_header* event) {
    if (!event || event->space_id != CLAP_CORE_EVENT_SPACE_ID) return;
    if (event->type != CLAP_EVENT_PARAM_VALUE || event->size < sizeof(clap_event_param_value)) return;
    const auto* change = reinterpret_cast<const clap_event_param_value*>(event);
    if (const ClapParameter* p = parameters.find(change->param_id)) applyValue(*p, change->value);
}

// The owner applies a complete record: the effect's values, and the bypass where the record has it.
void ClapAdapter::applyRecord(const uint8_t* data, int32_t size) {
    effect->readState(data, size, false);
    const int32_t bypassed = clapstate::bypassOf(data, size);
    if (bypassed >= 0) setBypass(bypassed == 1);
}

void ClapAdapter::pushReport(const clap_output_events* out, uint16_t type, int32_t index) {
    const ClapParameter* p = parameters.findIndex(index);
    if (!p || !out || !out->try_push) return;
    if (type == CLAP_EVENT_PARAM_VALUE) {
        clap_event_param_value e{};
        e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, type, 0};
        e.param_id = p->id;
        e.note_id = -1;
        e.port_index = -1;
        e.channel = -1;
        e.key = -1;
        e.value = p->user.toUser(effect->getParameterNormalized(index));
        out->try_push(out, &e.header);
    } else {
        clap_event_param_gesture e{};
        e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, type, 0};
        e.param_id = p->id;
        out->try_push(out, &e.header);
    }
}

void ClapAdapter::report(const clap_output_events* out) {
    // Without a place to report to, the reports wait for the next call that has one.
    if (!out || !out->try_push) return;
    reports.drain(taken.load(std::memory_order_relaxed), [&](ClapReports::Kind kind, int32_t index) {
        const uint16_t type = kind == ClapReports::Begin   ? CLAP_EVENT_PARAM_GESTURE_BEGIN
                              : kind == ClapReports::Value ? CLAP_EVENT_PARAM_VALUE
                                                           : CLAP_EVENT_PARAM_GESTURE_END;
        pushReport(out, type, index);
    });
}

int32_t ClapAdapter::onEffectRequest(int32_t action, int32_t index, float value, intptr_t data,
                                     int32_t extra) {
    switch (action) {
    case static_cast<int32_t>(ZTHostAction::BeginEdit): submitEdit(ClapReports::Begin, index, 0.0f); return 1;
    case static_cast<int32_t>(ZTHostAction::SetParameter):
        submitEdit(ClapReports::Value, index, value);
        return 1;
    case static_cast<int32_t>(ZTHostAction::EndEdit): submitEdit(ClapReports::End, index, 0.0f); return 1;
    case static_cast<int32_t>(ZTHostAction::Idle): return 0;
    case static_cast<int32_t>(ZTHostAction::GestureBegin):
    case static_cast<int32_t>(ZTHostAction::GestureEnd):
    case static_cast<int32_t>(ZTHostAction::ParameterValueChanged): return 0;
    default: return effect->handleHostAction(action, index, value, data, extra) ? 1 : 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Processing

void ClapAdapter::applyTransport(const clap_event_transport* transport) {
    // A host without a transport counts as playing, as in the VST build.
    const bool playing = !transport || (transport->flags & CLAP_TRANSPORT_IS_PLAYING);
    if (playing != transportPlaying) {
        transportPlaying = playing;
        if (playing)
            effect->transportStarted();
        else
            effect->transportStopped();
    }
    if (transport && (transport->flags & CLAP_TRANSPORT_HAS_TEMPO)) {
        const auto tempo = static_cast<float>(transport->tempo);
        if (tempo != lastTempo) {
            lastTempo = tempo;
            effect->setTempo(tempo);
        }
    }
}

template <typename Sample>
bool ClapAdapter::renderPiece(Sample* const* inputs, Sample* const* outputs, uint32_t inputChannels,
                              uint32_t outputChannels, uint32_t offset, uint32_t frames) {
    const auto n = static_cast<uint32_t>(channels);
    // A missing channel (beyond the host's count, or a null pointer) reads silence and writes into a
    // discard area, in pieces the scratch holds. A block longer than the activation's maximum (a
    // host that breaks its word) runs in pieces of that maximum, which the effect was set up for.
    bool complete = inputChannels >= n && outputChannels >= n;
    for (uint32_t c = 0; c < n && complete; ++c)
        complete = inputs[c] && outputs[c];
    const auto largest = static_cast<uint32_t>(std::max(effect->getMaxBlockSize(), 1));
    uint32_t step = std::min(frames, largest);
    if (!complete) step = std::min<uint32_t>(step, kScratchFrames);
    auto* silence = reinterpret_cast<Sample*>(scratch);
    auto* discard = reinterpret_cast<Sample*>(scratch + kMaxChannels * kScratchFrames);
    bool processed = true;
    for (uint32_t done = 0; done < frames; done += step) {
        const uint32_t piece = std::min(step, frames - done);
        const Sample* in[kMaxChannels];
        Sample* out[kMaxChannels];
        for (uint32_t c = 0; c < n; ++c) {
            in[c] = c < inputChannels && inputs[c] ? inputs[c] + offset + done : silence;
            out[c] =
                c < outputChannels && outputs[c] ? outputs[c] + offset + done : discard + c * kScratchFrames;
        }
        if (!effect->canProcess(static_cast<int32_t>(piece))) {
            for (uint32_t c = 0; c < outputChannels; ++c)
                if (outputs[c]) std::memset(outputs[c] + offset + done, 0, piece * sizeof(Sample));
            processed = false;
            continue;
        }
        if constexpr (sizeof(Sample) == sizeof(float))
            effect->processFloat(in, out, static_cast<int32_t>(piece));
        else
            effect->processDouble(in, out, static_cast<int32_t>(piece));
        effect->blockProcessed();
    }
    return processed;
}

clap_process_status ClapAdapter::process(const clap_process* p) {
    if (!p || !active || !effect) return CLAP_PROCESS_ERROR;
    takeMainChanges();
    // Until the first block nothing has sounded: what arrived before it (a state, the panel's edits,
    // the host's values through flush) takes effect at once, as in a renderer that sets everything up
    // before its first block, instead of gliding there from the values of the activation.
    if (!soundStarted) {
        effect->prepareToProcess();
        soundStarted = true;
    }
    report(p->out_events);
    applyTransport(p->transport);

    const uint32_t frames = p->frames_count;
    const clap_audio_buffer* in =
        p->audio_inputs && p->audio_inputs_count > 0 ? &p->audio_inputs[0] : nullptr;
    const clap_audio_buffer* out =
        p->audio_outputs && p->audio_outputs_count > 0 ? &p->audio_outputs[0] : nullptr;
    const bool useDouble = out && !out->data32 && out->data64;
    const uint32_t outChannels = out ? std::min<uint32_t>(out->channel_count, kMaxChannels) : 0;
    uint32_t inChannels = in ? std::min<uint32_t>(in->channel_count, kMaxChannels) : 0;
    float* in32[kMaxChannels] = {};
    float* out32[kMaxChannels] = {};
    double* in64[kMaxChannels] = {};
    double* out64[kMaxChannels] = {};
    for (uint32_t c = 0; c < inChannels; ++c) {
        if (useDouble)
            in64[c] = in->data64 ? in->data64[c] : nullptr;
        else
            in32[c] = in->data32 ? in->data32[c] : nullptr;
    }
    for (uint32_t c = 0; c < outChannels; ++c) {
        if (useDouble)
            out64[c] = out->data64[c];
        else
            out32[c] = out->data32 ? out->data32[c] : nullptr;
    }

    // The block is split at every event's frame, so that each change sounds from its own sample on.
    bool ok = true;
    const auto render = [&](uint32_t from, uint32_t to) {
        if (to <= from || outChannels == 0) return;
        ok = (useDouble ? renderPiece<double>(in64, out64, inChannels, outChannels, from, to - from)
                        : renderPiece<float>(in32, out32, inChannels, outChannels, from, to - from)) &&
             ok;
    };
    uint32_t position = 0;
    const uint32_t eventCount = p->in_events && p->in_events->size ? p->in_events->size(p->in_events) : 0;
    for (uint32_t i = 0; i < eventCount; ++i) {
        const clap_event_header* event = p->in_events->get(p->in_events, i);
        if (!event) continue;
        const uint32_t time = std::min(event->time, frames);
        if (time > position) {
            render(position, time);
            position = time;
        }
        applyEvent(event);
    }
    render(position, frames);
    askForCallback();

    // Channels beyond the effect's get silence: every output sample is written.
    for (uint32_t c = static_cast<uint32_t>(channels); c < outChannels; ++c) {
        if (useDouble && out64[c]) std::memset(out64[c], 0, frames * sizeof(double));
        if (!useDouble && out32[c]) std::memset(out32[c], 0, frames * sizeof(float));
    }
    return ok ? CLAP_PROCESS_CONTINUE : CLAP_PROCESS_ERROR;
}

// ---------------------------------------------------------------------------------------------
// State and presets

bool ClapAdapter::saveState(const clap_ostream* stream) {
    TZM_CLAP_MAIN_THREAD("state.save", false);
    mainTick();
    if (!effect || !stream || !stream->write) return false;
    uint8_t record[kMaxStateBytes];
    const int32_t size = clapstate::write(mainView(), mainBypass(), record, kMaxStateBytes);
    if (size <= 0) return false;
    for (int32_t written = 0; written < size;) {
        const int64_t n = stream->write(stream, record + written, static_cast<uint64_t>(size - written));
        if (n <= 0 || n > size - written) return false;
        written += static_cast<int32_t>(n);
    }
    return true;
}

bool ClapAdapter::loadState(const clap_istream* stream) {
    TZM_CLAP_MAIN_THREAD("state.load", false);
    if (!stream || !stream->read) return false;
    // One byte more than any record may have, so that a longer stream is noticed and refused.
    uint8_t* buffer = loadBuffer;
    if (!buffer) return false;
    int32_t size = 0;
    while (size <= kMaxStateBytes) {
        const int64_t n =
            stream->read(stream, buffer + size, static_cast<uint64_t>(kMaxStateBytes + 1 - size));
        if (n == 0) break;
        if (n < 0 || n > kMaxStateBytes + 1 - size) return false;
        size += static_cast<int32_t>(n);
    }
    if (size > kMaxStateBytes) return false;
    return applyStateRecord(buffer, size);
}

bool ClapAdapter::loadPreset(uint32_t kind, const char* location, const char* loadKey) {
    TZM_CLAP_MAIN_THREAD("preset_load.from_location", false);
    if (!effect) return false;
    const auto fail = [&](const char* why) {
        char message[160];
        std::snprintf(message, sizeof message, "%s: %s", recipe.productName, why);
        if (hostPresetLoad && hostPresetLoad->on_error)
            hostPresetLoad->on_error(host, kind, location, loadKey, 0, message);
        return false;
    };
    if (kind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN) return fail("only its own presets load");
    // Load keys are the preset numbers "1" to "9" as text.
    int32_t number = -1;
    if (loadKey && loadKey[0] >= '1' && loadKey[0] <= '9' && loadKey[1] == 0) number = loadKey[0] - '0';
    if (number < 1 || number > effect->getFactoryPresetCount()) return fail("no such preset");
    char name[64] = {};
    uint8_t record[256] = {};
    const int32_t size = effect->getFactoryPreset(number - 1, name, 63, record, sizeof record);
    if (size <= 0 || size > static_cast<int32_t>(sizeof record) || !applyStateRecord(record, size))
        return fail("the preset could not be loaded");
    if (hostPresetLoad && hostPresetLoad->loaded) hostPresetLoad->loaded(host, kind, location, loadKey);
    if (hostState && hostState->mark_dirty) hostState->mark_dirty(host);
    return true;
}
