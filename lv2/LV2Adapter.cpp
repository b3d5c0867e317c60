// The LV2 adapter: instantiation (the effect, the layout, the host features read), the ports
// connected, and the functions of the descriptor a module's entry hands to the host.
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

// A pattern no host writes into a port (a signalling NaN with a payload), so that the first run
// sees every port as changed.
constexpr uint32_t kNoValueBits = LV2Adapter::kNoValue;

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
