// The plug-in renders as the effect itself: through lilv with no host features (as lv2apply runs
// it) and with them, stereo and mono, at the block sizes hosts use (one frame as lv2apply, odd
// sizes, more than the effect's block size), with port changes and the bypass port between blocks,
// and with the meter and indicator outputs following the effect's.
#include "Lv2Reference.h"
#include "Lv2TestHost.h"

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 48000.0;
constexpr int kFrames = 24000;

struct RenderCase {
    const char* name;
    std::vector<PortSetting> settings; // "setting" first when present: it switches the others
};

const RenderCase kCases[] = {
    {"defaults", {}},
    {"reduction 10.7, female", {{"s_reduction", 10.7f}, {"filter", 1.0f}}},
    {"mid/side, 16.7, fixed threshold", {{"mode", 3.0f}, {"s_reduction", 16.7f}, {"auto_threshold", 0.0f}}},
    {"side only, 20", {{"mode", 2.0f}, {"s_reduction", 20.0f}}},
    {"inactive", {{"active", 0.0f}, {"s_reduction", 15.0f}}},
    {"setting B", {{"setting", 1.0f}, {"s_reduction", 12.0f}, {"filter", 1.0f}}},
};

const std::vector<uint32_t> kBlockPatterns[] = {{512}, {1}, {37, 1000, 5000, 3}};

bool sameBits(const std::vector<float>& a, const std::vector<float>& b, size_t& firstDifference) {
    for (size_t n = 0; n < a.size() && n < b.size(); ++n)
        if (floatBits(a[n]) != floatBits(b[n])) {
            firstDifference = n;
            return false;
        }
    firstDifference = a.size();
    return a.size() == b.size();
}

// Runs the whole signal through the instance in the pattern's blocks (cycled); before block k the
// callback may change ports.
template <typename BeforeBlock>
Channels renderPlugin(Lv2Instance& instance, const Channels& in, const std::vector<uint32_t>& pattern,
                      BeforeBlock&& beforeBlock) {
    Channels out(in.size(), std::vector<float>(in[0].size()));
    const auto frames = static_cast<uint32_t>(in[0].size());
    uint32_t offset = 0;
    for (size_t block = 0; offset < frames; ++block) {
        const uint32_t n = std::min(pattern[block % pattern.size()], frames - offset);
        beforeBlock(block);
        for (uint32_t c = 0; c < instance.audioInputs(); ++c)
            std::memcpy(instance.input(c), in[c].data() + offset, n * sizeof(float));
        instance.run(n);
        for (uint32_t c = 0; c < instance.audioOutputs(); ++c)
            std::memcpy(out[c].data() + offset, instance.output(c), n * sizeof(float));
        offset += n;
    }
    return out;
}

Channels renderReference(int channels, Channels in, const std::vector<PortSetting>& settings, int block) {
    ReferenceEffect reference(channels, kRate);
    for (const PortSetting& s : settings)
        reference.set(s);
    reference.start();
    Channels out(in.size(), std::vector<float>(in[0].size()));
    const int frames = static_cast<int>(in[0].size());
    for (int offset = 0; offset < frames; offset += block)
        reference.process(in, out, offset, std::min(block, frames - offset));
    return out;
}

TEST(Lv2Process, RendersAsTheEffectItselfBitForBit) {
    Lv2World world;
    for (const auto& [uri, channels] :
         {std::pair{"urn:tzm:deesser:stereo", 2}, std::pair{"urn:tzm:deesser:mono", 1}}) {
        const Channels in = sibilantSignal(channels, kFrames, kRate);
        for (const RenderCase& c : kCases) {
            if (channels == 1 && c.settings.size() > 0 && std::strcmp(c.settings[0].symbol, "mode") == 0)
                continue;
            const Channels expected = renderReference(channels, in, c.settings, 512);
            for (const auto& pattern : kBlockPatterns) {
                for (bool features : {false, true}) {
                    SCOPED_TRACE(std::string(uri) + ", " + c.name + ", blocks of " +
                                 std::to_string(pattern[0]) + (features ? ", urid:map" : ", no features"));
                    Lv2Instance instance(world, uri, kRate, features, 8192);
                    ASSERT_TRUE(instance.ok());
                    for (const PortSetting& s : c.settings)
                        instance.set(s.symbol, s.value);
                    instance.activate();
                    const Channels out = renderPlugin(instance, in, pattern, [](size_t) {});
                    for (int ch = 0; ch < channels; ++ch) {
                        size_t at = 0;
                        EXPECT_TRUE(
                            sameBits(out[static_cast<size_t>(ch)], expected[static_cast<size_t>(ch)], at))
                            << "channel " << ch << " differs from frame " << at;
                    }
                    instance.deactivate();
                }
            }
        }
    }
}

// Port changes between blocks reach the effect at that block, with the effect's own glide; the
// bypass port crossfades as the effect's bypass does and then passes the input through.
TEST(Lv2Process, PortChangesAndBypassBetweenBlocksAsTheEffect) {
    Lv2World world;
    constexpr int kBlock = 480;
    constexpr int kLength = 48000;
    const Channels in = sibilantSignal(2, kLength, kRate);
    Lv2Instance instance(world, "urn:tzm:deesser:stereo", kRate, true);
    ASSERT_TRUE(instance.ok());
    instance.set("s_reduction", 5.0f);
    instance.set("auto_threshold", 0.0f);
    instance.activate();
    const Channels out = renderPlugin(instance, in, {kBlock}, [&](size_t block) {
        if (block == 10) instance.set("s_reduction", 20.0f);
        if (block == 12) instance.set("mode", 1.0f);
        if (block == 20) instance.set("enabled", 0.0f);
        if (block == 40) instance.set("enabled", 1.0f);
    });

    ReferenceEffect reference(2, kRate);
    reference.set({"s_reduction", 5.0f});
    reference.set({"auto_threshold", 0.0f});
    reference.start();
    Channels expected(2, std::vector<float>(kLength));
    Channels input = in;
    for (int block = 0; block * kBlock < kLength; ++block) {
        if (block == 10) reference.set({"s_reduction", 20.0f});
        if (block == 12) reference.set({"mode", 1.0f});
        if (block == 20) reference.get().setBypass(true);
        if (block == 40) reference.get().setBypass(false);
        reference.process(input, expected, block * kBlock, kBlock);
    }
    for (size_t ch = 0; ch < 2; ++ch) {
        size_t at = 0;
        EXPECT_TRUE(sameBits(out[ch], expected[ch], at)) << "channel " << ch << " differs from frame " << at;
        // Bypassed (late in the crossfade, before the return at block 40): the input, all but.
        for (size_t n = 38 * kBlock; n < 40 * kBlock; ++n)
            ASSERT_NEAR(out[ch][n], in[ch][n], 1e-4f) << "bypassed output differs at frame " << n;
        // Processed before and again afterwards: the reduction shows.
        for (const auto& [from, to] : {std::pair{5, 20}, std::pair{60, 100}}) {
            double difference = 0.0;
            for (size_t n = static_cast<size_t>(from * kBlock); n < static_cast<size_t>(to * kBlock); ++n)
                difference += std::fabs(out[ch][n] - in[ch][n]);
            EXPECT_GT(difference, 1.0) << "blocks " << from << " to " << to;
        }
    }
}

// The host cannot be made to show setting B's values in the input ports after a switch through the
// "Setting" port (no panel writes them there): the outputs beside the inputs show the values in
// force, which are what plays. Checked after every step of a session against the effect itself.
TEST(Lv2Process, PlayingOutputsShowTheValuesInForce) {
    Lv2World world;
    constexpr int kBlock = 512;
    const Channels in = sibilantSignal(2, kBlock * 16, kRate);
    Lv2Instance instance(world, "urn:tzm:deesser:stereo", kRate, true);
    ASSERT_TRUE(instance.ok());
    instance.activate();
    ReferenceEffect reference(2, kRate);
    reference.start();
    // Each step's port changes, made on the instance and the reference alike before a block.
    const std::vector<std::vector<PortSetting>> steps = {
        {},
        {{"s_reduction", 9.9f}, {"filter", 1.0f}, {"mode", 3.0f}},
        {{"setting", 1.0f}}, // the inputs still show A's values: B (the defaults) plays
        {{"s_reduction", 4.0f}},
        {{"setting", 0.0f}}, // back to A: 9.9, Female, Mid/Side
    };
    Channels input = in, expected(2, std::vector<float>(in[0].size()));
    int offset = 0;
    for (size_t step = 0; step < steps.size(); ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        for (const PortSetting& s : steps[step]) {
            instance.set(s.symbol, s.value);
            reference.set(s);
        }
        for (int block = 0; block < 3; ++block, offset += kBlock) {
            for (uint32_t c = 0; c < 2; ++c)
                std::memcpy(instance.input(c), in[c].data() + offset, kBlock * sizeof(float));
            instance.run(kBlock);
            reference.process(input, expected, offset, kBlock);
            for (uint32_t c = 0; c < 2; ++c)
                ASSERT_EQ(
                    std::memcmp(instance.output(c), expected[c].data() + offset, kBlock * sizeof(float)), 0)
                    << "channel " << c << ", block " << block;
        }
        for (const char* symbol : {"setting", "mode", "active", "s_reduction", "auto_threshold", "filter"}) {
            const int32_t index = parameterOfSymbol(reference.get(), symbol);
            ZTUserParameter p;
            ASSERT_TRUE(describeUserParameter(reference.get(), index, p));
            EXPECT_EQ(instance.get(std::string(symbol) + "_playing"),
                      p.toUser(reference.get().getParameterNormalized(index)))
                << symbol;
        }
    }
    // After the switch to B the inputs kept showing A's values; the outputs showed B's.
    EXPECT_EQ(instance.get("s_reduction"), 4.0f);
    EXPECT_EQ(instance.get("s_reduction_playing"), 9.9f);
    EXPECT_EQ(instance.get("filter_playing"), 1.0f);
}

// "SR" shows the effect's meter in dB of reduction, "overload" its indicator.
TEST(Lv2Process, MeterAndIndicatorOutputsFollowTheEffect) {
    Lv2World world;
    constexpr int kBlock = 512;
    for (const float level : {0.5f, 3.0f}) {
        SCOPED_TRACE(level);
        const Channels in = sibilantSignal(2, kFrames, kRate, level);
        Lv2Instance instance(world, "urn:tzm:deesser:stereo", kRate, false);
        ASSERT_TRUE(instance.ok());
        instance.set("s_reduction", 18.0f);
        instance.activate();
        ReferenceEffect reference(2, kRate);
        reference.set({"s_reduction", 18.0f});
        reference.start();
        Channels input = in, expected(2, std::vector<float>(kFrames));
        float largest = 0.0f;
        int lit = 0;
        renderPlugin(instance, in, {kBlock}, [&](size_t block) {
            if (block > 0) {
                const float gain = reference.get().getMeterValue(0);
                const float decibels = -20.0f * std::log10(gain);
                EXPECT_NEAR(instance.get("sr"), decibels < 0.0f ? 0.0f : decibels, 1e-4f)
                    << "block " << block;
                EXPECT_EQ(instance.get("overload"), static_cast<float>(reference.get().getIndicatorState(0)));
                largest = std::max(largest, instance.get("sr"));
                lit += instance.get("overload") == 2.0f;
            }
            if (static_cast<int>(block) * kBlock < kFrames)
                reference.process(input, expected, static_cast<int>(block) * kBlock,
                                  std::min(kBlock, kFrames - static_cast<int>(block) * kBlock));
        });
        EXPECT_GT(largest, 1.0f) << "the meter shows reduction";
        EXPECT_LE(largest, 20.0f);
        EXPECT_EQ(lit > 0, level > 1.0f) << "the indicator lights on an overload only";
    }
}

} // namespace

// A run longer than the maxBlockLength the host announced through options:options (a host that
// breaks its word) is processed in pieces of that length: the effect's own run over the same
// pieces, never the stale contents of the host's output buffers.
TEST(Lv2Process, RunLongerThanTheAnnouncedMaximumIsProcessedInPiecesOfIt) {
    struct Case {
        int32_t announced;
        uint32_t frames;
    };
    const Case cases[] = {{1, 600}, {32, 1000}, {256, 257}, {512, 8192}, {4096, 9000}, {6000, 16000}};
    Lv2World world;
    const LV2_URID maxLength = world.urid(LV2_BUF_SIZE__maxBlockLength);
    const LV2_URID intType = world.urid(LV2_ATOM__Int);
    constexpr float kStale = 1234.5f;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames, maxBlockLength " + std::to_string(c.announced));
        int32_t announced = c.announced;
        const LV2_Options_Option options[] = {
            {LV2_OPTIONS_INSTANCE, 0, maxLength, sizeof announced, intType, &announced},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
        };
        const LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
        const LV2_Feature* features[] = {world.features()[0], world.features()[1], &optionsFeature, nullptr};
        Lv2Instance instance(world, "urn:tzm:deesser:stereo", kRate, features, c.frames);
        ASSERT_TRUE(instance.ok());
        instance.activate();
        const Channels in = sibilantSignal(2, static_cast<int>(c.frames), kRate);
        for (uint32_t ch = 0; ch < 2; ++ch) {
            std::memcpy(instance.input(ch), in[ch].data(), c.frames * sizeof(float));
            std::fill(instance.output(ch), instance.output(ch) + c.frames, kStale);
        }
        instance.run(c.frames);

        ReferenceEffect reference(2, kRate, c.announced);
        reference.start();
        Channels expected = in;
        Channels source = in;
        for (uint32_t at = 0; at < c.frames; at += static_cast<uint32_t>(c.announced)) {
            const auto piece = static_cast<int>(std::min(static_cast<uint32_t>(c.announced), c.frames - at));
            reference.process(source, expected, static_cast<int>(at), piece);
        }
        for (uint32_t ch = 0; ch < 2; ++ch) {
            const std::vector<float> out(instance.output(ch), instance.output(ch) + c.frames);
            size_t at = 0;
            EXPECT_TRUE(sameBits(out, expected[ch], at)) << "channel " << ch << " differs from frame " << at;
            EXPECT_EQ(std::count(out.begin(), out.end(), kStale), 0) << "channel " << ch;
        }
        instance.deactivate();
    }
}
