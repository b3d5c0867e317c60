// Hosts that bend the rules, through the built module: a notification port with less room than the
// plug-in asks for, sample rates no effect can run at, port buffers freed or rewritten between runs
// while the host saves. Nothing is written or read outside what the host handed over (the ASan
// build runs the same tests), and what the plug-in cannot do it refuses at once.
#include "Lv2TestHost.h"

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kStereo = "urn:tzm:deesser:stereo";
const char* const kControls[] = {"setting", "mode", "active", "s_reduction", "auto_threshold", "filter"};

std::vector<uint8_t> saved(Lv2Instance& instance) {
    std::vector<uint8_t> bytes;
    LV2_URID type = 0;
    EXPECT_EQ(instance.save(bytes, type), LV2_STATE_SUCCESS);
    return bytes;
}

LV2_Atom notifyHeader(const Lv2Instance& instance) {
    LV2_Atom header{};
    std::memcpy(&header, instance.notifyBuffer(), sizeof header);
    return header;
}

// The sequence body header alone is 8 bytes, a notice (an event with the generation count and the
// 96-byte record) needs 128: with less room the plug-in says nothing rather than write past it.
TEST(Lv2Hostile, NotifyPortWritesOnlyIntoTheRoomItWasGiven) {
    struct Case {
        uint32_t capacity;
        uint32_t expectedSize; // the sequence's size after a run that is due to send a notice
    };
    const Case cases[] = {{0, 0}, {4, 0}, {7, 0}, {8, 8}, {127, 8}, {128, 128}, {4096, 128}};
    Lv2World world;
    const LV2_URID sequenceType = world.urid(LV2_ATOM__Sequence);
    for (const Case& c : cases) {
        // Exactly the room (the address sanitizer sees any byte past it), then with guard bytes
        // behind it (seen in every build).
        for (const uint32_t guard : {0u, 32u}) {
            SCOPED_TRACE("capacity " + std::to_string(c.capacity) + ", guard " + std::to_string(guard));
            Lv2Instance instance(world, kStereo, 48000.0, true);
            ASSERT_TRUE(instance.ok());
            instance.connectNotify(c.capacity, guard);
            instance.activate();
            for (int block = 0; block < 4; ++block) {
                instance.set("s_reduction", 5.0f + static_cast<float>(block)); // a new state: a notice is due
                instance.run(256);
                const LV2_Atom header = notifyHeader(instance);
                EXPECT_EQ(header.size, c.expectedSize);
                if (c.expectedSize > 0) {
                    EXPECT_EQ(header.type, sequenceType);
                }
                EXPECT_TRUE(instance.notifyGuardIntact());
            }
        }
    }
}

// Rates are refused at instantiation unless a float carries them as a normal number (the effect
// runs at any such rate); those that are taken run, notices included, with finite output.
TEST(Lv2Hostile, SampleRatesTheEffectCannotRunAtAreRefused) {
    struct Case {
        double rate;
        bool accepted;
    };
    const Case cases[] = {
        {1e-300, false},
        {1e300, false},
        {0.0, false},
        {-48000.0, false},
        {std::numeric_limits<double>::quiet_NaN(), false},
        {std::numeric_limits<double>::infinity(), false},
        {static_cast<double>(FLT_MAX) * 1.0000001, false},
        {static_cast<double>(FLT_MIN) / 2.0, false},
        {static_cast<double>(FLT_MIN), true},
        {1.0, true},
        {44100.0, true},
        {3e38, true},
    };
    Lv2World world;
    for (const Case& c : cases) {
        char rate[32] = {};
        std::snprintf(rate, sizeof rate, "rate %.9g", c.rate);
        SCOPED_TRACE(rate);
        Lv2Instance instance(world, kStereo, c.rate, true);
        ASSERT_EQ(instance.ok(), c.accepted);
        if (!c.accepted) continue;
        instance.connectNotify(true);
        instance.activate();
        instance.set("s_reduction", 12.0f);
        for (uint32_t n = 0; n < 512; ++n)
            instance.input(0)[n] = instance.input(1)[n] = 0.5f * std::sin(0.7f * static_cast<float>(n));
        instance.run(512);
        EXPECT_GT(notifyHeader(instance).size, 8u) << "the first run after activate sends a notice";
        for (uint32_t n = 0; n < 512; ++n)
            ASSERT_TRUE(std::isfinite(instance.output(0)[n]) && std::isfinite(instance.output(1)[n]));
    }
}

// A host may rewrite or free the control ports' buffers between runs (they are the audio side's):
// a save then holds the state of the last run and never looks into them.
TEST(Lv2Hostile, SaveReadsNoPortBufferOutsideRun) {
    Lv2World world;
    Lv2Instance instance(world, kStereo, 48000.0, true);
    ASSERT_TRUE(instance.ok());
    constexpr size_t kCount = sizeof kControls / sizeof kControls[0];
    std::unique_ptr<float[]> ports(new float[kCount]);
    for (size_t k = 0; k < kCount; ++k) {
        ports[k] = instance.get(kControls[k]);
        instance.connectControl(kControls[k], &ports[k]);
    }
    ports[3] = 13.5f; // s_reduction
    ports[5] = 1.0f;  // filter
    instance.activate();
    instance.run(64);
    const std::vector<uint8_t> afterRun = saved(instance);

    for (size_t k = 0; k < kCount; ++k)
        ports[k] = 2.0f; // the memory reused for something else
    EXPECT_EQ(saved(instance), afterRun);
    ports.reset(); // freed: a read now is a use after free
    EXPECT_EQ(saved(instance), afterRun);

    // Connected again before the next run, as a host must: that run takes them.
    std::vector<float> fresh(kCount);
    for (size_t k = 0; k < kCount; ++k) {
        fresh[k] = k == 3 ? 6.0f : instance.get(kControls[k]);
        instance.connectControl(kControls[k], &fresh[k]);
    }
    instance.run(64);
    EXPECT_NE(saved(instance), afterRun);
}

} // namespace
