// The test host's module side: the system's loader, clap_entry and its factories, and a walk of the
// preset-discovery factory.
#include "ClapHost.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace claphost {

namespace {

// The system's module loader: dlopen on Linux, LoadLibrary on Windows.
#ifdef _WIN32
void* openModule(const std::string& path, std::string& why) {
    // The A variant takes the path as narrow characters, which suits the std::string every caller
    // in this host uses for paths.
    HMODULE module = ::LoadLibraryA(path.c_str());
    // GetLastError keeps one value per thread that later system calls may replace, so the code is
    // turned into text at once.
    if (!module) why = "LoadLibrary error " + std::to_string(::GetLastError());
    return reinterpret_cast<void*>(module);
}
// Gives null when the module exports no such name; Module::load relies on that to tell a CLAP
// module from another library.
void* findSymbol(void* module, const char* name) {
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(module), name));
}
void closeModule(void* module) {
    ::FreeLibrary(static_cast<HMODULE>(module));
}
#else
// RTLD_NOW resolves every symbol while loading, so a missing dependency fails here with a reason
// and not in the middle of a run. RTLD_LOCAL keeps the module's symbols from being used to resolve
// those of libraries loaded later.
void* openModule(const std::string& path, std::string& why) {
    // RTLD_NODELETE: the module stays mapped after dlclose, as it does in a host that keeps the
    // modules it scanned, so memory the loader and the module's libraries keep for the whole
    // process stays reachable for leak checkers.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module) {
        // dlerror may return null, and a std::string must not be built from a null pointer.
        const char* reason = ::dlerror();
        why = reason ? reason : "unknown error";
    }
    return module;
}
void* findSymbol(void* module, const char* name) {
    return ::dlsym(module, name);
}
void closeModule(void* module) {
    ::dlclose(module);
}
#endif

} // namespace

// ---------------------------------------------------------------------------------------------
// Module

std::unique_ptr<Module> Module::load(const std::string& path, std::string& error) {
    // From here the destructor does the clean-up: each early return below destroys this half-built
    // Module, which closes the handle if there is one.
    std::unique_ptr<Module> module(new Module());
    module->filePath = path;
    std::string why;
    module->handle = openModule(path, why);
    if (!module->handle) {
        error = "cannot load " + path + ": " + why;
        return nullptr;
    }
    module->entryRecord = static_cast<const clap_plugin_entry*>(findSymbol(module->handle, "clap_entry"));
    if (!module->entryRecord) {
        error = path + " has no clap_entry";
        return nullptr;
    }
    if (!clap_version_is_compatible(module->entryRecord->clap_version)) {
        error = path + ": incompatible CLAP version";
        // Clearing the record before returning keeps the destructor from calling deinit on an
        // entry whose init never ran. The handle stays set, so the module is still closed.
        module->entryRecord = nullptr;
        return nullptr;
    }
    // init gets the path of the module file and must succeed before any factory is asked for.
    // After a failure deinit must not be called, hence the cleared record below.
    if (!module->entryRecord->init || !module->entryRecord->init(path.c_str())) {
        error = path + ": init failed";
        module->entryRecord = nullptr;
        return nullptr;
    }
    return module;
}

// The reverse of load(): deinit is code inside the module, so it has to run before the module is
// closed. A non-null entryRecord means here that init succeeded.
Module::~Module() {
    if (entryRecord && entryRecord->deinit) entryRecord->deinit();
    if (handle) closeModule(handle);
}

// Null stands both for an entry without get_factory and for a factory the module doesn't offer, so
// callers need just one check.
const void* Module::factory(const char* id) const {
    return entryRecord && entryRecord->get_factory ? entryRecord->get_factory(id) : nullptr;
}

const clap_plugin_factory* Module::pluginFactory() const {
    return static_cast<const clap_plugin_factory*>(factory(CLAP_PLUGIN_FACTORY_ID));
}

// ---------------------------------------------------------------------------------------------
// Preset discovery

namespace {

// The host side of one provider's declarations. The record's indexer_data points back at this
// object, so it must stay where it is once the record is filled in.
struct Indexer {
    clap_preset_discovery_indexer record{};
    std::vector<clap_preset_discovery_location> locations;
    std::vector<std::string> names, paths;
};

bool declareFiletype(const clap_preset_discovery_indexer*, const clap_preset_discovery_filetype*) {
    return true;
}
// Copies the struct but not the strings it points to. discoverPresets therefore reads the list
// before it destroys the provider.
bool declareLocation(const clap_preset_discovery_indexer* indexer, const clap_preset_discovery_location* l) {
    auto* ix = static_cast<Indexer*>(indexer->indexer_data);
    ix->locations.push_back(*l);
    return true;
}
bool declareSoundpack(const clap_preset_discovery_indexer*, const clap_preset_discovery_soundpack*) {
    return true;
}
const void* indexerExtension(const clap_preset_discovery_indexer*, const char*) {
    return nullptr;
}

// Collects what one provider reports. The preset list belongs to discoverPresets and is shared by
// all providers, while the error text starts empty for each of them.
struct Receiver {
    clap_preset_discovery_metadata_receiver record{};
    std::vector<DiscoveredPreset>* presets;
    std::string error;
};
Receiver* receiverOf(const clap_preset_discovery_metadata_receiver* r) {
    return static_cast<Receiver*>(r->receiver_data);
}
void onError(const clap_preset_discovery_metadata_receiver* r, int32_t, const char* message) {
    // A missing message still becomes non-empty text, because discoverPresets takes an empty
    // string to mean that nothing went wrong.
    receiverOf(r)->error = message ? message : "error";
}
// Opens a new entry at the end of the list; the id and flag callbacks that follow fill in that
// last entry.
bool beginPreset(const clap_preset_discovery_metadata_receiver* r, const char* name, const char* key) {
    DiscoveredPreset p;
    p.name = name ? name : "";
    p.loadKey = key ? key : "";
    receiverOf(r)->presets->push_back(p);
    return true;
}
void addPluginId(const clap_preset_discovery_metadata_receiver* r, const clap_universal_plugin_id* id) {
    auto& list = *receiverOf(r)->presets;
    // Ids are kept as "abi:id", so abi "clap" with id "tzm.deesser.mono" gives
    // "clap:tzm.deesser.mono". The check for an empty list matters because back() on an empty
    // vector is undefined.
    if (!list.empty() && id && id->id)
        list.back().pluginIds.emplace_back(std::string(id->abi) + ":" + id->id);
}
void setSoundpack(const clap_preset_discovery_metadata_receiver*, const char*) {}
void setFlags(const clap_preset_discovery_metadata_receiver* r, uint32_t flags) {
    auto& list = *receiverOf(r)->presets;
    if (!list.empty()) list.back().flags = flags;
}
// Serves three slots of the receiver record that share this signature: creator, description and
// feature. The texts are dropped, but the slots must still hold a callable function.
void addText(const clap_preset_discovery_metadata_receiver*, const char*) {}
void setTimestamps(const clap_preset_discovery_metadata_receiver*, uint64_t, uint64_t) {}
void addExtra(const clap_preset_discovery_metadata_receiver*, const char*, const char*) {}

} // namespace

// Returns whatever could be collected, even when error is set: a failing provider doesn't stop the
// others, and the message of the last one to fail is the one that remains.
std::vector<DiscoveredPreset> discoverPresets(const Module& module, std::string& error) {
    std::vector<DiscoveredPreset> presets;
    const auto* factory =
        static_cast<const clap_preset_discovery_factory*>(module.factory(CLAP_PRESET_DISCOVERY_FACTORY_ID));
    if (!factory) {
        error = "no preset-discovery factory";
        return presets;
    }
    for (uint32_t i = 0; i < factory->count(factory); ++i) {
        const auto* descriptor = factory->get_descriptor(factory, i);
        if (!descriptor || !descriptor->id) continue;
        // A fresh indexer for each provider, so that no provider is asked about locations another
        // one declared.
        Indexer indexer;
        indexer.record = {
            CLAP_VERSION,    "claphost",       "TZM",           "", "1", &indexer, declareFiletype,
            declareLocation, declareSoundpack, indexerExtension};
        const clap_preset_discovery_provider* provider =
            factory->create(factory, &indexer.record, descriptor->id);
        if (!provider) {
            error = std::string("provider ") + descriptor->id + " could not be created";
            continue;
        }
        // The provider declares its locations during init, through the callbacks above, so
        // indexer.locations is complete only after this call.
        if (provider->init(provider)) {
            Receiver receiver;
            receiver.presets = &presets;
            receiver.record = {&receiver, onError, beginPreset,   addPluginId, setSoundpack, setFlags,
                               addText,   addText, setTimestamps, addText,     addExtra};
            // Only presets held inside the plug-in are asked for; locations that name files or
            // directories are passed over, so no disk is searched.
            for (const auto& location : indexer.locations)
                if (location.kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN)
                    provider->get_metadata(provider, location.kind, location.location, &receiver.record);
            if (!receiver.error.empty()) error = receiver.error;
        } else {
            error = std::string("provider ") + descriptor->id + " failed to initialise";
        }
        // Runs after a failed init too, since the provider was created either way.
        provider->destroy(provider);
    }
    return presets;
}

} // namespace claphost
