// Processing cost of the de-esser: mono, stereo, four and eight channels, both precisions, the four
// modes, processed and passed through, in blocks of 512 frames, on every kernel path this processor
// runs; and the circuit at rest on digital silence. Each benchmark of a path also runs a twin instance
// on the SSE2 path, block for block in the same loop, so that the ratio of the two holds however the
// machine's load moves; and a chain of one-cycle integer additions in the same loop counts the
// processor's clock, which gives cycles per frame where no cycle counter can be read. Run it pinned
// to one core: taskset -c N tzm_bench.
#include "DeEsser.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int32_t kBlock = 512;
using Clock = std::chrono::steady_clock;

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

// The clock: a chain of dependent integer additions, one cycle each on every x86_64 processor.
constexpr int kClockAdds = 4096;
double clockChainSeconds() {
#if defined(__x86_64__) && defined(__GNUC__)
    uint64_t v = 0;
    const auto start = Clock::now();
    for (int i = 0; i < kClockAdds / 64; ++i) {
        __asm__ volatile(".rept 64\n\taddq $1, %0\n\t.endr" : "+r"(v));
    }
    const auto end = Clock::now();
    benchmark::DoNotOptimize(v);
    return std::chrono::duration<double>(end - start).count();
#else
    return 0.0;
#endif
}

// One instance with its buffers, ready to process.
template <typename Sample>
struct Rig {
    std::unique_ptr<DeEsser> effect;
    std::vector<std::vector<Sample>> in, out;

    Rig(int32_t channels, int32_t mode, bool active, DeEsser::KernelPath path, bool silent) {
        effect = std::make_unique<DeEsser>(2, 0);
        effect->setKernelPath(path);
        uint8_t preset[DeEsser::kStateRecordSize];
        char name[64];
        effect->getFactoryPreset(0, name, 63, preset, sizeof preset);
        effect->readState(preset, sizeof preset, false);
        effect->setChannelConfig(channels, channels);
        effect->setSampleRateAndBlockSize(44100.0f, kBlock);
        effect->prepareToProcess();
        if (!silent) {
            effect->setParameterNormalized(kParamMode, static_cast<float>(mode) / 3.0f, false, true);
            effect->setParameterNormalized(kParamActive, active ? 1.0f : 0.0f, false, true);
        }
        for (int32_t ch = 0; ch < channels; ++ch) {
            in.push_back(silent ? std::vector<Sample>(kBlock) : makeSignal<Sample>(kBlock, ch));
            out.emplace_back(static_cast<size_t>(kBlock));
        }
        for (int32_t i = 0; i < 100; ++i) // past the crossfade, into the steady state
            process();
    }

    void process() {
        const Sample* inputs[8];
        Sample* outputs[8];
        for (size_t ch = 0; ch < in.size(); ++ch) {
            inputs[ch] = in[ch].data();
            outputs[ch] = out[ch].data();
        }
        if constexpr (sizeof(Sample) == sizeof(float))
            effect->processFloat(inputs, outputs, kBlock);
        else
            effect->processDouble(inputs, outputs, kBlock);
        benchmark::DoNotOptimize(out[0].data());
        benchmark::ClobberMemory();
    }

    double timedBlock() {
        const auto start = Clock::now();
        process();
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
};

// The value below which a tenth of the times lie: the cost of a block without the interruptions
// and the neighbours' load that lengthen some of them.
double lowerDecile(std::vector<double>& times) {
    if (times.empty()) return 0.0;
    const auto at = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 10);
    std::nth_element(times.begin(), at, times.end());
    return *at;
}

// One configuration on one path, against the SSE2 path in the same loop. Every figure comes from
// the lower deciles of the block times (and of the clock chain's times), which the load of a shared
// machine moves far less than the means.
template <typename Sample>
void run(benchmark::State& state, int32_t channels, int32_t mode, bool active, DeEsser::KernelPath path,
         bool silent) {
    Rig<Sample> tested(channels, mode, active, path, silent);
    Rig<Sample> base(channels, mode, active, DeEsser::KernelPath::Sse2, silent);
    std::vector<double> testedTimes, baseTimes, clockTimes;
    for (std::vector<double>* times : {&testedTimes, &baseTimes, &clockTimes})
        times->reserve(1u << 20);
    for (auto _ : state) {
        const double t = tested.timedBlock();
        state.SetIterationTime(t);
        testedTimes.push_back(t);
        baseTimes.push_back(base.timedBlock());
        clockTimes.push_back(clockChainSeconds());
    }
    const double testedBlock = lowerDecile(testedTimes), baseBlock = lowerDecile(baseTimes);
    state.counters["ns_per_sample_ch"] = testedBlock * 1e9 / (kBlock * channels);
    state.counters["sse2_ns_per_sample_ch"] = baseBlock * 1e9 / (kBlock * channels);
    state.counters["vs_sse2"] = baseBlock / testedBlock;
    const double clock = lowerDecile(clockTimes);
    if (clock > 0.0) {
        const double hz = kClockAdds / clock;
        state.counters["GHz"] = hz * 1e-9;
        state.counters["cycles_per_frame"] = testedBlock * hz / kBlock;
        state.counters["sse2_cycles_per_frame"] = baseBlock * hz / kBlock;
    }
}

const DeEsser::KernelPath kPaths[] = {DeEsser::KernelPath::Sse2, DeEsser::KernelPath::Avx2,
                                      DeEsser::KernelPath::Avx512};

template <typename Sample>
void registerAll(const char* type) {
    struct Config {
        int32_t channels, mode;
        bool active, silent;
    };
    std::vector<Config> configs;
    for (int32_t channels : {1, 2, 4, 8})
        for (int32_t mode = 0; mode < 4; ++mode)
            if (mode == 0 || channels == 2) configs.push_back({channels, mode, true, false});
    for (int32_t channels : {1, 2, 8})
        configs.push_back({channels, 0, false, false});
    for (int32_t channels : {1, 2, 8})
        configs.push_back({channels, 0, true, true});
    for (const Config& c : configs) {
        for (DeEsser::KernelPath path : kPaths) {
            if (!DeEsser::isKernelPathAvailable(path)) continue;
            const std::string name = std::string(c.silent ? "silence<" : "processing<") + type +
                                     ">/channels:" + std::to_string(c.channels) +
                                     (c.silent ? "" : "/mode:" + std::to_string(c.mode)) +
                                     (c.silent   ? ""
                                      : c.active ? "/active:1"
                                                 : "/active:0") +
                                     "/path:" + DeEsser::kernelPathName(path);
            benchmark::RegisterBenchmark(name.c_str(), [c, path](benchmark::State& state) {
                run<Sample>(state, c.channels, c.mode, c.active, path, c.silent);
            })->UseManualTime();
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (!DeEsser::isKernelPathAvailable(DeEsser::KernelPath::Sse2)) {
        std::fprintf(stderr, "the benchmark compares the x86_64 kernel paths with SSE2\n");
        return 1;
    }
    registerAll<float>("float");
    registerAll<double>("double");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
