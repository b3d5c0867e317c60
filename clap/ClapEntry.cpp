// The de-esser's CLAP module, the one place that names the effect for the CLAP adapter. Its one
// export, clap_entry: init and deinit counted (hosts and wrappers may call them more than once), the
// plug-in factory with the stereo and the mono de-esser, and the
// preset-discovery factory that lists the nine factory presets as presets inside the plug-in.
#include "clap_abi.h"
#include "ClapAdapter.h"
#include "DeEsser.h"
#include "TZMVersion.h"

#if TZM_PLUGIN_EDITOR
#include "DeEsserEditor.h"
#endif

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// createPlugin matches this id and providerMetadata names it for each preset, so both must use the
// same constant. Hosts store plug-in ids in their projects; a changed id would no longer be found
// there.
constexpr const char* kStereoId = "tzm.deesser.stereo";
constexpr const char* kMonoId = "tzm.deesser.mono";
constexpr const char* kVendor = "TZM";
constexpr const char* kVersion = TZM_VERSION_STRING;
constexpr const char* kProviderId = "tzm.deesser.factory-presets";

// The editor the build chose (BUILD_EDITOR in the top-level CMakeLists.txt): the de-esser's panel,
// or none (the plug-in then offers no GUI extension).
#if TZM_PLUGIN_EDITOR
constexpr ZTEditorFactory kPluginEditor = &createDeEsserEditor;
#else
constexpr ZTEditorFactory kPluginEditor = nullptr;
#endif

// The creator values the plug-in entry points hand to the factory, as for VST.
ZTEffect* createEffect() {
    return createDeEsser(2, 0);
}

// Shared by both plug-ins, which differ only in their descriptor and in the number createPlugin
// passes along with it.
const ClapEffectRecipe kRecipe{createEffect, kPluginEditor, "TZM De-Esser"};

// Hosts walk the list up to the null pointer, so it must stay last.
const char* const kStereoFeatures[] = {"audio-effect", "de-esser", "stereo", nullptr};
const char* const kMonoFeatures[] = {"audio-effect", "de-esser", "mono", nullptr};

// createPlugin picks entries by fixed position, stereo at 0 and mono at 1, so the order here must
// match it. The array is static because the host gets pointers into it.
const clap_plugin_descriptor kDescriptors[2] = {
    {CLAP_VERSION, kStereoId, "TZM De-Esser", kVendor, "", "", "", kVersion,
     "De-esser modelled on an analog circuit: sibilance reduction for vocals, choirs, overheads and mixes, "
     "in Left/Right, Mid, Side or Mid/Side",
     kStereoFeatures},
    {CLAP_VERSION, kMonoId, "TZM De-Esser (Mono)", kVendor, "", "", "", kVersion,
     "De-esser modelled on an analog circuit: sibilance reduction for vocals, choirs, overheads and mixes",
     kMonoFeatures},
};

// Guards initCount, which entryInit and entryDeinit both change.
std::mutex initLock;
int initCount = 0;

bool entryInit(const char* path) {
    (void)path; // the plug-in reads no files
    const std::lock_guard<std::mutex> guard(initLock);
    ++initCount;
    return true;
}

void entryDeinit() {
    const std::lock_guard<std::mutex> guard(initLock);
    // A surplus deinit leaves the count at 0: one init followed by two deinits gives 1, 0, 0.
    if (initCount > 0) --initCount;
}

// ---------------------------------------------------------------------------------------------
// Plug-in factory

uint32_t pluginCount(const clap_plugin_factory*) {
    return 2;
}

const clap_plugin_descriptor* pluginDescriptor(const clap_plugin_factory*, uint32_t index) {
    return index < 2 ? &kDescriptors[index] : nullptr;
}

const clap_plugin* createPlugin(const clap_plugin_factory*, const clap_host* host, const char* id) {
    // Checked before anything is allocated, so a host with an incompatible CLAP version gets null
    // and no adapter is made.
    if (!host || !id || !clap_version_is_compatible(host->clap_version)) return nullptr;
    if (std::strcmp(id, kStereoId) == 0) return ClapAdapter::create(host, &kDescriptors[0], 2, kRecipe);
    if (std::strcmp(id, kMonoId) == 0) return ClapAdapter::create(host, &kDescriptors[1], 1, kRecipe);
    return nullptr;
}

const clap_plugin_factory kPluginFactory{pluginCount, pluginDescriptor, createPlugin};

// ---------------------------------------------------------------------------------------------
// Preset discovery: one provider, one location (the plug-in itself), nine presets whose load keys
// are their numbers "1" to "9", each usable by both plug-ins.

const clap_preset_discovery_provider_descriptor kProviderDescriptor{CLAP_VERSION, kProviderId,
                                                                    "TZM De-Esser factory presets", kVendor};

// Joins the C record the host sees with the indexer that init needs later. createProvider
// allocates it and providerDestroy frees it, so the host must call destroy once and not use the
// pointer afterwards.
struct PresetProvider {
    clap_preset_discovery_provider provider{};
    const clap_preset_discovery_indexer* indexer = nullptr;
};

PresetProvider* provider(const clap_preset_discovery_provider* p) {
    return static_cast<PresetProvider*>(p->provider_data);
}

// The location is declared here and not in createProvider, because CLAP allows calls to the
// indexer only from init on.
bool providerInit(const clap_preset_discovery_provider* p) {
    const clap_preset_discovery_indexer* indexer = provider(p)->indexer;
    if (!indexer || !indexer->declare_location) return false;
    // A location of the plug-in kind has no path, hence the null; providerMetadata likewise
    // refuses a request that carries one.
    const clap_preset_discovery_location location{CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, "Factory",
                                                  CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr};
    return indexer->declare_location(indexer, &location);
}

void providerDestroy(const clap_preset_discovery_provider* p) {
    delete provider(p);
}

bool providerMetadata(const clap_preset_discovery_provider*, uint32_t kind, const char* location,
                      const clap_preset_discovery_metadata_receiver* receiver) {
    // begin_preset is the one receiver function the listing cannot do without; the others are
    // tested one by one below and skipped when absent.
    if (kind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN || location || !receiver || !receiver->begin_preset)
        return false;
    // A temporary effect, made only to ask for the preset names. Every path after the null check
    // reaches the delete below, the early break included.
    ZTEffect* effect = createDeEsser(2, 0);
    if (!effect) return false;
    const int32_t count = effect->getFactoryPresetCount();
    // The limit of 9 keeps each key a single digit, the only form ClapAdapter::loadPreset accepts.
    for (int32_t i = 0; i < count && i < 9; ++i) {
        char name[64] = {};
        uint8_t record[256];
        // Only the name is used here; the record is fetched again by loadPreset when the host
        // loads the preset.
        effect->getFactoryPreset(i, name, 63, record, sizeof record);
        // Index 0 becomes "1" and index 8 becomes "9"; loadPreset subtracts the 1 again.
        const char key[2] = {static_cast<char>('1' + i), 0};
        // Starts a new preset, to which the following receiver calls belong, so it must come
        // first. False means that the receiver wants no more; the function still returns true.
        if (!receiver->begin_preset(receiver, name, key)) break;
        const clap_universal_plugin_id stereo{"clap", kStereoId}, mono{"clap", kMonoId};
        if (receiver->add_plugin_id) {
            receiver->add_plugin_id(receiver, &stereo);
            receiver->add_plugin_id(receiver, &mono);
        }
        if (receiver->set_flags) receiver->set_flags(receiver, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
        if (receiver->add_creator) receiver->add_creator(receiver, kVendor);
    }
    delete effect;
    return true;
}

const void* providerExtension(const clap_preset_discovery_provider*, const char*) {
    return nullptr;
}

uint32_t providerCount(const clap_preset_discovery_factory*) {
    return 1;
}

const clap_preset_discovery_provider_descriptor* providerDescriptor(const clap_preset_discovery_factory*,
                                                                    uint32_t index) {
    return index == 0 ? &kProviderDescriptor : nullptr;
}

const clap_preset_discovery_provider* createProvider(const clap_preset_discovery_factory*,
                                                     const clap_preset_discovery_indexer* indexer,
                                                     const char* id) {
    if (!indexer || !id || std::strcmp(id, kProviderId) != 0) return nullptr;
    // The nothrow form returns null when memory runs out, so no exception crosses the C interface
    // to the host.
    auto* p = new (std::nothrow) PresetProvider();
    if (!p) return nullptr;
    p->indexer = indexer;
    // The second value is provider_data, through which the callbacks get back from the C record to
    // the whole object. The values follow the field order of the CLAP struct.
    p->provider = {&kProviderDescriptor, p, providerInit, providerDestroy, providerMetadata,
                   providerExtension};
    return &p->provider;
}

const clap_preset_discovery_factory kPresetFactory{providerCount, providerDescriptor, createProvider};

// Returns pointers to static tables that the caller does not own, and null for an unknown id. The
// preset factory answers to two ids, so hosts that ask by the compatibility id find it too.
const void* entryFactory(const char* id) {
    if (!id) return nullptr;
    if (std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0) return &kPluginFactory;
    if (std::strcmp(id, CLAP_PRESET_DISCOVERY_FACTORY_ID) == 0 ||
        std::strcmp(id, CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT) == 0)
        return &kPresetFactory;
    return nullptr;
}

} // namespace

// Hosts look this symbol up by its plain name. extern "C" keeps the name unmangled and gives the
// constant external linkage, which a const at namespace scope lacks by default in C++; the
// attribute exports it even when the build hides symbols.
extern "C" __attribute__((visibility("default")))
const clap_plugin_entry clap_entry = {CLAP_VERSION, entryInit, entryDeinit, entryFactory};
