// A small VST 2.4 host for tests and tools: loads a plug-in module with dlopen, finds its entry point
// (VSTPluginMain, then main) exactly as a host does, answers the host callback (version 2400, time
// information with a transport and tempo you set, vendor and product strings, canDo, sample rate and
// block size, pin connection) and records what the plug-in reports back (automation, begin and end of
// edits). Helpers call the dispatcher, read texts, move chunks and process audio in blocks in single
// and double precision.
//
//   std::string error;
//   auto plugin = vsthost::Plugin::load("build/x/host/TZMDeEsser.so", error);
//   if (!plugin) { fprintf(stderr, "%s\n", error.c_str()); ... }
//   plugin->setSampleRate(48000);
//   plugin->setBlockSize(512);
//   plugin->setParameter(3, 0.5f);
//   plugin->resume();
//   plugin->processFloat(inputs, outputs, frames);   // any length, run in blocks of at most 512
//
// Not thread-safe: one thread drives a Plugin (the recorder and the transport are plain fields).
#pragma once

#include "vst2_abi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vsthost {

// What the host callback answers. Change it at any time; the next callback sees the change.
struct HostConfig {
    int32_t version = kVstVersion;   // audioMasterVersion (0 makes the plug-in refuse to load)
    std::string vendor = "TZM Test"; // audioMasterGetVendorString
    std::string product = "vsthost"; // audioMasterGetProductString
    int32_t vendorVersion = 1;       // audioMasterGetVendorVersion
    bool sizeWindow = false;         // canDo("sizeWindow") answers 1 (else 0)
    // Time information: when timeInfoAvailable is false, audioMasterGetTime answers null.
    bool timeInfoAvailable = true;
    bool playing = false;
    bool tempoValid = true;
    double tempo = 120.0;
    // audioMasterPinConnected: an input/output pin listed here reports "not connected".
    std::vector<int32_t> disconnectedInputs;
    std::vector<int32_t> disconnectedOutputs;
};

// The platform's module loader (dlopen / dlsym / dlclose; LoadLibraryW / GetProcAddress /
// FreeLibrary on Windows), for tests that look the entry points up themselves. openModule answers
// null with the loader's reason in `reason`; paths are UTF-8. On Linux the module stays mapped after
// closeModule (RTLD_NODELETE), as in a host that reloads it.
void* openModule(const std::string& path, std::string& reason);
void* findSymbol(void* module, const char* name);
void closeModule(void* module);

// One call the plug-in made to the host that a test may want to check.
struct HostEvent {
    int32_t opcode; // audioMasterAutomate, audioMasterBeginEdit, audioMasterEndEdit, audioMasterSizeWindow
    int32_t index;
    intptr_t value;
    float opt;
};

class Plugin {
public:
    // Loads the module, calls its entry point and effOpen. Null with a message in error when the file
    // cannot be loaded, has no entry point, returns no effect or not a VST 2 effect ('VstP').
    static std::unique_ptr<Plugin> load(const std::string& path, std::string& error, HostConfig config = {});
    // Suspends when resumed, sends effClose and unloads the module.
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    AEffect* effect() const { return aeffect; }
    HostConfig& config() { return hostConfig; }

    // The raw dispatcher.
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f);

    // Texts: the opcode's buffer is of the interface size for that text (limit + 1 bytes) inside a
    // larger zeroed area; the text ends at the first zero.
    std::string parameterName(int32_t index);
    std::string parameterDisplay(int32_t index);
    std::string parameterLabel(int32_t index);
    std::string programName();                // current program
    std::string programName(int32_t program); // effGetProgramNameIndexed ("" when refused)
    std::string effectName();
    std::string vendorString();
    std::string productString();
    intptr_t canDo(const std::string& question);

    void setParameter(int32_t index, float value);
    float getParameter(int32_t index);
    void setProgram(int32_t program);
    int32_t getProgram();

    // Chunks: bank (preset false) or current program (preset true). Empty when none.
    std::vector<uint8_t> getChunk(bool preset);
    // The plug-in's answer (1 accepted, 0 refused).
    intptr_t setChunk(const std::vector<uint8_t>& bytes, bool preset);
    intptr_t setChunk(const void* bytes, int32_t size, bool preset);

    // Stream set-up: sample rate and block size are sent while suspended (the plug-in is suspended
    // around them when it was resumed). blockSize is also the piece length of the process helpers.
    void setSampleRate(double rate);
    void setBlockSize(int32_t frames);
    double sampleRate() const { return rate; }
    int32_t blockSize() const { return block; }
    void resume();
    void suspend();
    bool resumed() const { return isResumed; }

    // Process frames samples of every channel (numInputs input and numOutputs output pointers), in
    // pieces of at most blockSize frames, through processReplacing / processDoubleReplacing.
    void processFloat(const float* const* inputs, float* const* outputs, int32_t frames);
    void processDouble(const double* const* inputs, double* const* outputs, int32_t frames);
    // One call of the deprecated accumulating process (adds into outputs), no splitting.
    void processAccumulating(const float* const* inputs, float* const* outputs, int32_t frames);
    // One call each, no splitting (frames may exceed the block size, to test refusals).
    void processReplacingOnce(const float* const* inputs, float* const* outputs, int32_t frames);
    void processDoubleOnce(const double* const* inputs, double* const* outputs, int32_t frames);

    // Calls the plug-in made to the host (automation, begin and end edit, window size), in order.
    std::vector<HostEvent> events;
    // Number of callbacks received per opcode (0..63).
    int32_t callbackCount(int32_t opcode) const;
    // Answers the host callback; public for the C trampoline.
    intptr_t answer(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

private:
    Plugin() = default;
    std::string text(int32_t opcode, int32_t index, int32_t limit);

    void* module = nullptr;
    AEffect* aeffect = nullptr;
    HostConfig hostConfig;
    // A little larger than the record of the interface: some plug-ins read fields of a longer layout.
    alignas(8) uint8_t timeInfoStorage[128] = {};
    double rate = 44100.0;
    int32_t block = 1024;
    bool isResumed = false;
    int32_t counts[64] = {};
};

} // namespace vsthost
