// The cost of each plug-in format's path per sample and channel, both built modules in one run: the
// VST 2.4 module through its entry point (processReplacing, processDoubleReplacing) and the VST 3
// bundle through its factory (process with 32 and 64-bit buffers), the stereo de-esser with factory
// preset 1, in blocks of 512 frames, with and without a parameter change in the middle of each block.
//   tzm_format_bench --vst2 TZMDeEsser.so --vst3 TZMDeEsser.vst3 [benchmark options]
#include "Vst3Host.h"
#include "VstHost.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kBlock = 512;
std::string vst2Path, vst3Path;

template <typename Sample>
std::vector<std::vector<Sample>> signal() {
    std::vector<std::vector<Sample>> s(2, std::vector<Sample>(kBlock));
    uint32_t seed = 12345u;
    for (int32_t i = 0; i < kBlock; ++i)
        for (int c = 0; c < 2; ++c) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.1;
            s[static_cast<size_t>(c)][static_cast<size_t>(i)] =
                static_cast<Sample>(0.3 * std::sin(i * 0.1425) + 0.2 * std::sin(i * 0.997) + noise);
        }
    return s;
}

void perSample(benchmark::State& state) {
    state.counters["ns_per_sample_ch"] = benchmark::Counter(
        kBlock * 2 * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <typename Sample>
void vst2(benchmark::State& state) {
    std::string error;
    vsthost::HostConfig config;
    config.playing = true; // as the VST 3 path, whose host gives no transport (which counts as playing)
    auto plugin = vsthost::Plugin::load(vst2Path, error, config);
    if (!plugin) return state.SkipWithError(error.c_str());
    plugin->setSampleRate(44100);
    plugin->setBlockSize(kBlock);
    plugin->setProgram(1);
    plugin->resume();
    auto in = signal<Sample>(), out = in;
    const Sample* ins[2] = {in[0].data(), in[1].data()};
    Sample* outs[2] = {out[0].data(), out[1].data()};
    const bool change = state.range(0) != 0;
    float value = 0.25f;
    for (auto _ : state) {
        if (change) {
            plugin->setParameter(3, value); // a host sets parameters between blocks
            value = 0.75f - value + 0.25f;
        }
        if constexpr (sizeof(Sample) == sizeof(float))
            plugin->processFloat(ins, outs, kBlock);
        else
            plugin->processDouble(ins, outs, kBlock);
        benchmark::DoNotOptimize(out[0].data());
        benchmark::ClobberMemory();
    }
    perSample(state);
}

template <typename Sample>
void vst3(benchmark::State& state) {
    std::string error;
    auto module = vst3host::Module::load(vst3Path, error);
    if (!module) return state.SkipWithError(error.c_str());
    const int32_t stereo = module->findProcessor("TZM De-Esser");
    // Program 1 chosen in one instance and loaded as its state into the measured one before it
    // starts, as the VST 2.4 plug-in gets its program before resume.
    std::vector<uint8_t> saved;
    {
        auto chooser = vst3host::Instance::create(*module, stereo, error);
        if (!chooser || !chooser->start(44100, kBlock, vst3::kSample32))
            return state.SkipWithError("no instance");
        vst3host::ParameterChanges choose;
        choose.add(chooser->paramId("Program"), 0, 1 / 9.0);
        chooser->process<float>(nullptr, nullptr, 0, &choose);
        chooser->saveState(saved);
    }
    auto instance = vst3host::Instance::create(*module, stereo, error);
    if (!instance || !instance->loadState(saved)) return state.SkipWithError("the state did not load");
    const vst3::ParamID reduction = instance->paramId("S-Reduction");
    if (!instance->start(44100, kBlock, sizeof(Sample) == sizeof(float) ? vst3::kSample32 : vst3::kSample64))
        return state.SkipWithError("the plug-in did not start");
    auto in = signal<Sample>(), out = in;
    Sample* ins[2] = {in[0].data(), in[1].data()};
    Sample* outs[2] = {out[0].data(), out[1].data()};
    const bool change = state.range(0) != 0;
    vst3host::ParameterChanges changes[2];
    changes[0].add(reduction, kBlock / 2, 0.25); // in the middle of the block: it is split there
    changes[1].add(reduction, kBlock / 2, 0.75);
    int k = 0;
    for (auto _ : state) {
        instance->template process<Sample>(ins, outs, kBlock, change ? &changes[k ^= 1] : nullptr);
        benchmark::DoNotOptimize(out[0].data());
        benchmark::ClobberMemory();
    }
    perSample(state);
}

BENCHMARK_TEMPLATE(vst2, float)->ArgName("change")->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(vst3, float)->ArgName("change")->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(vst2, double)->ArgName("change")->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(vst3, double)->ArgName("change")->Arg(0)->Arg(1);

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--vst2") == 0 && i + 1 < argc)
            vst2Path = argv[++i];
        else if (std::strcmp(argv[i], "--vst3") == 0 && i + 1 < argc)
            vst3Path = argv[++i];
        else
            rest.push_back(argv[i]);
    }
    if (vst2Path.empty() || vst3Path.empty()) {
        std::fprintf(stderr,
                     "usage: tzm_format_bench --vst2 TZMDeEsser.so --vst3 TZMDeEsser.vst3 [options]\n");
        return 2;
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
