// Channels are independent within a sample, so a channel of a multichannel stream must come out of
// the effect exactly as if it ran alone in a mono instance: output bits (signed zeros included) and
// every recursive state value after every block. The mono instance runs the scalar form of the
// kernel, which the one-channel transcription in deesser_process_test checks. The kernel runs channels side
// by side as vector lanes with branches on all lanes at once; the material below puts lanes in different
// states in the same sample (one silent and resting while another charges, one with its drive at 0 while
// another is reduced, exact zeros of both signs), which is where a lane could pick up another
// lane's path.
#include "DeEsserProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

namespace {

using Buffers = std::vector<std::vector<double>>;

// Eight channels that behave differently from one another over time.
Buffers laneMaterial(int32_t frames) {
    constexpr double pi = std::numbers::pi;
    Buffers b(8, std::vector<double>(static_cast<size_t>(frames)));
    uint32_t seed = 7u;
    for (int32_t i = 0; i < frames; ++i) {
        const auto n = static_cast<size_t>(i);
        const double t = i / 44100.0;
        seed = seed * 1664525u + 1013904223u;
        const double noise = static_cast<double>(seed >> 8) / 16777216.0 - 0.5;
        const bool burst = (i / 1500) % 2 == 1;
        b[0][n] = burst ? 0.6 * std::sin(2 * pi * 7000 * t) : 0.05 * std::sin(2 * pi * 300 * t);
        b[1][n] = (i / 700) % 2 ? -0.0 : 0.0;                               // silence, both zeros
        b[2][n] = 0.5 * std::sin(2 * pi * 1000 * t);                        // no sibilance: drive 0
        b[3][n] = !burst ? 0.7 * std::sin(2 * pi * 5500 * t + 1.0) : 0.0;   // bursts in between
        b[4][n] = 0.8 * noise;                                              // loud hiss
        b[5][n] = i < frames / 2 ? 0.0 : 0.9 * std::sin(2 * pi * 8000 * t); // rest, then hard
        b[6][n] = -0.0;
        b[7][n] = 0.002 * std::sin(2 * pi * 6500 * t) + 0.001 * noise; // quiet sibilance
    }
    return b;
}

std::unique_ptr<DeEsser> configured(int32_t channels, int32_t preset, bool autoThreshold) {
    auto e = makeEffect(channels);
    loadPreset(*e, preset);
    e->setParameterNormalized(kParamMode, 0.0f, false, true); // "Left/Right" for two channels
    e->setParameterNormalized(kParamAutoThreshold, autoThreshold ? 1.0f : 0.0f, false, true);
    e->prepareToProcess(); // no glide pending
    return e;
}

// The recursive state of one channel, in a fixed order.
std::vector<double> channelState(DeEsser& e, int ch) {
    DeEsserProbe p(e);
    std::vector<double> s;
    for (DeEsser::SectionStates* states : {&p.reductionHighPassState(), &p.reductionBandPassState(),
                                           &p.levelHighPassState(), &p.sidechainHighPassState()}) {
        s.push_back(states->s0[ch]);
        s.push_back(states->s1[ch]);
    }
    s.push_back(p.levelEnvelope(ch));
    s.push_back(p.holdVoltage(ch));
    s.push_back(p.controlVoltage(ch));
    s.push_back(p.meterVoltage(ch).load());
    return s;
}

// Bit for bit; with two channels the "Left/Right" matrix adds the other channel times 0 to each, which
// turns a -0 into +0, so there the values are compared (-0 == +0).
bool same(const std::vector<double>& a, const std::vector<double>& b, bool bits) {
    if (bits) return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
    return a == b;
}

TEST(DeEsserLanes, EveryChannelMatchesItsOwnMonoInstanceBitForBit) {
    struct Setup {
        int32_t preset;
        bool autoThreshold;
    };
    const Setup setups[] = {{0, true}, {7, false}, {4, true}};
    constexpr int32_t kBlock = 512, kFrames = 24 * kBlock;
    const Buffers all = laneMaterial(kFrames);

    for (const Setup& setup : setups) {
        for (int32_t channels = 2; channels <= 8; ++channels) {
            const std::string where =
                "preset " + std::to_string(setup.preset) + ", " + std::to_string(channels) + " channels";
            auto multi = configured(channels, setup.preset, setup.autoThreshold);
            std::vector<std::unique_ptr<DeEsser>> mono;
            for (int32_t ch = 0; ch < channels; ++ch)
                mono.push_back(configured(1, setup.preset, setup.autoThreshold));

            for (int32_t start = 0; start < kFrames; start += kBlock) {
                Buffers block;
                for (int32_t ch = 0; ch < channels; ++ch)
                    block.emplace_back(all[static_cast<size_t>(ch)].begin() + start,
                                       all[static_cast<size_t>(ch)].begin() + start + kBlock);
                const Buffers together = runBlocks(*multi, block, kBlock);
                for (int32_t ch = 0; ch < channels; ++ch) {
                    const auto c = static_cast<size_t>(ch);
                    const Buffers alone = runBlocks(*mono[c], Buffers{block[c]}, kBlock);
                    ASSERT_TRUE(same(together[c], alone[0], channels > 2))
                        << where << ": output of channel " << ch << " in the block at " << start;
                    ASSERT_TRUE(same(channelState(*multi, ch), channelState(*mono[c], 0), channels > 2))
                        << where << ": state of channel " << ch << " after the block at " << start;
                }
            }
        }
    }
}

} // namespace
