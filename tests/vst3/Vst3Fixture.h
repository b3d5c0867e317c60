// Loads the built bundle TZMDeEsser.vst3 through our VST 3 test host, as a host does. The bundle's
// path comes from the environment (TZM_VST3_PLUGIN, set by ctest) or from the build that made the test.
#pragma once

#include "Vst3Host.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

inline std::string vst3BundlePath() {
    if (const char* path = std::getenv("TZM_VST3_PLUGIN"); path && *path) return path;
    return TZM_VST3_DEFAULT_PATH;
}

inline std::unique_ptr<vst3host::Module> loadVst3Module() {
    std::string error;
    auto module = vst3host::Module::load(vst3BundlePath(), error);
    EXPECT_TRUE(module) << error;
    return module;
}

inline constexpr const char* kStereoName = "TZM De-Esser";
inline constexpr const char* kMonoName = "TZM De-Esser (Mono)";

inline std::unique_ptr<vst3host::Instance> makeVst3Instance(vst3host::Module& module,
                                                            const char* name = kStereoName) {
    std::string error;
    auto instance = vst3host::Instance::create(module, module.findProcessor(name), error);
    EXPECT_TRUE(instance) << error;
    return instance;
}

// Parameter ids as hosts see them.
constexpr vst3::ParamID kIdSetting = 0x50726573;   // 'Pres'
constexpr vst3::ParamID kIdMode = 0x4D695369;      // 'MiSi'
constexpr vst3::ParamID kIdActive = 0x41637431;    // 'Act1'
constexpr vst3::ParamID kIdReduction = 0x52656431; // 'Red1'
constexpr vst3::ParamID kIdAuto = 0x41757431;      // 'Aut1'
constexpr vst3::ParamID kIdFilter = 0x466C7472;    // 'Fltr'
constexpr vst3::ParamID kIdBypass = 0x42797073;    // 'Byps'
constexpr vst3::ParamID kIdProgram = 0x5072676D;   // 'Prgm'

// A deterministic test signal with sibilant energy: noise bursts over a tone.
template <typename Sample>
std::vector<Sample> testSignal(int32_t frames, uint32_t seed) {
    std::vector<Sample> v(static_cast<size_t>(frames));
    uint32_t x = seed * 2654435761u + 1;
    for (int32_t i = 0; i < frames; ++i) {
        x = x * 1664525u + 1013904223u;
        const double noise = (static_cast<double>(x >> 8) / 16777216.0 - 0.5) * ((i / 2000) % 2 ? 0.8 : 0.05);
        v[static_cast<size_t>(i)] = static_cast<Sample>(0.3 * std::sin(i * 0.031) + noise);
    }
    return v;
}

// Runs frames of a signal through an instance, in one block; answers the outputs.
template <typename Sample>
std::vector<std::vector<Sample>> renderThrough(vst3host::Instance& instance, int32_t frames,
                                               vst3::IParameterChanges* changes = nullptr,
                                               uint32_t seed = 1) {
    std::vector<std::vector<Sample>> in, out;
    std::vector<Sample*> ins, outs;
    for (int32_t c = 0; c < instance.channels; ++c) {
        in.push_back(testSignal<Sample>(frames, seed + static_cast<uint32_t>(c)));
        out.emplace_back(static_cast<size_t>(frames), Sample(7));
    }
    for (int32_t c = 0; c < instance.channels; ++c) {
        ins.push_back(in[static_cast<size_t>(c)].data());
        outs.push_back(out[static_cast<size_t>(c)].data());
    }
    EXPECT_EQ(instance.process<Sample>(ins.data(), outs.data(), frames, changes), vst3::kResultOk);
    return out;
}

template <typename Sample>
bool sameBits(const std::vector<Sample>& a, const std::vector<Sample>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Sample)) == 0;
}
