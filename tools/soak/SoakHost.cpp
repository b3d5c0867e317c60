/*
 * Plays the host's side of VST 2: loads the plug-in library, creates and closes effects, and
 * answers the calls they make back. Module::load finds the entry point, create calls it and ties
 * the effect to its HostSide through resvd1, and soakHostCallback uses that link to find the right
 * counters and settings. A HostSide must therefore stay at the same address from create until
 * destroy has returned.
 */
#include "SoakHost.h"

#include <cstring>
#include <dlfcn.h>

namespace soak {

namespace {

void copyBounded(void* destination, const char* text, size_t limit) {
    auto* out = static_cast<char*>(destination);
    // The limit does not count the terminator, so the destination needs room for limit + 1 bytes.
    const size_t n = std::min(std::strlen(text), limit);
    std::memcpy(out, text, n);
    out[n] = 0;
}

extern "C" VstIntPtr soakHostCallback(AEffect* effect, VstInt32 opcode, VstInt32 /*index*/,
                                      VstIntPtr /*value*/, void* ptr, float /*opt*/) {
    // resvd1 is the host's own field: set once the entry point has returned, before any other thread
    // sees the effect.
    HostSide* host = effect && effect->resvd1 ? reinterpret_cast<HostSide*>(effect->resvd1) : nullptr;
    switch (opcode) {
    case audioMasterVersion: return kVstVersion;
    case audioMasterAutomate:
        if (host) host->automate.fetch_add(1, std::memory_order_relaxed);
        return 0;
    case audioMasterBeginEdit:
        if (host) host->beginEdit.fetch_add(1, std::memory_order_relaxed);
        return 1;
    case audioMasterEndEdit:
        if (host) host->endEdit.fetch_add(1, std::memory_order_relaxed);
        return 1;
    case audioMasterIdle:
        if (host) host->idleRequests.fetch_add(1, std::memory_order_relaxed);
        return 0;
    case audioMasterGetTime: {
        if (!host) return 0;
        host->timeRequests.fetch_add(1, std::memory_order_relaxed);
        // One record per calling thread: the audio thread and the editor's idle tick both ask.
        alignas(8) thread_local uint8_t storage[128];
        // The plug-in gets a pointer to this buffer, good until the same thread asks again.
        // Clearing it leaves zero in the fields that no flag marks as valid. The buffer must be at
        // least as large as VstTimeInfo.
        std::memset(storage, 0, sizeof storage);
        auto* time = reinterpret_cast<VstTimeInfo*>(storage);
        time->sampleRate = host->sampleRate.load(std::memory_order_relaxed);
        time->tempo = 120.0;
        time->timeSigNumerator = 4;
        time->timeSigDenominator = 4;
        time->flags = kVstTempoValid | kVstTimeSigValid |
                      (host->playing.load(std::memory_order_relaxed) ? kVstTransportPlaying : 0);
        return reinterpret_cast<VstIntPtr>(time);
    }
    case audioMasterGetSampleRate:
        // The return type cuts off a fractional rate; the time record above carries the full
        // value.
        return host ? static_cast<VstIntPtr>(host->sampleRate.load(std::memory_order_relaxed)) : 44100;
    case audioMasterGetBlockSize: return host ? host->blockSize.load(std::memory_order_relaxed) : 512;
    case audioMasterGetVendorString:
        if (!ptr) return 0;
        copyBounded(ptr, "TZM Soak", kVstMaxVendorStrLen);
        return 1;
    case audioMasterGetProductString:
        if (!ptr) return 0;
        copyBounded(ptr, "tzm-soak", kVstMaxProductStrLen);
        return 1;
    case audioMasterGetVendorVersion: return 1;
    case audioMasterCanDo:
        return ptr && std::strcmp(static_cast<const char*>(ptr), "sendVstTimeInfo") == 0 ? 1 : 0;
    default: return 0;
    }
}

} // namespace

Module* Module::load(const std::string& path, std::string& error) {
    // RTLD_NOW makes a missing symbol fail here and not in the middle of a run. RTLD_LOCAL keeps
    // the plug-in's symbols from serving other libraries, and RTLD_NODELETE leaves its code mapped
    // after dlclose.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        // Read once into a variable, because dlerror clears the message and a second call would
        // return null.
        const char* reason = dlerror();
        error = "cannot load " + path + ": " + (reason ? reason : "unknown error");
        return nullptr;
    }
    auto entry = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(handle, "VSTPluginMain"));
    // Older plug-ins export their entry point as main, so that name is tried second.
    if (!entry) entry = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(handle, "main"));
    if (!entry) {
        error = path + " exports neither VSTPluginMain nor main";
        dlclose(handle);
        return nullptr;
    }
    // The caller owns the result. On failure load returns null and error says why.
    auto* module = new Module();
    module->handle = handle;
    module->entry = entry;
    return module;
}

Module::~Module() {
    if (handle) dlclose(handle);
}

bool Module::create(HostSide& host, std::string& error) {
    AEffect* effect = entry(&soakHostCallback);
    if (!effect || effect->magic != kEffectMagic) {
        error = "the entry point returned no VST 2 effect";
        return false;
    }
    // Must come before effOpen, so that calls the plug-in makes while opening already reach this
    // host.
    effect->resvd1 = reinterpret_cast<VstIntPtr>(&host);
    host.effect = effect;
    dispatch(effect, effOpen);
    return true;
}

void Module::destroy(HostSide& host) {
    if (!host.effect) return;
    // effClose lets the plug-in free the effect itself, so there is no delete here. Clearing the
    // pointer afterwards makes a second destroy do nothing.
    dispatch(host.effect, effClose);
    host.effect = nullptr;
}

} // namespace soak
