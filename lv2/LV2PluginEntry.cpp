// The DSP module's entry point, the one place that names the effect for the LV2 adapter: the two
// plug-ins (stereo and mono) of the de-esser, with their state interface.
#include "DeEsser.h"
#include "LV2Adapter.h"

#include <lv2/core/lv2.h>

namespace {

// The creator values the plug-in entry points hand to the factory, as for VST.
ZTEffect* createEffect() {
    return createDeEsser(2, 0);
}

constexpr LV2_Descriptor descriptors[lv2desc::kVariantCount] = {
    LV2Adapter::descriptor<createEffect, lv2desc::Variant::Stereo>(lv2desc::kStereoUri),
    LV2Adapter::descriptor<createEffect, lv2desc::Variant::Mono>(lv2desc::kMonoUri),
};

} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index < static_cast<uint32_t>(lv2desc::kVariantCount) ? &descriptors[index] : nullptr;
}
