// The DSP module's entry point, the one place that names the effect for the LV2 adapter: the two
// plug-ins (stereo and mono) of the de-esser and their state interface.
#include "DeEsser.h"
#include "LV2Adapter.h"

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include <string_view>

namespace {

// The creator values the plug-in entry points hand to the factory, as for VST.
ZTEffect* createEffect() {
    return createDeEsser(2, 0);
}

LV2Adapter* adapterOf(LV2_Handle instance) {
    return static_cast<LV2Adapter*>(instance);
}

template <lv2desc::Variant variant>
LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char*,
                       const LV2_Feature* const* features) {
    return LV2Adapter::create(createEffect, variant, sampleRate, features);
}

void connectPort(LV2_Handle instance, uint32_t port, void* data) {
    adapterOf(instance)->connectPort(port, data);
}

void activate(LV2_Handle instance) {
    adapterOf(instance)->activate();
}

void run(LV2_Handle instance, uint32_t frames) {
    adapterOf(instance)->run(frames);
}

void deactivate(LV2_Handle instance) {
    adapterOf(instance)->deactivate();
}

void cleanup(LV2_Handle instance) {
    delete adapterOf(instance);
}

LV2_State_Status saveState(LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle,
                           uint32_t, const LV2_Feature* const*) {
    return adapterOf(instance)->save(store, handle);
}

LV2_State_Status restoreState(LV2_Handle instance, LV2_State_Retrieve_Function retrieve,
                              LV2_State_Handle handle, uint32_t, const LV2_Feature* const*) {
    return adapterOf(instance)->restore(retrieve, handle);
}

const LV2_State_Interface stateInterface = {saveState, restoreState};

const void* extensionData(const char* uri) {
    if (uri && std::string_view(uri) == LV2_STATE__interface) return &stateInterface;
    return nullptr;
}

const LV2_Descriptor descriptors[lv2desc::kVariantCount] = {
    {lv2desc::kStereoUri, instantiate<lv2desc::Variant::Stereo>, connectPort, activate, run, deactivate,
     cleanup, extensionData},
    {lv2desc::kMonoUri, instantiate<lv2desc::Variant::Mono>, connectPort, activate, run, deactivate, cleanup,
     extensionData},
};

} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index < static_cast<uint32_t>(lv2desc::kVariantCount) ? &descriptors[index] : nullptr;
}
