#include "LV2Adapter.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

namespace {

uint32_t bitsOf(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A pattern no host writes into a port (a signalling NaN with a payload), so that the first run
// sees every port as changed.
constexpr uint32_t kNoValueBits = LV2Adapter::kNoValue;

uint32_t readBE(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
void writeBE(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

} // namespace

LV2Adapter* LV2Adapter::create(EffectFactory createEffect, lv2desc::Variant variant, double sampleRate,
                               const LV2_Feature* const* features) {
    if (!createEffect) return nullptr;
    // The effect runs at any rate a float carries as a normal number: a rate outside that (1e-300
    // would become 0, 1e300 infinity) is refused rather than run at a rate the host did not ask for.
    if (!(sampleRate >= static_cast<double>(FLT_MIN) && sampleRate <= static_cast<double>(FLT_MAX)))
        return nullptr;
    ZTEffect* effect = createEffect();
    ZTEffect* probe = createEffect();
    if (!effect || !probe) {
        delete effect;
        delete probe;
        return nullptr;
    }
    auto* adapter = new (std::nothrow) LV2Adapter(variant, effect, probe);
    if (!adapter) {
        delete effect;
        delete probe;
        return nullptr;
    }
    int32_t maxBlock = kDefaultMaxBlock;
    adapter->readFeatures(features, maxBlock);
    const int32_t channels = variant == lv2desc::Variant::Mono ? 1 : 2;
    const auto rate = static_cast<float>(sampleRate);
    effect->setSampleRateAndBlockSize(rate, maxBlock);
    if (effect->getSampleRate() != rate || !effect->setChannelConfig(channels, channels) ||
        !lv2desc::describe(*effect, variant, adapter->layout) ||
        effect->writeState(nullptr, 0) > kRecordCapacity) {
        delete adapter;
        return nullptr;
    }
    // Lower apply ranks first (a parameter that switches the setting the others are stored in goes
    // before them), port order among equal ranks.
    const int32_t controls = adapter->layout.controlCount;
    int32_t rank[lv2desc::kMaxControls] = {};
    for (int32_t k = 0; k < controls; ++k) {
        rank[k] = effect->getParameterApplyRank(adapter->layout.parameters[k].index);
        int32_t at = k;
        for (; at > 0 && rank[adapter->applyOrder[at - 1]] > rank[k]; --at)
            adapter->applyOrder[at] = adapter->applyOrder[at - 1];
        adapter->applyOrder[at] = k;
    }
    // Whole frames, at most the counter's range (a notice at least once per 2^32 - 1 frames).
    const double period = std::floor(sampleRate * kNoticePeriodSeconds);
    adapter->noticePeriodFrames =
        period < static_cast<double>(UINT32_MAX) ? static_cast<uint32_t>(period) : UINT32_MAX;
    adapter->publishState();
    return adapter;
}

LV2Adapter::LV2Adapter(lv2desc::Variant variant, ZTEffect* effectIn, ZTEffect* probeIn)
    : effect(effectIn), probe(probeIn) {
    layout.variant = variant;
    for (std::atomic<uint32_t>& bits : lastBits)
        bits.store(kNoValueBits, std::memory_order_relaxed);
    lastEnabledBits = kNoValueBits;
}

LV2Adapter::~LV2Adapter() {
    delete effect;
    delete probe;
}

void LV2Adapter::readFeatures(const LV2_Feature* const* features, int32_t& maxBlock) {
    const LV2_Options_Option* options = nullptr;
    for (int32_t i = 0; features && features[i]; ++i) {
        if (std::strcmp(features[i]->URI, LV2_URID__map) == 0)
            map = static_cast<LV2_URID_Map*>(features[i]->data);
        else if (std::strcmp(features[i]->URI, LV2_OPTIONS__options) == 0)
            options = static_cast<const LV2_Options_Option*>(features[i]->data);
    }
    if (!map || !map->map) {
        map = nullptr;
        return;
    }
    stateKey = map->map(map->handle, lv2desc::kStateKeyUri);
    stateType = map->map(map->handle, lv2desc::kStateTypeUri);
    portsKey = map->map(map->handle, lv2desc::kPortsKeyUri);
    portsType = map->map(map->handle, lv2desc::kPortsTypeUri);
    noticeType = map->map(map->handle, lv2desc::kNoticeTypeUri);
    sequenceType = map->map(map->handle, LV2_ATOM__Sequence);
    if (!options) return;
    const LV2_URID maxLength = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
    const LV2_URID intType = map->map(map->handle, LV2_ATOM__Int);
    for (const LV2_Options_Option* o = options; o->key != 0; ++o)
        if (o->key == maxLength && o->type == intType && o->size == sizeof(int32_t) && o->value) {
            int32_t frames = 0;
            std::memcpy(&frames, o->value, sizeof frames);
            if (frames > 0 && frames <= kLargestMaxBlock) maxBlock = frames;
        }
}

void LV2Adapter::connectPort(uint32_t port, void* data) {
    if (port >= static_cast<uint32_t>(layout.portCount)) return;
    const lv2desc::Port& p = layout.ports[port];
    switch (p.kind) {
    case lv2desc::PortKind::AudioIn:
        audioIn[port == layout.audioIn[0] ? 0 : 1] = static_cast<const float*>(data);
        break;
    case lv2desc::PortKind::AudioOut:
        audioOut[port == layout.audioOut[0] ? 0 : 1] = static_cast<float*>(data);
        break;
    case lv2desc::PortKind::Control: controlPorts[p.userParameter] = static_cast<float*>(data); break;
    case lv2desc::PortKind::Enabled: enabledPort = static_cast<float*>(data); break;
    case lv2desc::PortKind::Meter: meterPort = static_cast<float*>(data); break;
    case lv2desc::PortKind::Indicator: indicatorPort = static_cast<float*>(data); break;
    case lv2desc::PortKind::Notify: notifyPort = data; break;
    case lv2desc::PortKind::Playing: playingPorts[p.userParameter] = static_cast<float*>(data); break;
    }
}

void LV2Adapter::activate() {
    streamStarting = true;
    framesSinceNotice = noticePeriodFrames; // a notice with the first run
}

void LV2Adapter::deactivate() {}

// ---------------------------------------------------------------------------------------------
// Audio thread

bool LV2Adapter::takeRestoredRecord(uint32_t* seen, bool* adopt) {
    const Record& record = restored.read();
    if (record.serial == appliedRestoreSerial) return false;
    appliedRestoreSerial = record.serial;
    effect->readState(record.bytes, record.size, false);
    takenRestoreSerial.store(record.serial, std::memory_order_release);
    ++noticeGeneration;
    // The ports hold what the host stored beside the record. One that shows the value the saved
    // state reflected is taken as seen (the record holds its parameter); one the host changed after
    // that, or whose saved value is not known while the record came without them, applies.
    for (int32_t k = 0; k < layout.controlCount; ++k) {
        const bool known = record.hasSeenPorts && record.seenPorts[k] != kNoValueBits;
        if (!record.hasSeenPorts) {
            adopt[k] = true;
        } else if (known) {
            adopt[k] = controlPorts[k] && bitsOf(*controlPorts[k]) == record.seenPorts[k];
            if (!adopt[k]) seen[k] = record.seenPorts[k];
        } else {
            adopt[k] = false;
            seen[k] = kNoValueBits;
        }
    }
    return true;
}

namespace {

// The user value a port's value stands for (clamped to the range, steps whole), false for none.
bool portUserValue(const ZTUserParameter& parameter, float value, float& user) {
    if (!std::isfinite(value)) return false;
    user = value < parameter.minimum ? parameter.minimum : value;
    if (user > parameter.maximum) user = parameter.maximum;
    if (parameter.steps > 1) user = std::floor(user + 0.5f);
    return true;
}

// Applies a port's value to effect unless the effect already holds it: the stored value's exact
// bits then stay (user units cannot carry every normalised value). True when it changed the effect.
bool applyUserValue(ZTEffect& effect, const ZTUserParameter& parameter, float user) {
    if (user == parameter.toUser(effect.getParameterNormalized(parameter.index))) return false;
    effect.setParameterNormalized(parameter.index, parameter.toNormalized(user), false, true);
    return true;
}

} // namespace

bool LV2Adapter::applyPorts(const bool* adopt, uint32_t* seen) {
    bool changed = false;
    for (int32_t n = 0; n < layout.controlCount; ++n) {
        const int32_t k = applyOrder[n];
        const float* port = controlPorts[k];
        if (!port) continue;
        const float value = *port;
        const uint32_t bits = bitsOf(value);
        if (bits == seen[k]) continue;
        seen[k] = bits;
        // After a restore the record holds the state: the ports then hold what the host stored
        // beside it and are taken as seen, not applied over it.
        float user = 0.0f;
        if (adopt[k] || !portUserValue(layout.parameters[k], value, user)) continue;
        changed |= applyUserValue(*effect, layout.parameters[k], user);
    }
    if (enabledPort) {
        const uint32_t bits = bitsOf(*enabledPort);
        if (bits != lastEnabledBits) {
            lastEnabledBits = bits;
            const float value = *enabledPort;
            if (std::isfinite(value)) {
                const bool bypass = !(value > 0.5f);
                if (bypass != effect->isBypassed()) effect->setBypass(bypass);
            }
        }
    }
    return changed;
}

void LV2Adapter::publishState() {
    noticeRecord.size = effect->writeState(noticeRecord.bytes, kRecordCapacity);
    noticeRecord.serial = noticeRecord.serial + 1;
    snapshot.publish(noticeRecord);
}

void LV2Adapter::run(uint32_t frames) {
    uint32_t seen[lv2desc::kMaxControls] = {};
    bool adopt[lv2desc::kMaxControls] = {};
    for (int32_t k = 0; k < layout.controlCount; ++k)
        seen[k] = lastBits[k].load(std::memory_order_relaxed);
    const bool restoredNow = takeRestoredRecord(seen, adopt);
    const bool changed = applyPorts(adopt, seen) || restoredNow;
    if (changed) publishState();
    // After the state they led to is published: save reads these first, then the state.
    for (int32_t k = 0; k < layout.controlCount; ++k)
        lastBits[k].store(seen[k], std::memory_order_release);
    if (streamStarting) {
        // The stream starts with the values the host set for it, at once rather than gliding
        // there from the previous ones, as when a host sets them before processing starts.
        effect->prepareToProcess();
        effect->transportStarted();
        streamStarting = false;
    }
    processAudio(frames);
    writeOutputs(frames);
}

void LV2Adapter::processAudio(uint32_t frames) {
    const int32_t channels = layout.channels;
    for (int32_t c = 0; c < channels; ++c)
        if (!audioIn[c] || !audioOut[c]) {
            for (int32_t k = 0; k < channels; ++k)
                if (audioOut[k]) std::memset(audioOut[k], 0, sizeof(float) * frames);
            return;
        }
    const auto largest = static_cast<uint32_t>(effect->getMaxBlockSize());
    for (uint32_t offset = 0; offset < frames;) {
        const uint32_t piece = frames - offset < largest ? frames - offset : largest;
        const float* inputs[2] = {audioIn[0] + offset, channels > 1 ? audioIn[1] + offset : nullptr};
        float* outputs[2] = {audioOut[0] + offset, channels > 1 ? audioOut[1] + offset : nullptr};
        if (effect->canProcess(static_cast<int32_t>(piece))) {
            effect->processFloat(inputs, outputs, static_cast<int32_t>(piece));
        } else {
            for (int32_t c = 0; c < channels; ++c)
                if (outputs[c] != inputs[c]) std::memmove(outputs[c], inputs[c], sizeof(float) * piece);
        }
        effect->blockProcessed();
        offset += piece;
    }
}

void LV2Adapter::writeOutputs(uint32_t frames) {
    if (meterPort) {
        // getMeterValue is the gain the meter shows (1 at rest); the port shows the reduction in dB.
        const float gain = effect->getMeterValue(0);
        float decibels = gain > 0.0f ? -20.0f * std::log10(gain) : lv2desc::kMeterMaximum;
        if (!(decibels > 0.0f)) decibels = 0.0f;
        if (decibels > lv2desc::kMeterMaximum) decibels = lv2desc::kMeterMaximum;
        *meterPort = decibels;
    }
    if (indicatorPort) *indicatorPort = static_cast<float>(effect->getIndicatorState(0));
    // The values in force, in the input ports' units: after a switch of "Setting" they are the new
    // setting's, whatever the host still shows in the input ports.
    for (int32_t k = 0; k < layout.controlCount; ++k)
        if (float* port = playingPorts[k]) {
            const ZTUserParameter& parameter = layout.parameters[k];
            *port = parameter.toUser(effect->getParameterNormalized(parameter.index));
        }

    if (!notifyPort) return;
    auto* sequence = static_cast<LV2_Atom_Sequence*>(notifyPort);
    // The host hands over the atom's header and, in its size, the room behind it: nothing is
    // written past that room, not even the sequence's own header when the room is smaller.
    const uint32_t capacity = sequence->atom.size;
    if (!map || capacity < sizeof(LV2_Atom_Sequence_Body)) {
        sequence->atom.size = 0; // nothing to say: no types' numbers, or no room
        return;
    }
    sequence->atom.type = sequenceType;
    sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
    sequence->body.unit = 0;
    sequence->body.pad = 0;
    const uint64_t since = uint64_t{framesSinceNotice} + frames;
    framesSinceNotice = since < noticePeriodFrames ? static_cast<uint32_t>(since) : noticePeriodFrames;
    const bool due = noticeRecord.serial != sentNoticeSerial || framesSinceNotice >= noticePeriodFrames;
    const auto bodySize = static_cast<uint32_t>(sizeof(uint32_t) + static_cast<uint32_t>(noticeRecord.size));
    const uint32_t needed = static_cast<uint32_t>(sizeof(LV2_Atom_Sequence_Body) + sizeof(LV2_Atom_Event)) +
                            lv2_atom_pad_size(bodySize);
    if (!due || capacity < needed) return;
    auto* event = reinterpret_cast<LV2_Atom_Event*>(reinterpret_cast<uint8_t*>(&sequence->body) +
                                                    sizeof(LV2_Atom_Sequence_Body));
    event->time.frames = 0;
    event->body.type = noticeType;
    event->body.size = bodySize;
    auto* body = reinterpret_cast<uint8_t*>(event + 1);
    std::memcpy(body, &noticeGeneration, sizeof noticeGeneration);
    std::memcpy(body + sizeof noticeGeneration, noticeRecord.bytes, static_cast<size_t>(noticeRecord.size));
    sequence->atom.size += static_cast<uint32_t>(sizeof(LV2_Atom_Event)) + lv2_atom_pad_size(bodySize);
    sentNoticeSerial = noticeRecord.serial;
    framesSinceNotice = 0;
}

// ---------------------------------------------------------------------------------------------
// The descriptor's functions

namespace {

LV2Adapter* adapterOf(LV2_Handle instance) {
    return static_cast<LV2Adapter*>(instance);
}

LV2_State_Status saveOf(LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle,
                        uint32_t, const LV2_Feature* const*) {
    return adapterOf(instance)->save(store, handle);
}

LV2_State_Status restoreOf(LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                           uint32_t, const LV2_Feature* const*) {
    return adapterOf(instance)->restore(retrieve, handle);
}

const LV2_State_Interface kStateInterface = {saveOf, restoreOf};

} // namespace

void LV2Adapter::connectOf(LV2_Handle instance, uint32_t port, void* data) {
    adapterOf(instance)->connectPort(port, data);
}

void LV2Adapter::activateOf(LV2_Handle instance) {
    adapterOf(instance)->activate();
}

void LV2Adapter::runOf(LV2_Handle instance, uint32_t frames) {
    adapterOf(instance)->run(frames);
}

void LV2Adapter::deactivateOf(LV2_Handle instance) {
    adapterOf(instance)->deactivate();
}

void LV2Adapter::cleanupOf(LV2_Handle instance) {
    delete adapterOf(instance);
}

const void* LV2Adapter::extensionData(const char* uri) {
    if (uri && std::string_view(uri) == LV2_STATE__interface) return &kStateInterface;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// State (host threads)

void LV2Adapter::newestState(Record& out) {
    if (postedRestoreSerial != takenRestoreSerial.load(std::memory_order_acquire))
        out = lastRestored;
    else
        out = snapshot.read();
}

LV2_State_Status LV2Adapter::save(LV2_State_Store_Function store, LV2_State_Handle handle) {
    if (!map) return LV2_STATE_ERR_NO_FEATURE;
    if (!store) return LV2_STATE_ERR_UNKNOWN;
    Record record;
    uint8_t ports[4 + 8 * lv2desc::kMaxControls] = {};
    int32_t portsSize = 4;
    {
        const std::lock_guard<std::mutex> guard(hostSide);
        // The state run last published and the port values it saw; the port buffers themselves
        // belong to run (a host may free or reuse them between runs). A host that sets ports and
        // saves before a run took them (Ardour's session does) stores those ports beside this
        // state: they differ from the values saved here, so the restore applies them on top.
        uint32_t seen[lv2desc::kMaxControls] = {};
        for (int32_t k = 0; k < layout.controlCount; ++k)
            seen[k] = lastBits[k].load(std::memory_order_acquire);
        const bool restorePending = postedRestoreSerial != takenRestoreSerial.load(std::memory_order_acquire);
        newestState(record);
        if (restorePending)
            for (int32_t k = 0; k < layout.controlCount; ++k)
                seen[k] = lastRestored.hasSeenPorts ? lastRestored.seenPorts[k] : kNoValueBits;
        // The port values this state reflects, for the restore.
        int32_t count = 0;
        for (int32_t k = 0; k < layout.controlCount; ++k)
            if (seen[k] != kNoValueBits) {
                writeBE(ports + 4 + 8 * count, static_cast<uint32_t>(layout.parameters[k].id));
                writeBE(ports + 8 + 8 * count, seen[k]);
                ++count;
            }
        writeBE(ports, static_cast<uint32_t>(count));
        portsSize = 4 + 8 * count;
    }
    if (record.size <= 0) return LV2_STATE_ERR_UNKNOWN;
    const LV2_State_Status status = store(handle, stateKey, record.bytes, static_cast<size_t>(record.size),
                                          stateType, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    if (status != LV2_STATE_SUCCESS) return status;
    return store(handle, portsKey, ports, static_cast<size_t>(portsSize), portsType,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status LV2Adapter::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) {
    if (!map) return LV2_STATE_ERR_NO_FEATURE;
    if (!retrieve) return LV2_STATE_ERR_UNKNOWN;
    size_t size = 0;
    uint32_t type = 0;
    uint32_t flags = 0;
    const void* data = retrieve(handle, stateKey, &size, &type, &flags);
    if (!data) return LV2_STATE_SUCCESS; // a state without our record (only ports): nothing to take
    if (type != stateType) return LV2_STATE_ERR_BAD_TYPE;
    if (size < 4 || size > static_cast<size_t>(kLargestRestoredSize)) return LV2_STATE_ERR_UNKNOWN;

    const std::lock_guard<std::mutex> guard(hostSide);
    // The probe takes the current state, then the record on top of it, as the effect would: what it
    // writes back is the state the effect will have, in the record's own form.
    Record current;
    newestState(current);
    if (current.size > 0) probe->readState(current.bytes, current.size, false);
    if (probe->readState(static_cast<const uint8_t*>(data), static_cast<int32_t>(size), false) <= 0)
        return LV2_STATE_ERR_UNKNOWN; // refused: the state stays as it was
    Record& next = restored.back();
    next.size = probe->writeState(next.bytes, kRecordCapacity);
    if (next.size <= 0 || next.size > kRecordCapacity) return LV2_STATE_ERR_UNKNOWN;
    next.hasSeenPorts = false;
    size_t portsSize = 0;
    uint32_t portsTypeFound = 0;
    const auto* ports =
        static_cast<const uint8_t*>(retrieve(handle, portsKey, &portsSize, &portsTypeFound, &flags));
    if (ports && portsTypeFound == portsType && portsSize >= 4) {
        const uint32_t count = readBE(ports);
        if (count <= static_cast<uint32_t>(lv2desc::kMaxControls) && portsSize >= 4 + 8 * size_t{count}) {
            next.hasSeenPorts = true;
            for (int32_t k = 0; k < layout.controlCount; ++k)
                next.seenPorts[k] = kNoValueBits;
            for (uint32_t e = 0; e < count; ++e) {
                const auto id = static_cast<int32_t>(readBE(ports + 4 + 8 * e));
                for (int32_t k = 0; k < layout.controlCount; ++k)
                    if (layout.parameters[k].id == id) next.seenPorts[k] = readBE(ports + 8 + 8 * e);
            }
        }
    }
    next.serial = ++postedRestoreSerial;
    if (next.serial == 0) next.serial = ++postedRestoreSerial; // 0 means "none"
    lastRestored = next;
    restored.publish();
    return LV2_STATE_SUCCESS;
}
