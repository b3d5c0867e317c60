// The host's audio thread and the editor's idle tick both hand transport state and tempo to the
// effect. Run under ThreadSanitizer: a tempo that changes on every call reaches the effect from both
// threads, and nothing they share may be a plain, unsynchronised value.
#include "VSTAdapter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::atomic<int> hostTicks{0};

VstIntPtr changingTempoHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    if (opcode == audioMasterVersion) return 2400;
    if (opcode == audioMasterGetTime) {
        // One record per thread: the host owns it until its next answer on that thread.
        thread_local VstTimeInfo time{};
        const int tick = hostTicks.fetch_add(1, std::memory_order_relaxed);
        time.tempo = 100.0 + tick % 50;
        time.flags = kVstTempoValid | ((tick / 7) % 2 ? kVstTransportPlaying : 0);
        return reinterpret_cast<VstIntPtr>(&time);
    }
    return 0;
}

// Keeps every default of the framework for transport, tempo and block events.
class PlainEffect : public ZTEffect {
public:
    PlainEffect() : ZTEffect(2, 0, 1, 2, 1, 1) { reset(); }
};

} // namespace

TEST(TransportThreads, AudioBlocksAndIdleTicksShareNoPlainValue) {
    auto* adapter = new VSTAdapter(&changingTempoHost, new PlainEffect());
    adapter->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
    std::vector<float> left(64), right(64);
    float* channels[2] = {left.data(), right.data()};
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int block = 0; block < 2000; ++block)
            adapter->processReplacing(channels, channels, 64);
        done = true;
    });
    int ticks = 0;
    while (!done || ticks < 100) {
        adapter->handleNotification(static_cast<int32_t>(ZTHostAction::Idle), 0, 0.0f, 0, 0);
        ++ticks;
    }
    audio.join();
    EXPECT_GE(hostTicks.load(), 2000);
    adapter->dispatcher(effClose, 0, 0, nullptr, 0.0f);
}
