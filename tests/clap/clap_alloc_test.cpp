// The audio thread allocates nothing: operator new and malloc of this test binary (and so of the
// plug-in it loads) count their calls (AllocationCounter), and process calls of every kind must leave the
// count where it was: parameter events in the middle of blocks, a switch of "Setting", the host's bypass,
// state and preset loads that reach the audio thread, flush on the audio thread, 32 and 64 bit.
#include "AllocationCounter.h"
#include "ClapFixture.h"

namespace {

// A host that keeps no records of its own (they allocate).
claphost::HostOptions quietHost() {
    claphost::HostOptions options;
    options.record = false;
    return options;
}

// An instance activated for blocks of at most maxFrames and processing.
std::unique_ptr<claphost::Instance> processingInstance(const claphost::Module& module, claphost::Host& host,
                                                       uint32_t maxFrames) {
    auto plugin = makeInstance(module, host);
    if (!plugin || !plugin->activate(48000, 1, maxFrames) || !plugin->startProcessing()) return nullptr;
    return plugin;
}

TEST(ClapAllocations, ProcessAndFlushAllocateNothing) {
    auto module = loadModule();
    ASSERT_TRUE(module);
    claphost::Host host(quietHost());
    auto plugin = processingInstance(*module, host, 512);
    ASSERT_TRUE(plugin);
    auto f = testSignal<float>(2, 512);
    auto d = testSignal<double>(2, 512);
    auto fp = pointers(f);
    auto dp = pointers(d);
    std::vector<claphost::InputEvents> blocks(64);
    for (size_t b = 0; b < blocks.size(); ++b) {
        blocks[b].paramValue(static_cast<uint32_t>(b * 7 % 512), kReductionId, static_cast<double>(b % 21));
        blocks[b].paramValue(static_cast<uint32_t>(b * 13 % 512 + 1 > 511 ? 511 : b * 13 % 512 + 1),
                             kFilterId, static_cast<double>(b % 2));
        if (b % 5 == 0) blocks[b].paramValue(200, kSettingId, static_cast<double>(b / 5 % 2));
        if (b % 9 == 0) blocks[b].paramValue(300, kBypassId, static_cast<double>(b / 9 % 2));
        if (b % 4 == 0) blocks[b].paramValue(400, kModeId, static_cast<double>(b / 4 % 4));
    }
    claphost::OutputEvents out;
    out.events.reserve(1024);
    long during = 0;
    for (size_t b = 0; b < blocks.size(); ++b) {
        // Main-thread loads between blocks: they reach the audio thread in the next process call.
        if (b % 8 == 3) {
            ASSERT_TRUE(plugin->loadPreset(std::to_string(b % 9 + 1)));
        }
        if (b % 8 == 6) {
            ASSERT_TRUE(plugin->load(presetRecord(static_cast<int>(b % 9) + 1)));
        }
        const long before = tzmtest::allocationsSoFar();
        if (b % 2)
            plugin->process(512, fp.data(), fp.data(), 2, &blocks[b], &out);
        else
            plugin->process(512, dp.data(), dp.data(), 2, &blocks[b], &out);
        if (b % 10 == 7) {
            claphost::Host::AudioThread audio;
            const auto* params = plugin->extension<clap_plugin_params>(CLAP_EXT_PARAMS);
            params->flush(plugin->plugin(), blocks[b].list(), out.list());
        }
        during += tzmtest::allocationsSoFar() - before;
    }
    EXPECT_EQ(during, 0);
}

// Blocks longer than the activation's maximum run in pieces of it, with no allocation either.
TEST(ClapAllocations, BlocksBeyondTheActivationsMaximumAllocateNothing) {
    auto module = loadModule();
    ASSERT_TRUE(module);
    claphost::Host host(quietHost());
    auto plugin = processingInstance(*module, host, 256);
    ASSERT_TRUE(plugin);
    auto f = testSignal<float>(2, 5000);
    auto d = testSignal<double>(2, 5000);
    auto fp = pointers(f);
    auto dp = pointers(d);
    auto fNull = fp;
    fNull[1] = nullptr; // a missing channel: its pieces come from the scratch
    claphost::InputEvents events;
    events.paramValue(1000, kReductionId, 12.0);
    claphost::OutputEvents out;
    out.events.reserve(64);
    const long before = tzmtest::allocationsSoFar();
    for (int round = 0; round < 4; ++round) {
        plugin->process(5000, fp.data(), fp.data(), 2, &events, &out);
        plugin->process(5000, dp.data(), dp.data(), 2, &events, &out);
        plugin->process(4999, fNull.data(), fp.data(), 2, nullptr, &out);
    }
    EXPECT_EQ(tzmtest::allocationsSoFar() - before, 0);
}

} // namespace
