// The plug-in with an audio thread of its own beside the host's main thread, in our test host: the
// main thread reads values, texts and state and loads states while the audio thread processes with
// parameter events (also under ThreadSanitizer: listed in tests/tsan.txt).
#include "ClapFixture.h"

#include <atomic>
#include <thread>

namespace {

using claphost::Host;
using claphost::InputEvents;

// Processing on an audio thread of its own while the main thread reads values, texts and state.
TEST(ClapLifecycle, AudioThreadOfItsOwnBesideTheMainThread) {
    auto module = loadModule();
    ASSERT_TRUE(module);
    Host host;
    auto plugin = makeInstance(*module, host);
    ASSERT_TRUE(plugin);
    ASSERT_TRUE(plugin->activate(48000, 1, 256));
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        Host::AudioThread mark;
        plugin->startProcessing();
        auto signal = testSignal<float>(2, 256);
        auto p = pointers(signal);
        for (int i = 0; !stop.load() || i < 50; ++i) {
            InputEvents events;
            events.paramValue(static_cast<uint32_t>(i % 256), kReductionId, (i % 21) * 1.0);
            events.paramValue(static_cast<uint32_t>((i * 7) % 256), kSettingId, (i / 10) % 2);
            plugin->process(256, p.data(), p.data(), 2, &events);
            blocks.fetch_add(1);
        }
        plugin->stopProcessing();
    });
    while (blocks.load() < 200) {
        std::string text;
        const double v = plugin->value(kReductionId);
        EXPECT_TRUE(v >= 0 && v <= 20);
        EXPECT_TRUE(plugin->text(kReductionId, v, text));
        std::vector<uint8_t> state;
        EXPECT_TRUE(plugin->save(state));
        const double s = plugin->value(kSettingId);
        EXPECT_TRUE(s == 0.0 || s == 1.0);
        host.runTimers(plugin->plugin());
    }
    stop.store(true);
    audio.join();
    plugin->plugin()->on_main_thread(plugin->plugin());
    EXPECT_TRUE(host.violations().empty());
    EXPECT_GE(host.count("params.rescan 1"), 1); // the setting switches moved the other values
}

// A state load while the host processes reaches the audio thread whole; the main thread reads the
// loaded values at once, and the host is told to read them again.
TEST(ClapState, LoadWhileProcessingReachesTheAudioThread) {
    auto module = loadModule();
    ASSERT_TRUE(module);
    Host host;
    auto plugin = makeInstance(*module, host);
    ASSERT_TRUE(plugin);
    ASSERT_TRUE(plugin->activate(48000, 1, 128));
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        Host::AudioThread mark;
        plugin->startProcessing();
        auto signal = testSignal<float>(2, 128);
        auto p = pointers(signal);
        while (!stop.load())
            plugin->process(128, p.data(), p.data(), 2);
        plugin->stopProcessing();
    });
    for (int round = 0; round < 200; ++round) {
        const int preset = round % 9 + 1;
        host.clearCalls();
        const std::vector<uint8_t> record = presetRecord(preset);
        ASSERT_TRUE(plugin->load(record));
        std::vector<uint8_t> now;
        ASSERT_TRUE(plugin->save(now));
        EXPECT_EQ(now, record) << "round " << round;
        EXPECT_EQ(host.count("params.rescan 1"), 1);
    }
    stop.store(true);
    audio.join();
    // Settled: the effect the audio thread runs holds the last record (the main view is the effect).
    plugin->deactivate();
    std::vector<uint8_t> now;
    ASSERT_TRUE(plugin->save(now));
    EXPECT_EQ(now, presetRecord(199 % 9 + 1));
    EXPECT_TRUE(host.violations().empty());
}

} // namespace
