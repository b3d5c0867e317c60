// Loads the built TZMDeEsser.clap through our CLAP test host, as a host does (path from TZM_CLAP_PLUGIN,
// set by ctest, or the build that made the test), and runs the de-esser linked into the test the way
// tzm-deess --direct does, as the reference the plug-in's samples are compared with.
#pragma once

#include "ClapHost.h"
#include "DeEsser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

constexpr const char* kStereo = "tzm.deesser.stereo";
constexpr const char* kMono = "tzm.deesser.mono";
constexpr clap_id kReductionId = 0x52656431; // 'Red1'
constexpr clap_id kActiveId = 0x41637431;    // 'Act1'
constexpr clap_id kAutoId = 0x41757431;      // 'Aut1'
constexpr clap_id kFilterId = 0x466C7472;    // 'Fltr'
constexpr clap_id kModeId = 0x4D695369;      // 'MiSi'
constexpr clap_id kSettingId = 0x50726573;   // 'Pres'
constexpr clap_id kBypassId = 0x42797073;    // 'Byps'

inline std::string clapPath() {
    if (const char* path = std::getenv("TZM_CLAP_PLUGIN"); path && *path) return path;
    return TZM_CLAP_DEFAULT_PATH;
}

inline std::unique_ptr<claphost::Module> loadModule() {
    std::string error;
    auto module = claphost::Module::load(clapPath(), error);
    EXPECT_TRUE(module) << error;
    return module;
}

inline std::unique_ptr<claphost::Instance> makeInstance(const claphost::Module& module, claphost::Host& host,
                                                        const char* id = kStereo) {
    std::string error;
    auto instance = claphost::Instance::create(module, host, id, error);
    EXPECT_TRUE(instance) << error;
    return instance;
}

// The preset record of factory preset number (1 to 9), as the effect stores it.
inline std::vector<uint8_t> presetRecord(int number) {
    const uint8_t* records = DeEsser::factoryPresetRecords();
    const uint8_t* begin = records + (number - 1) * DeEsser::kStateRecordSize;
    return std::vector<uint8_t>(begin, begin + DeEsser::kStateRecordSize);
}

// What the effect's own reader makes of stream, read by reader on top of the state base: the record
// the effect then writes, or nothing when the reader refuses the stream.
inline std::optional<std::vector<uint8_t>> readerResult(ZTEffect& reader, const std::vector<uint8_t>& base,
                                                        const std::vector<uint8_t>& stream) {
    reader.readState(base.data(), static_cast<int32_t>(base.size()), false);
    if (reader.readState(stream.data(), static_cast<int32_t>(stream.size()), false) <= 0) return std::nullopt;
    std::vector<uint8_t> record(static_cast<size_t>(reader.writeState(nullptr, 0)));
    reader.writeState(record.data(), static_cast<int32_t>(record.size()));
    return record;
}

// A test signal: speech-like bursts with a sibilant band, different in each channel.
template <typename Sample>
std::vector<std::vector<Sample>> testSignal(int channels, int frames, double rate = 48000.0) {
    std::vector<std::vector<Sample>> out(static_cast<size_t>(channels),
                                         std::vector<Sample>(static_cast<size_t>(frames)));
    uint32_t noise = 12345;
    for (int n = 0; n < frames; ++n) {
        noise = noise * 1664525u + 1013904223u;
        const double hiss = (static_cast<double>(noise >> 8) / 8388608.0 - 1.0);
        const double envelope = 0.5 + 0.5 * std::sin(2.0 * 3.14159265358979 * 3.0 * n / rate);
        for (int c = 0; c < channels; ++c) {
            const double tone = std::sin(2.0 * 3.14159265358979 * (220.0 + 110.0 * c) * n / rate);
            out[static_cast<size_t>(c)][static_cast<size_t>(n)] =
                static_cast<Sample>(0.4 * tone + 0.3 * envelope * hiss * (c ? 0.7 : 1.0));
        }
    }
    return out;
}

template <typename Sample>
std::vector<Sample*> pointers(std::vector<std::vector<Sample>>& channels, size_t offset = 0) {
    std::vector<Sample*> list;
    for (auto& c : channels)
        list.push_back(c.data() + offset);
    return list;
}

// The effect linked into the test, driven as tzm-deess --direct drives it.
class DirectEffect {
public:
    DirectEffect(int channels, float rate, int block, const std::vector<uint8_t>* record = nullptr)
        : effect(createDeEsser(2, 0)) {
        effect->setSampleRateAndBlockSize(rate, block);
        effect->setChannelConfig(channels, channels);
        if (record) effect->readState(record->data(), static_cast<int32_t>(record->size()), false);
        effect->prepareToProcess();
        effect->transportStarted();
    }
    ~DirectEffect() { delete effect; }
    template <typename Sample>
    void process(Sample* const* in, Sample* const* out, int frames) {
        if constexpr (sizeof(Sample) == sizeof(float))
            effect->processFloat(in, out, frames);
        else
            effect->processDouble(in, out, frames);
        effect->blockProcessed();
    }
    ZTEffect* effect;
};

template <typename Sample>
bool bitsEqual(const std::vector<std::vector<Sample>>& a, const std::vector<std::vector<Sample>>& b) {
    if (a.size() != b.size()) return false;
    for (size_t c = 0; c < a.size(); ++c)
        if (a[c].size() != b[c].size() ||
            std::memcmp(a[c].data(), b[c].data(), a[c].size() * sizeof(Sample)) != 0)
            return false;
    return true;
}
