// The gain effect's LV2 DSP module: the same adapter as the de-esser's, named here alone.
#include "GainEffect.h"
#include "LV2Adapter.h"

#include <lv2/core/lv2.h>

#include <new>

namespace {

ZTEffect* createEffect() {
    return new (std::nothrow) GainEffect();
}

constexpr LV2_Descriptor descriptors[2] = {
    LV2Adapter::descriptor<createEffect, lv2desc::Variant::Stereo>("urn:tzm:test:gain"),
    LV2Adapter::descriptor<createEffect, lv2desc::Variant::Mono>("urn:tzm:test:gain:mono"),
};

} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index < 2 ? &descriptors[index] : nullptr;
}
