// The processor with an audio thread of its own beside the host's main thread, in our test host:
// the main thread loads and saves states, reads values and texts and makes edits (whose state
// messages the processor takes only while not processing), while the audio thread processes with
// parameter points and, as Ardour does, switches processing and activation on its own thread (also
// under ThreadSanitizer: listed in tests/tsan.txt).
#include "Vst3Fixture.h"

#include <atomic>
#include <thread>

using namespace vst3;

namespace {

TEST(Vst3Threads, AudioThreadOfItsOwnBesideTheMainThread) {
    auto module = loadVst3Module();
    ASSERT_TRUE(module);
    auto instance = makeVst3Instance(*module);
    ASSERT_TRUE(instance);
    ASSERT_TRUE(instance->start(48000, 256, kSample32));
    std::vector<uint8_t> first, second;
    ASSERT_TRUE(instance->saveState(first));
    instance->controller->setParamNormalized(kIdSetting, 1.0);
    instance->controller->setParamNormalized(kIdReduction, 0.8);
    ASSERT_TRUE(instance->saveState(second));
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        std::vector<float> l = testSignal<float>(256, 1), r = testSignal<float>(256, 2);
        float* ins[2] = {l.data(), r.data()};
        std::vector<float> a(256), b(256);
        float* outs[2] = {a.data(), b.data()};
        vst3host::ParameterChanges changes;
        for (int i = 0; !stop.load() || i < 50; ++i) {
            changes.clear();
            changes.add(kIdReduction, (i * 13) % 256, (i % 21) / 20.0);
            changes.add(kIdSetting, (i * 7) % 256, (i / 10) % 2);
            if (i % 17 == 0) changes.add(kIdProgram, 0, (i % 10) / 9.0);
            instance->process<float>(ins, outs, 256, &changes);
            if (i % 40 == 39) {
                instance->processor->setProcessing(0);
                instance->component->setActive(0);
                instance->component->setActive(1);
                instance->processor->setProcessing(1);
            }
            blocks.fetch_add(1);
        }
    });
    while (blocks.load() < 400) {
        ASSERT_TRUE(instance->loadState(blocks.load() % 2 ? first : second));
        std::vector<uint8_t> saved;
        ASSERT_TRUE(instance->saveState(saved));
        ASSERT_EQ(saved.size(), 104u);
        instance->controller->setParamNormalized(kIdReduction, (blocks.load() % 11) / 10.0);
        EXPECT_FALSE(
            instance->text(kIdReduction, instance->controller->getParamNormalized(kIdReduction)).empty());
    }
    stop.store(true);
    audio.join();
}

} // namespace
