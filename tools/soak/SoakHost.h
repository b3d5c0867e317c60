// The soak run's host side: loads the plug-in module once through its exported entry point and
// creates instances from it, answering the host callback from any thread (every answer reads only
// atomics or the calling thread's own storage), as a host with an audio thread, an automation
// thread, a main thread and editor threads does.
#pragma once

#include "vst2_abi.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace soak {

// What the host knows about one instance and shares between its threads.
struct HostSide {
    AEffect* effect = nullptr;
    int index = 0;
    // The stream as the audio thread last set it (read by the callback on any thread).
    std::atomic<double> sampleRate{44100.0};
    std::atomic<int32_t> blockSize{512};
    std::atomic<bool> playing{true};
    // Calls the plug-in made to the host.
    std::atomic<uint64_t> automate{0}, beginEdit{0}, endEdit{0}, timeRequests{0}, idleRequests{0};

    // The host's own serialisation of the state-changing calls of its automation and main threads.
    // The audio and editor threads never take it; the plug-in sees those calls overlap with them.
    std::mutex stateLock;
};

class Module {
public:
    // Null and a message when the module cannot be loaded or has no entry point.
    static Module* load(const std::string& path, std::string& error);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Calls the entry point and effOpen; false with a message when no VST 2 effect comes back.
    bool create(HostSide& host, std::string& error);
    // effClose (the plug-in deletes itself).
    static void destroy(HostSide& host);

private:
    Module() = default;
    void* handle = nullptr;
    AEffect* (*entry)(audioMasterCallback) = nullptr;
};

inline intptr_t dispatch(AEffect* effect, int32_t opcode, int32_t index = 0, intptr_t value = 0,
                         void* ptr = nullptr, float opt = 0.0f) {
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

} // namespace soak
