// Processing cost of the de-esser in nanoseconds per sample and channel: mono, stereo and eight
// channels, both precisions, the four modes, processed and passed through, in blocks of 512 frames;
// and the circuit at rest on digital silence.
#include "DeEsser.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr int32_t kBlock = 512;

// Speech-like test material: a 1 kHz fundamental, a 7 kHz sibilance band and a little noise.
template <typename Sample>
std::vector<Sample> makeSignal(int32_t frames, int32_t channel) {
    std::vector<Sample> signal(static_cast<size_t>(frames));
    uint32_t seed = 12345u + static_cast<uint32_t>(channel);
    for (int32_t i = 0; i < frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.1;
        const double t = i / 44100.0;
        signal[static_cast<size_t>(i)] =
            static_cast<Sample>(0.3 * std::sin(2 * std::numbers::pi * 1000 * t) +
                                0.2 * std::sin(2 * std::numbers::pi * 7000 * t) + noise);
    }
    return signal;
}

template <typename Sample>
void process(DeEsser& effect, std::vector<std::vector<Sample>>& in, std::vector<std::vector<Sample>>& out) {
    const Sample* inputs[8];
    Sample* outputs[8];
    for (size_t ch = 0; ch < in.size(); ++ch) {
        inputs[ch] = in[ch].data();
        outputs[ch] = out[ch].data();
    }
    if constexpr (sizeof(Sample) == sizeof(float))
        effect.processFloat(inputs, outputs, kBlock);
    else
        effect.processDouble(inputs, outputs, kBlock);
}

template <typename Sample>
void processing(benchmark::State& state) {
    const auto channels = static_cast<int32_t>(state.range(0));
    const auto mode = static_cast<int32_t>(state.range(1));
    const bool active = state.range(2) != 0;

    auto effect = std::make_unique<DeEsser>(2, 0);
    uint8_t preset[DeEsser::kStateRecordSize];
    char name[64];
    effect->getFactoryPreset(0, name, 63, preset, sizeof preset);
    effect->readState(preset, sizeof preset, false);
    effect->setChannelConfig(channels, channels);
    effect->setSampleRateAndBlockSize(44100.0f, kBlock);
    effect->prepareToProcess();
    effect->setParameterNormalized(kParamMode, static_cast<float>(mode) / 3.0f, false, true);
    effect->setParameterNormalized(kParamActive, active ? 1.0f : 0.0f, false, true);

    std::vector<std::vector<Sample>> in, out;
    for (int32_t ch = 0; ch < channels; ++ch) {
        in.push_back(makeSignal<Sample>(kBlock, ch));
        out.emplace_back(static_cast<size_t>(kBlock));
    }
    for (int32_t i = 0; i < 100; ++i) // past the crossfade, into the steady state
        process(*effect, in, out);

    for (auto _ : state) {
        process(*effect, in, out);
        benchmark::DoNotOptimize(out[0].data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_sample_ch"] =
        benchmark::Counter(static_cast<double>(kBlock) * channels * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void arguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"channels", "mode", "active"});
    for (int64_t channels : {1, 2, 8})
        for (int64_t mode : {0, 1, 2, 3})
            b->Args({channels, mode, 1});
    for (int64_t channels : {1, 2, 8})
        b->Args({channels, 0, 0});
}

// Digital silence, the circuit at rest (the drive at 0, the control voltage charging from the idle
// summing stage): what most of a session's blocks look like.
template <typename Sample>
void silence(benchmark::State& state) {
    const auto channels = static_cast<int32_t>(state.range(0));
    auto effect = std::make_unique<DeEsser>(2, 0);
    uint8_t preset[DeEsser::kStateRecordSize];
    char name[64];
    effect->getFactoryPreset(0, name, 63, preset, sizeof preset);
    effect->readState(preset, sizeof preset, false);
    effect->setChannelConfig(channels, channels);
    effect->setSampleRateAndBlockSize(44100.0f, kBlock);
    effect->prepareToProcess();
    std::vector<std::vector<Sample>> in(static_cast<size_t>(channels), std::vector<Sample>(kBlock)), out = in;
    for (int32_t i = 0; i < 100; ++i)
        process(*effect, in, out);
    for (auto _ : state) {
        process(*effect, in, out);
        benchmark::DoNotOptimize(out[0].data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_sample_ch"] =
        benchmark::Counter(static_cast<double>(kBlock) * channels * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK_TEMPLATE(processing, float)->Apply(arguments);
BENCHMARK_TEMPLATE(processing, double)->Apply(arguments);
BENCHMARK_TEMPLATE(silence, float)->ArgName("channels")->Arg(1)->Arg(2)->Arg(8);

} // namespace

BENCHMARK_MAIN();
