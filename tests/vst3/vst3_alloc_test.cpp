// The audio thread allocates nothing: operator new and malloc of this test binary (and so of the
// plug-in it loads) count their calls (AllocationCounter), and process calls of every kind must leave the
// count where it was: parameter points in the middle of blocks, a switch of "Setting", the host's bypass, the
// program parameter, state loads that reach the audio side, flushes, 32 and 64 bit; and the calls
// Ardour makes on its process thread when the connections change (setProcessing, setActive,
// activateBus, setBusArrangements).
#include "AllocationCounter.h"
#include "Vst3Fixture.h"

namespace {

using namespace vst3;

TEST(Vst3Allocations, ProcessAllocatesNothing) {
    auto module = loadVst3Module();
    ASSERT_TRUE(module);
    for (bool precise : {false, true}) {
        auto instance = makeVst3Instance(*module);
        ASSERT_TRUE(instance);
        ASSERT_TRUE(instance->start(48000, 512, precise ? kSample64 : kSample32));
        std::vector<double> buffers(4 * 512, 0.1);
        float* f[4];
        double* d[4];
        for (int c = 0; c < 4; ++c) {
            f[c] = reinterpret_cast<float*>(buffers.data() + c * 512);
            d[c] = buffers.data() + c * 512;
        }
        std::vector<uint8_t> state;
        ASSERT_TRUE(instance->saveState(state));
        vst3host::ParameterChanges changes[4];
        changes[0].add(kIdReduction, 100, 0.9);
        changes[0].add(kIdSetting, 200, 1.0);
        changes[0].add(kIdReduction, 300, 0.1);
        changes[1].add(kIdBypass, 17, 1.0);
        changes[1].add(kIdProgram, 0, 4 / 9.0);
        changes[2].add(kIdBypass, 0, 0.0);
        changes[2].add(kIdProgram, 400, 0.0);
        for (int round = 0; round < 40; ++round) {
            if (round % 8 == 3) {
                ASSERT_TRUE(instance->loadState(state)); // main thread: may allocate
            }
            vst3host::ParameterChanges* c = &changes[round % 4];
            const long before = tzmtest::allocationsSoFar();
            const tresult r = precise ? instance->process<double>(d, d + 2, 512, c)
                                      : instance->process<float>(f, f + 2, 512, c);
            const tresult flush = instance->process<float>(nullptr, nullptr, 0, c);
            if (round % 5 == 4) {
                instance->processor->setProcessing(0);
                instance->component->setActive(0);
                SpeakerArrangement mono = kArrMono, stereo = kArrStereo;
                instance->component->activateBus(kAudio, kInput, 0, 1);
                instance->processor->setBusArrangements(&mono, 1, &stereo, 1);
                instance->component->setActive(1);
                instance->processor->setProcessing(1);
            }
            const long after = tzmtest::allocationsSoFar();
            ASSERT_EQ(r, kResultOk);
            ASSERT_EQ(flush, kResultOk);
            ASSERT_EQ(after, before) << "round " << round << (precise ? ", 64-bit" : ", 32-bit");
        }
    }
}

} // namespace
