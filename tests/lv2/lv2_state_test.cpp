// The state interface: the whole state record (settings A and B, the current setting) is saved,
// deterministically, and restored through lilv as Ardour does (no features, no port setter) even
// while run is going on; stale port values beside a restored record do not undo it; a record the
// effect refuses leaves the state as it was; without urid:map the plug-in runs and says so.
#include "Lv2Reference.h"
#include "Lv2TestHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr double kRate = 44100.0;

std::vector<uint8_t> saved(Lv2Instance& instance) {
    std::vector<uint8_t> bytes;
    LV2_URID type = 0;
    EXPECT_EQ(instance.save(bytes, type), LV2_STATE_SUCCESS);
    return bytes;
}

// The record the effect writes after the same edits, for comparison.
std::vector<uint8_t> recordOf(ZTEffect& effect) {
    std::vector<uint8_t> bytes(static_cast<size_t>(effect.writeState(nullptr, 0)));
    effect.writeState(bytes.data(), static_cast<int32_t>(bytes.size()));
    return bytes;
}

// Setting A with one set of values, setting B with another, B current.
void editBothSettings(Lv2Instance& instance) {
    instance.set("s_reduction", 7.25f);
    instance.set("filter", 1.0f);
    instance.set("active", 0.0f);
    instance.run(64);
    instance.set("setting", 1.0f);
    instance.run(64);
    instance.set("s_reduction", 13.5f);
    instance.set("mode", 2.0f);
    instance.set("auto_threshold", 0.0f);
    instance.run(64);
}

TEST(Lv2State, SavesTheWholeRecordDeterministically) {
    Lv2World world;
    Lv2Instance instance(world, "urn:tzm:deesser:stereo", kRate, true);
    ASSERT_TRUE(instance.ok());
    ASSERT_TRUE(instance.hasStateInterface());
    instance.activate();
    editBothSettings(instance);

    ReferenceEffect reference(2, kRate);
    for (const PortSetting& s : std::vector<PortSetting>{{"s_reduction", 7.25f},
                                                         {"filter", 1.0f},
                                                         {"active", 0.0f},
                                                         {"setting", 1.0f},
                                                         {"s_reduction", 13.5f},
                                                         {"mode", 2.0f},
                                                         {"auto_threshold", 0.0f}})
        reference.set(s);
    const std::vector<uint8_t> first = saved(instance);
    EXPECT_EQ(first, recordOf(reference.get())) << "both settings and the current one";
    instance.run(256);
    EXPECT_EQ(saved(instance), first) << "the same state gives the same bytes";
    LV2_URID type = 0;
    std::vector<uint8_t> bytes;
    instance.save(bytes, type);
    EXPECT_EQ(type, world.urid("urn:tzm:deesser:staterecord"));
}

// A host that sets ports and saves before the next run (Ardour's session tool does): the record is
// the state the last run left (save never looks into the port buffers, which belong to run), and the
// ports stored beside it carry the new values. Restored as a host loads the session, the instance
// has the state the run would have had; and the save after that run holds the ports' values.
TEST(Lv2State, SaveRightAfterSettingPortsRestoresTheirValues) {
    Lv2World world;
    Lv2Instance instance(world, "urn:tzm:deesser:stereo", kRate, true);
    ASSERT_TRUE(instance.ok());
    instance.activate();
    instance.run(64);
    const std::vector<uint8_t> lastRun = saved(instance);
    instance.set("s_reduction", 14.0f);
    instance.set("mode", 3.0f);
    instance.set("setting", 1.0f);
    instance.set("filter", 1.0f);
    EXPECT_EQ(saved(instance), lastRun) << "the ports are not run's values until a run took them";
    LilvState* session = instance.saveWithLilv();
    ASSERT_NE(session, nullptr);
    instance.run(64);
    ReferenceEffect reference(2, kRate);
    for (const PortSetting& s : std::vector<PortSetting>{
             {"setting", 1.0f}, {"s_reduction", 14.0f}, {"filter", 1.0f}, {"mode", 3.0f}})
        reference.set(s);
    EXPECT_EQ(saved(instance), recordOf(reference.get()));

    Lv2Instance reloaded(world, "urn:tzm:deesser:stereo", kRate, true);
    ASSERT_TRUE(reloaded.ok());
    lilv_state_emit_port_values(
        session,
        [](const char* symbol, void* user, const void* value, uint32_t bytes, uint32_t) {
            if (bytes == sizeof(float))
                static_cast<Lv2Instance*>(user)->set(symbol, *static_cast<const float*>(value));
        },
        &reloaded);
    reloaded.restoreWithLilv(session, false);
    reloaded.activate();
    reloaded.run(64);
    EXPECT_EQ(saved(reloaded), recordOf(reference.get()));
    lilv_state_free(session);
}

// Saved with lilv (ports and state, as in a session), restored into a new instance as Ardour loads
// a session: the host sets the stored ports, then lilv restores the state with no features. The new
// instance holds the same record and renders as the first one.
TEST(Lv2State, SessionRoundTripRestoresBothSettings) {
    Lv2World world;
    Lv2Instance first(world, "urn:tzm:deesser:stereo", kRate, true);
    ASSERT_TRUE(first.ok());
    first.activate();
    editBothSettings(first);
    const std::vector<uint8_t> record = saved(first);
    LilvState* state = first.saveWithLilv();
    ASSERT_NE(state, nullptr);

    Lv2Instance second(world, "urn:tzm:deesser:stereo", kRate, true);
    ASSERT_TRUE(second.ok());
    // The ports Ardour stored: they show setting B's values (the last ones written), not A's.
    lilv_state_emit_port_values(
        state,
        [](const char* symbol, void* user, const void* value, uint32_t bytes, uint32_t) {
            if (bytes == sizeof(float))
                static_cast<Lv2Instance*>(user)->set(symbol, *static_cast<const float*>(value));
        },
        &second);
    second.restoreWithLilv(state, false);
    second.activate();
    second.run(64);
    EXPECT_EQ(saved(second), record);

    // Back to A on the second instance: A's values come back although no port ever carried them there.
    second.set("setting", 0.0f);
    second.run(64);
    first.set("setting", 0.0f);
    first.run(64);
    EXPECT_EQ(saved(second), saved(first));
    // A new stream on both (their histories differ): the same samples from the same state.
    const Channels in = sibilantSignal(2, 4096, kRate);
    for (Lv2Instance* i : {&first, &second}) {
        i->deactivate();
        i->activate();
        for (uint32_t c = 0; c < 2; ++c)
            std::memcpy(i->input(c), in[c].data(), 4096 * sizeof(float));
    }
    first.run(4096);
    second.run(4096);
    for (uint32_t c = 0; c < 2; ++c)
        EXPECT_EQ(std::memcmp(first.output(c), second.output(c), 4096 * sizeof(float)), 0);
    // A port the host changed after the save (automation read at load, say) applies on top.
    Lv2Instance third(world, "urn:tzm:deesser:stereo", kRate, true);
    ASSERT_TRUE(third.ok());
    lilv_state_emit_port_values(
        state,
        [](const char* symbol, void* user, const void* value, uint32_t bytes, uint32_t) {
            if (bytes == sizeof(float))
                static_cast<Lv2Instance*>(user)->set(symbol, *static_cast<const float*>(value));
        },
        &third);
    third.set("s_reduction", 2.0f);
    third.restoreWithLilv(state, false);
    third.activate();
    third.run(64);
    first.set("setting", 1.0f);
    first.run(64);
    first.set("s_reduction", 2.0f);
    first.run(64);
    EXPECT_EQ(saved(third), saved(first));
    lilv_state_free(state);
}

// A host that restores and then leaves other values in the ports (stale after a switch of setting):
// the record holds; the next real change of a port applies on top of it.
TEST(Lv2State, StalePortsDoNotUndoARestoredRecord) {
    Lv2World world;
    Lv2Instance source(world, "urn:tzm:deesser:stereo", kRate, true);
    ASSERT_TRUE(source.ok());
    source.activate();
    editBothSettings(source);
    const std::vector<uint8_t> record = saved(source);

    Lv2Instance target(world, "urn:tzm:deesser:stereo", kRate, true);
    ASSERT_TRUE(target.ok());
    target.activate();
    target.set("s_reduction", 3.0f);
    target.run(64);
    ASSERT_EQ(target.restore(record, world.urid("urn:tzm:deesser:staterecord")), LV2_STATE_SUCCESS);
    target.run(64);
    target.run(64);
    EXPECT_EQ(saved(target), record);

    target.set("s_reduction", 4.0f);
    target.run(64);
    source.set("s_reduction", 4.0f);
    source.run(64);
    EXPECT_EQ(saved(target), saved(source));
}

TEST(Lv2State, RefusedRecordsLeaveTheStateAsItWas) {
    Lv2World world;
    Lv2Instance instance(world, "urn:tzm:deesser:stereo", kRate, true);
    ASSERT_TRUE(instance.ok());
    instance.activate();
    editBothSettings(instance);
    const std::vector<uint8_t> before = saved(instance);
    const LV2_URID recordType = world.urid("urn:tzm:deesser:staterecord");
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        LV2_URID type;
    };
    const Case cases[] = {
        {"wrong type", before, world.urid("urn:example:other")},
        {"too short", {0x50, 0x6D}, recordType},
        {"far too large", std::vector<uint8_t>(1 << 20, 0), recordType},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(instance.restore(c.bytes, c.type), LV2_STATE_SUCCESS);
        instance.run(64);
        EXPECT_EQ(saved(instance), before);
    }
    // A truncated record is the effect's to judge: what it takes is what the state becomes.
    std::vector<uint8_t> shorter(before.begin(), before.begin() + 40);
    EXPECT_EQ(instance.restore(shorter, recordType), LV2_STATE_SUCCESS);
    instance.run(64);
    EXPECT_EQ(saved(instance).size(), before.size());
}

void appendBE(std::vector<uint8_t>& bytes, uint32_t word) {
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<uint8_t>(word >> shift));
}

// One rule with the effect's own reader, whatever the format: a restore takes what the reader takes
// (the older record without magic, down to its 4-byte current setting; a record whose counts exceed
// its bytes, for its current setting) and refuses what the reader refuses; a taken record makes the
// state exactly what the reader makes of the state before.
TEST(Lv2State, RestoreTakesWhatTheEffectsReaderTakes) {
    Lv2World world;
    Lv2Instance instance(world, "urn:tzm:deesser:stereo", kRate, true);
    ASSERT_TRUE(instance.ok());
    instance.activate();
    editBothSettings(instance);
    const std::vector<uint8_t> edited = saved(instance);
    std::vector<uint8_t> legacy;
    appendBE(legacy, 0); // setting A, then S-Reduction's index 0 (Setting) in A and B
    appendBE(legacy, floatBits(1.0f));
    appendBE(legacy, floatBits(0.0f));
    std::vector<uint8_t> hugeCounts = edited;
    hugeCounts[12] = 0x7F; // a parameter count far beyond the bytes
    std::unique_ptr<ZTEffect> presets(createDeEsser(2, 0));
    char name[64] = {};
    std::vector<uint8_t> preset(256);
    preset.resize(static_cast<size_t>(presets->getFactoryPreset(7, name, 63, preset.data(), 256)));
    const struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"3 bytes", {0, 0, 0}},
        {"4 bytes: an older record, setting A", {0, 0, 0, 0}},
        {"4 bytes: an older record, a setting there is not", {0, 0, 0, 9}},
        {"12 bytes: an older record with one value per setting", legacy},
        {"20 bytes that start with the magic", std::vector<uint8_t>(edited.begin(), edited.begin() + 20)},
        {"40 bytes of a record", std::vector<uint8_t>(edited.begin(), edited.begin() + 40)},
        {"counts beyond the bytes", hugeCounts},
        {"a factory preset", preset},
        {"the edited record again", edited},
    };
    const LV2_URID recordType = world.urid("urn:tzm:deesser:staterecord");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> before = saved(instance);
        std::unique_ptr<ZTEffect> reader(createDeEsser(2, 0));
        reader->readState(before.data(), static_cast<int32_t>(before.size()), false);
        const bool taken = reader->readState(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), false) > 0;
        EXPECT_EQ(instance.restore(c.bytes, recordType) == LV2_STATE_SUCCESS, taken);
        instance.run(64);
        EXPECT_EQ(saved(instance), taken ? recordOf(*reader) : before);
    }
}

// Without urid:map there are no numbers for the state's key and type: save and restore say so,
// and the plug-in runs as ever.
TEST(Lv2State, WithoutUridMapStateIsUnavailableAndRunGoesOn) {
    Lv2World world;
    Lv2Instance instance(world, "urn:tzm:deesser:mono", kRate, false);
    ASSERT_TRUE(instance.ok());
    instance.activate();
    std::vector<uint8_t> bytes;
    LV2_URID type = 0;
    EXPECT_EQ(instance.save(bytes, type), LV2_STATE_ERR_NO_FEATURE);
    EXPECT_EQ(instance.restore(std::vector<uint8_t>(96, 0), 1), LV2_STATE_ERR_NO_FEATURE);
    instance.input(0)[0] = 0.5f;
    instance.run(1);
    EXPECT_TRUE(std::isfinite(instance.output(0)[0]));
}

// Ardour saves from its GUI thread while run goes on, and loads presets the same way: restores and
// saves on one thread, run on another. Every save is one of the records that were in force, and the
// last restore is what the audio thread ends with.
TEST(Lv2State, SaveAndRestoreWhileRunning) {
    Lv2World world;
    Lv2Instance instance(world, "urn:tzm:deesser:stereo", kRate, true);
    ASSERT_TRUE(instance.ok());
    const LV2_URID recordType = world.urid("urn:tzm:deesser:staterecord");
    std::vector<std::vector<uint8_t>> records;
    for (int32_t n = 0; n < 9; ++n) {
        std::unique_ptr<ZTEffect> preset(createDeEsser(2, 0));
        char name[64] = {};
        std::vector<uint8_t> record(256);
        record.resize(static_cast<size_t>(preset->getFactoryPreset(n, name, 63, record.data(), 256)));
        records.push_back(record);
    }
    instance.activate();
    instance.run(64);
    const std::vector<uint8_t> initial = saved(instance);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        while (!stop.load())
            instance.run(128);
    });
    int unexpected = 0;
    for (int round = 0; round < 300; ++round) {
        const std::vector<uint8_t>& record = records[static_cast<size_t>(round) % records.size()];
        EXPECT_EQ(instance.restore(record, recordType), LV2_STATE_SUCCESS);
        const std::vector<uint8_t> now = saved(instance);
        bool known = now == initial;
        for (const auto& r : records)
            known = known || now == r;
        unexpected += !known;
    }
    stop.store(true);
    audio.join();
    EXPECT_EQ(unexpected, 0) << "a save mixed two records";
    instance.run(64);
    EXPECT_EQ(saved(instance), records[299 % records.size()]);
}

} // namespace
