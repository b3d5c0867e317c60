// A second effect (tests/gain: a gain with a swap of the channels on two channels only) built as a
// CLAP module from the same adapter as the de-esser, through its clap_entry in our CLAP test host:
// the factory, the parameters its channel counts have, the lifecycle, sample-accurate values in both
// precisions (in blocks beyond the activation's maximum too), and the state carried to a new
// instance.
#include "ClapHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using claphost::Host;
using claphost::InputEvents;
using claphost::Instance;

constexpr clap_id kGainId = 0x4761696E; // 'Gain'
constexpr clap_id kSwapId = 0x53776170; // 'Swap'
constexpr clap_id kBypassId = 0x42797073;

std::unique_ptr<claphost::Module> loadGain() {
    std::string error;
    auto module = claphost::Module::load(TZM_GAIN_CLAP, error);
    EXPECT_TRUE(module) << error;
    return module;
}

std::unique_ptr<Instance> makeGain(const claphost::Module& module, Host& host, const char* id) {
    std::string error;
    auto instance = Instance::create(module, host, id, error);
    EXPECT_TRUE(instance) << error;
    return instance;
}

template <typename Sample>
std::vector<std::vector<Sample>> ramp(uint32_t channels, uint32_t frames) {
    std::vector<std::vector<Sample>> out(channels, std::vector<Sample>(frames));
    for (uint32_t c = 0; c < channels; ++c)
        for (uint32_t n = 0; n < frames; ++n)
            out[c][n] = static_cast<Sample>((static_cast<int>((n * 7 + c * 13) % 64) - 32) / 64.0);
    return out;
}

template <typename Sample>
std::vector<Sample*> pointersOf(std::vector<std::vector<Sample>>& channels) {
    std::vector<Sample*> list;
    for (auto& c : channels)
        list.push_back(c.data());
    return list;
}

struct GainCase {
    const char* id;
    uint32_t channels;
    std::vector<clap_id> parameters; // in the order the host lists them
};

const GainCase kCases[] = {
    {"tzm.test.gain", 2, {kGainId, kSwapId, kBypassId}},
    {"tzm.test.gain.mono", 1, {kGainId, kBypassId}},
};

// One block of frames (the maximum activated is 256) with the gain set to 1 at frame 0 and 1.5 at
// frame 100 and, on two channels, the swap at frame 0: the output before 100 is the input (swapped), after
// it 1.5 times that.
template <typename Sample>
void checkBlock(Instance& plugin, const GainCase& c, uint32_t frames) {
    SCOPED_TRACE(::testing::Message()
                 << c.id << ", " << frames << " frames, " << sizeof(Sample) * 8 << " bit");
    InputEvents events;
    events.paramValue(0, kGainId, 1.0);
    if (c.channels == 2) events.paramValue(0, kSwapId, 1.0);
    events.paramValue(100, kGainId, 1.5);
    auto input = ramp<Sample>(c.channels, frames);
    std::vector<std::vector<Sample>> output(c.channels, std::vector<Sample>(frames, Sample(99)));
    auto in = pointersOf(input);
    auto out = pointersOf(output);
    ASSERT_EQ(plugin.process(frames, in.data(), out.data(), c.channels, &events), CLAP_PROCESS_CONTINUE);
    for (uint32_t ch = 0; ch < c.channels; ++ch) {
        const auto& source = input[c.channels == 2 ? 1 - ch : ch];
        for (uint32_t n = 0; n < frames; ++n)
            ASSERT_EQ(output[ch][n], source[n] * (n < 100 ? Sample(1) : Sample(1.5))) << ch << ", " << n;
    }
}

} // namespace

TEST(ClapGainModule, FactoryListsBothAndRefusesOtherIds) {
    auto module = loadGain();
    ASSERT_TRUE(module);
    const clap_plugin_factory* factory = module->pluginFactory();
    ASSERT_TRUE(factory);
    EXPECT_EQ(factory->get_plugin_count(factory), 2u);
    Host host;
    std::string error;
    EXPECT_FALSE(Instance::create(*module, host, "tzm.deesser.stereo", error));
}

TEST(ClapGainModule, LifecycleParametersProcessingAndStateOfBothChannelCounts) {
    auto module = loadGain();
    ASSERT_TRUE(module);
    for (const GainCase& c : kCases) {
        SCOPED_TRACE(c.id);
        Host host;
        auto plugin = makeGain(*module, host, c.id);
        ASSERT_TRUE(plugin);
        // Only the parameters the channel count has, then the bypass.
        ASSERT_EQ(plugin->paramCount(), c.parameters.size());
        for (uint32_t k = 0; k < plugin->paramCount(); ++k) {
            clap_param_info info{};
            ASSERT_TRUE(plugin->paramInfo(k, info));
            EXPECT_EQ(info.id, c.parameters[k]) << k;
        }
        EXPECT_EQ(plugin->value(kGainId), 1.0);
        std::string text;
        EXPECT_TRUE(plugin->text(kGainId, 1.25, text));
        EXPECT_EQ(text, "1.25");

        for (int round = 0; round < 2; ++round) { // a second activation after a deactivate
            ASSERT_TRUE(plugin->activate(48000, 1, 256));
            ASSERT_TRUE(plugin->startProcessing());
            checkBlock<float>(*plugin, c, 256);
            checkBlock<double>(*plugin, c, 700); // beyond the maximum: in pieces of 256
            plugin->stopProcessing();
            plugin->deactivate();
        }
        EXPECT_EQ(plugin->value(kGainId), 1.5);

        std::vector<uint8_t> saved;
        ASSERT_TRUE(plugin->save(saved));
        auto second = makeGain(*module, host, c.id);
        ASSERT_TRUE(second);
        ASSERT_TRUE(second->load(saved, 7));
        EXPECT_EQ(second->value(kGainId), 1.5);
        if (c.channels == 2) {
            EXPECT_EQ(second->value(kSwapId), 1.0);
        }
        std::vector<uint8_t> again;
        ASSERT_TRUE(second->save(again));
        EXPECT_EQ(again, saved);
        // A cut record: the effect's reader takes its current setting only; three bytes it refuses.
        EXPECT_TRUE(second->load(std::vector<uint8_t>(saved.begin(), saved.end() - 1)));
        EXPECT_EQ(second->value(kGainId), 1.5);
        EXPECT_FALSE(second->load(std::vector<uint8_t>(saved.begin(), saved.begin() + 3)));
        EXPECT_EQ(second->value(kGainId), 1.5);
        EXPECT_TRUE(host.violations().empty());
    }
}
