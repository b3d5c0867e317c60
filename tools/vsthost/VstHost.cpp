/*
 * Loads a VST 2 module, creates its effect and plays the host's part towards it. Traffic runs both
 * ways: the Plugin methods reach the effect through its dispatcher and its process pointers, while
 * the effect's calls back come in through hostCallback, which finds the owning Plugin and passes
 * them to answer. Both directions share the configuration, the sample rate, the block size and the
 * event list, so what a setter stores is what a later callback reports. Loading comes first, then
 * rate and block size, then resume, then audio; the audio helpers do not resume the effect
 * themselves.
 */
#include "VstHost.h"

#include <algorithm>
#include <cstring>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace vsthost {

namespace {

using EntryPoint = AEffect* (*)(audioMasterCallback);

// The plug-in being created: its callbacks arrive before the host knows its AEffect.
thread_local Plugin* loadingPlugin = nullptr;

// Finds the Plugin behind a plain C callback. After load has stored the owner in resvd1, that
// field decides; until then, or when the effect passes a null AEffect during its entry point,
// loadingPlugin stands in.
extern "C" VstIntPtr hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                  void* ptr, float opt) {
    Plugin* plugin = effect && effect->resvd1 ? reinterpret_cast<Plugin*>(effect->resvd1) : loadingPlugin;
    // With no owner to ask, only the version query gets a real answer; other opcodes get 0.
    if (!plugin) return opcode == audioMasterVersion ? kVstVersion : 0;
    return plugin->answer(effect, opcode, index, value, ptr, opt);
}

// Writes up to limit + 1 bytes, as the terminating zero comes on top of the limit: with limit 64,
// a text of 100 characters becomes 64 characters and a zero at offset 64. The destination must
// have room for that.
void copyBounded(void* destination, const std::string& text, size_t limit) {
    auto* out = static_cast<char*>(destination);
    const size_t n = std::min(text.size(), limit);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

bool contains(const std::vector<int32_t>& list, int32_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

} // namespace

#ifdef _WIN32
void* openModule(const std::string& path, std::string& reason) {
    // The length of -1 makes the count include the terminating zero, so "a.dll" gives 6. A result
    // of 0 means the conversion failed, and the second call must then fill exactly the counted
    // length.
    const int length = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    std::wstring wide(length > 0 ? static_cast<size_t>(length) : 0, L'\0');
    if (length <= 0 || MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), length) != length) {
        reason = "the path is not UTF-8";
        return nullptr;
    }
    HMODULE module = LoadLibraryW(wide.c_str());
    if (!module) reason = "LoadLibrary error " + std::to_string(GetLastError());
    return reinterpret_cast<void*>(module);
}
void* findSymbol(void* module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}
void closeModule(void* module) {
    FreeLibrary(static_cast<HMODULE>(module));
}
#else
void* openModule(const std::string& path, std::string& reason) {
    // RTLD_NODELETE: the module stays mapped after dlclose, as it does in a host that reloads it, so
    // memory its libraries keep for the whole process stays reachable for leak checkers.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module) {
        // dlerror can return null, and building a std::string from null is undefined, hence the
        // fallback text.
        const char* text = dlerror();
        reason = text ? text : "unknown error";
    }
    return module;
}
void* findSymbol(void* module, const char* name) {
    return dlsym(module, name);
}
void closeModule(void* module) {
    dlclose(module);
}
#endif

// Each early return destroys the half-built Plugin, whose destructor unloads the module if it was
// opened. aeffect is still null at those points, so effClose is not sent.
std::unique_ptr<Plugin> Plugin::load(const std::string& path, std::string& error, HostConfig config) {
    std::unique_ptr<Plugin> plugin(new Plugin());
    // The answers must be in place before the entry point runs, because the effect may already
    // query the host from there.
    plugin->hostConfig = std::move(config);
    std::string reason;
    plugin->module = openModule(path, reason);
    if (!plugin->module) {
        error = "cannot load " + path + ": " + reason;
        return nullptr;
    }
    auto entry = reinterpret_cast<EntryPoint>(findSymbol(plugin->module, "VSTPluginMain"));
    if (!entry) entry = reinterpret_cast<EntryPoint>(findSymbol(plugin->module, "main"));
    if (!entry) {
        error = path + " exports neither VSTPluginMain nor main";
        return nullptr;
    }
    // Set only around the entry call, and per thread, so that loads on two threads do not take
    // each other's callbacks.
    loadingPlugin = plugin.get();
    AEffect* effect = entry(&hostCallback);
    loadingPlugin = nullptr;
    if (!effect) {
        error = path + ": the entry point returned no effect";
        return nullptr;
    }
    // Checked before aeffect is set, so that the destructor does not call through the dispatcher
    // pointer of something that is not a VST 2 effect.
    if (effect->magic != kEffectMagic) {
        error = path + " is not a VST 2 plug-in (no 'VstP' magic)";
        return nullptr;
    }
    // The owner must be stored before effOpen: loadingPlugin is null again by now, so callbacks
    // made while opening are routed by this field.
    effect->resvd1 = reinterpret_cast<VstIntPtr>(plugin.get());
    plugin->aeffect = effect;
    plugin->dispatch(effOpen);
    return plugin;
}

// The order matters: the effect's code lives in the module, so suspend and effClose have to run
// before the module is closed.
Plugin::~Plugin() {
    if (aeffect) {
        if (isResumed) suspend();
        dispatch(effClose);
        aeffect = nullptr;
    }
    if (module) closeModule(module);
}

intptr_t Plugin::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    return aeffect ? aeffect->dispatcher(aeffect, opcode, index, value, ptr, opt) : 0;
}

intptr_t Plugin::answer(AEffect* /*effect*/, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                        float opt) {
    // Opcodes outside 0..63 are not counted, which keeps the index inside the array, but the
    // switch still sees them.
    if (opcode >= 0 && opcode < 64) ++counts[opcode];
    switch (opcode) {
    case audioMasterVersion: return hostConfig.version;
    case audioMasterAutomate:
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
        events.push_back({opcode, index, value, opt});
        return opcode == audioMasterAutomate ? 0 : 1;
    case audioMasterSizeWindow: events.push_back({opcode, index, value, opt}); return 1;
    case audioMasterPinConnected:
        // A nonzero value asks about an output pin, zero about an input pin. The answer 1 means
        // not connected, so an unlisted pin gets 0.
        return contains(value ? hostConfig.disconnectedOutputs : hostConfig.disconnectedInputs, index) ? 1
                                                                                                       : 0;
    case audioMasterGetTime: {
        if (!hostConfig.timeInfoAvailable) return 0;
        // The effect receives a pointer into this Plugin, not a copy; the next time query clears
        // and refills the same storage.
        std::memset(timeInfoStorage, 0, sizeof timeInfoStorage);
        auto* time = reinterpret_cast<VstTimeInfo*>(timeInfoStorage);
        time->sampleRate = rate;
        time->tempo = hostConfig.tempo;
        time->timeSigNumerator = 4;
        time->timeSigDenominator = 4;
        time->flags = (hostConfig.playing ? kVstTransportPlaying : 0) |
                      (hostConfig.tempoValid ? kVstTempoValid : 0) | kVstTimeSigValid;
        return reinterpret_cast<intptr_t>(time);
    }
    // The answer is an integer, so a fractional rate loses its fraction: 44100.5 is reported as
    // 44100.
    case audioMasterGetSampleRate: return static_cast<intptr_t>(rate);
    case audioMasterGetBlockSize: return block;
    case audioMasterGetVendorString:
        if (!ptr) return 0;
        copyBounded(ptr, hostConfig.vendor, kVstMaxVendorStrLen);
        return 1;
    case audioMasterGetProductString:
        if (!ptr) return 0;
        copyBounded(ptr, hostConfig.product, kVstMaxProductStrLen);
        return 1;
    case audioMasterGetVendorVersion: return hostConfig.vendorVersion;
    case audioMasterCanDo: {
        if (!ptr) return 0;
        const char* question = static_cast<const char*>(ptr);
        if (std::strcmp(question, "sizeWindow") == 0) return hostConfig.sizeWindow ? 1 : 0;
        if (std::strcmp(question, "sendVstTimeInfo") == 0) return 1;
        return 0;
    }
    case audioMasterGetCurrentProcessLevel: return 0;
    default: return 0;
    }
}

int32_t Plugin::callbackCount(int32_t opcode) const {
    return opcode >= 0 && opcode < 64 ? counts[opcode] : 0;
}

// The effect writes into a zeroed buffer much larger than the limit, so a moderately overlong text
// does no harm; the result is then cut. With limit 8, a name of 12 characters comes back as its
// first 8.
std::string Plugin::text(int32_t opcode, int32_t index, int32_t limit) {
    char buffer[512] = {};
    dispatch(opcode, index, 0, buffer);
    buffer[std::min<int32_t>(limit, sizeof buffer - 1)] = 0;
    return buffer;
}

std::string Plugin::parameterName(int32_t index) {
    return text(effGetParamName, index, kVstMaxParamStrLen);
}

std::string Plugin::parameterDisplay(int32_t index) {
    return text(effGetParamDisplay, index, kVstMaxParamStrLen);
}

std::string Plugin::parameterLabel(int32_t index) {
    return text(effGetParamLabel, index, kVstMaxParamStrLen);
}

std::string Plugin::programName() {
    return text(effGetProgramName, 0, kVstMaxProgNameLen);
}

std::string Plugin::programName(int32_t program) {
    char buffer[512] = {};
    // Here the return value counts: 0 means the name was refused, and whatever is in the buffer is
    // ignored.
    if (!dispatch(effGetProgramNameIndexed, program, -1, buffer)) return "";
    buffer[kVstMaxProgNameLen] = 0;
    return buffer;
}

std::string Plugin::effectName() {
    return text(effGetEffectName, 0, kVstMaxEffectNameLen);
}

std::string Plugin::vendorString() {
    return text(effGetVendorString, 0, kVstMaxVendorStrLen);
}

std::string Plugin::productString() {
    return text(effGetProductString, 0, kVstMaxProductStrLen);
}

intptr_t Plugin::canDo(const std::string& question) {
    return dispatch(effCanDo, 0, 0, const_cast<char*>(question.c_str()));
}

// Calls the effect directly, without the null check that dispatch has; load hands out a Plugin
// only once aeffect is set.
void Plugin::setParameter(int32_t index, float value) {
    aeffect->setParameter(aeffect, index, value);
}

float Plugin::getParameter(int32_t index) {
    return aeffect->getParameter(aeffect, index);
}

void Plugin::setProgram(int32_t program) {
    dispatch(effSetProgram, 0, program);
}

int32_t Plugin::getProgram() {
    return static_cast<int32_t>(dispatch(effGetProgram));
}

// The effect answers with a pointer to its own memory and a size. The bytes are copied at once, so
// the result stays valid whatever the effect later does with that memory.
std::vector<uint8_t> Plugin::getChunk(bool preset) {
    void* data = nullptr;
    const intptr_t size = dispatch(effGetChunk, preset ? 1 : 0, 0, &data);
    if (size <= 0 || !data) return {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

intptr_t Plugin::setChunk(const std::vector<uint8_t>& bytes, bool preset) {
    return setChunk(bytes.data(), static_cast<int32_t>(bytes.size()), preset);
}

intptr_t Plugin::setChunk(const void* bytes, int32_t size, bool preset) {
    return dispatch(effSetChunk, preset ? 1 : 0, size, const_cast<void*>(bytes));
}

void Plugin::setSampleRate(double newRate) {
    const bool wasResumed = isResumed;
    if (wasResumed) suspend();
    // Stored before the dispatch, so an effect that asks for the rate while handling the opcode
    // already hears the new one. The opcode carries it as a float, while the stored rate keeps
    // double precision.
    rate = newRate;
    dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(newRate));
    if (wasResumed) resume();
}

void Plugin::setBlockSize(int32_t frames) {
    const bool wasResumed = isResumed;
    if (wasResumed) suspend();
    block = frames;
    dispatch(effSetBlockSize, 0, frames);
    if (wasResumed) resume();
}

// The flag changes after the dispatch, so resumed() still gives the old state to code running
// inside the call.
void Plugin::resume() {
    dispatch(effMainsChanged, 0, 1);
    isResumed = true;
}

void Plugin::suspend() {
    dispatch(effMainsChanged, 0, 0);
    isResumed = false;
}

namespace {

// Splits a long run into calls of at most block frames, moving each channel pointer along: 1200
// frames with a block of 512 become calls of 512, 512 and 176 at offsets 0, 512 and 1024. Zero
// frames make no call.
template <typename Sample, typename Call>
void inBlocks(const AEffect* effect, const Sample* const* inputs, Sample* const* outputs, int32_t frames,
              int32_t block, Call call) {
    const int32_t nIn = std::clamp(effect->numInputs, 0, 64);
    const int32_t nOut = std::clamp(effect->numOutputs, 0, 64);
    // The extra null entry keeps the array non-empty, so an effect without inputs or outputs still
    // gets a valid pointer array.
    std::vector<Sample*> in(static_cast<size_t>(nIn) + 1, nullptr);
    std::vector<Sample*> out(static_cast<size_t>(nOut) + 1, nullptr);
    // A block size of zero or less would keep the loop from advancing, so the whole run then goes
    // out as one piece.
    const int32_t piece = block > 0 ? block : frames;
    for (int32_t offset = 0; offset < frames; offset += piece) {
        const int32_t n = std::min(piece, frames - offset);
        for (int32_t c = 0; c < nIn; ++c)
            in[c] = inputs[c] ? const_cast<Sample*>(inputs[c]) + offset : nullptr;
        // A null channel pointer is passed on as null in each piece rather than being offset.
        for (int32_t c = 0; c < nOut; ++c)
            out[c] = outputs[c] ? outputs[c] + offset : nullptr;
        call(in.data(), out.data(), n);
    }
}

} // namespace

void Plugin::processFloat(const float* const* inputs, float* const* outputs, int32_t frames) {
    inBlocks<float>(aeffect, inputs, outputs, frames, block, [this](float** in, float** out, int32_t n) {
        aeffect->processReplacing(aeffect, in, out, n);
    });
}

void Plugin::processDouble(const double* const* inputs, double* const* outputs, int32_t frames) {
    inBlocks<double>(aeffect, inputs, outputs, frames, block, [this](double** in, double** out, int32_t n) {
        aeffect->processDoubleReplacing(aeffect, in, out, n);
    });
}

// Hands over the caller's pointer arrays unchanged, so they need an entry for each channel the
// effect declares, and outputs must hold defined samples since they are added to.
void Plugin::processAccumulating(const float* const* inputs, float* const* outputs, int32_t frames) {
    aeffect->process(aeffect, const_cast<float**>(inputs), const_cast<float**>(outputs), frames);
}

void Plugin::processReplacingOnce(const float* const* inputs, float* const* outputs, int32_t frames) {
    aeffect->processReplacing(aeffect, const_cast<float**>(inputs), const_cast<float**>(outputs), frames);
}

void Plugin::processDoubleOnce(const double* const* inputs, double* const* outputs, int32_t frames) {
    aeffect->processDoubleReplacing(aeffect, const_cast<double**>(inputs), const_cast<double**>(outputs),
                                    frames);
}

} // namespace vsthost
