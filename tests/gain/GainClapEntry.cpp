// The gain effect's CLAP module: the same adapter as the de-esser's, named here alone.
#include "clap_abi.h"
#include "ClapAdapter.h"
#include "GainEffect.h"

#include <cstring>
#include <new>

namespace {

// Offers the gain effect to a CLAP host as a stereo and a mono plug-in. The host finds clap_entry,
// asks entryFactory for the plug-in factory, reads the descriptors and creates an instance by its
// id. createPlugin then hands ClapAdapter the matching descriptor and kRecipe, which carries this
// function; a failed allocation here gives null instead of an exception.
ZTEffect* createEffect() {
    return new (std::nothrow) GainEffect();
}

const ClapEffectRecipe kRecipe{createEffect, nullptr, "Test Gain"};

const char* const kFeatures[] = {"audio-effect", nullptr};

const clap_plugin_descriptor kDescriptors[2] = {
    {CLAP_VERSION, "tzm.test.gain", "Test Gain", "TZM", "", "", "", "0.1.0", "A gain", kFeatures},
    {CLAP_VERSION, "tzm.test.gain.mono", "Test Gain (Mono)", "TZM", "", "", "", "0.1.0", "A gain", kFeatures},
};

bool entryInit(const char*) {
    return true;
}

void entryDeinit() {}

uint32_t pluginCount(const clap_plugin_factory*) {
    return 2;
}

const clap_plugin_descriptor* pluginDescriptor(const clap_plugin_factory*, uint32_t index) {
    return index < 2 ? &kDescriptors[index] : nullptr;
}

const clap_plugin* createPlugin(const clap_plugin_factory*, const clap_host* host, const char* id) {
    if (!host || !id) return nullptr;
    // The position in kDescriptors sets the channel count: entry 0 gives 2 - 0 = 2, entry 1 gives
    // 2 - 1 = 1. Reordering the table would swap stereo and mono.
    for (int32_t k = 0; k < 2; ++k)
        if (std::strcmp(id, kDescriptors[k].id) == 0)
            return ClapAdapter::create(host, &kDescriptors[k], 2 - k, kRecipe);
    return nullptr;
}

const clap_plugin_factory kPluginFactory{pluginCount, pluginDescriptor, createPlugin};

const void* entryFactory(const char* id) {
    return id && std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &kPluginFactory : nullptr;
}

} // namespace

extern "C" __attribute__((visibility("default")))
const clap_plugin_entry clap_entry = {CLAP_VERSION, entryInit, entryDeinit, entryFactory};
