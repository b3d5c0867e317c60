// The adapter around effects other than the de-esser: program counts, the channel scan with the
// limited-host rule and side chains, transport and tempo hand-over, the notifications the effect
// sends towards the host, and the program bank around a reader stricter than the framework's.
#include "ProbeEffect.h"
#include "TextHelpers.h"
#include "VSTAdapter.h"
#include "ZTProgramBank.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// The host side of these tests: answers and a log of what the adapter asked.
struct FakeHost {
    // Tests that need another identity must set these texts and the version before make(), because
    // the channel counts are checked straight after the adapter is constructed.
    std::string vendor = "Test Vendor";
    std::string product = "Test Host";
    // Part of the limited-host rule: the tests expect the rule to hold with 1 and 3 and to fail
    // with 4.
    int32_t vendorVersion = 1;
    bool timeInfo = true;
    // The callback hands out the address of this struct, not a copy, so a test steers the next
    // block by changing its fields between calls.
    VstTimeInfo time{};
    intptr_t sizeWindowAnswer = 0;
    // Holds only the notifications (automate, begin, end, size, idle). Queries such as time or
    // vendor leave no trace, so an empty log means no notification was sent, not that the host was
    // never called.
    std::vector<std::string> log;
};
// The callback is a plain function without a context of its own, so it reaches the current
// fixture's answers through this pointer. It must be set before an adapter is made.
FakeHost* host = nullptr;

VstIntPtr fakeHostCallback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float) {
    switch (opcode) {
    case audioMasterVersion: return 2400;
    case audioMasterGetVendorString:
        // The limit of 65 is 64 characters plus the terminator; longer texts are cut. The caller's
        // buffer must have that much room.
        std::snprintf(static_cast<char*>(ptr), 65, "%s", host->vendor.c_str());
        return 1;
    case audioMasterGetProductString:
        std::snprintf(static_cast<char*>(ptr), 65, "%s", host->product.c_str());
        return 1;
    case audioMasterGetVendorVersion: return host->vendorVersion;
    case audioMasterGetTime: return host->timeInfo ? reinterpret_cast<VstIntPtr>(&host->time) : 0;
    case audioMasterCanDo:
        // Here ptr is the question as text, not a buffer to fill. Every question other than
        // "sizeWindow" gets 0.
        return std::string(static_cast<const char*>(ptr)) == "sizeWindow" ? host->sizeWindowAnswer : 0;
    case audioMasterAutomate: host->log.push_back("automate " + std::to_string(index)); return 0;
    case audioMasterBeginEdit: host->log.push_back("host begin " + std::to_string(index)); return 1;
    case audioMasterEndEdit: host->log.push_back("host end " + std::to_string(index)); return 1;
    case audioMasterSizeWindow:
        // The width travels in index and the height in value, so the log reads width first, as in
        // "size 588x120".
        host->log.push_back("size " + std::to_string(index) + "x" + std::to_string(value));
        return 0;
    case audioMasterIdle: host->log.push_back("idle"); return 0;
    default: return 0;
    }
}

// Each test gets its own FakeHost and builds its adapter with make(), once the host's answers are
// in place. The effect is handed to the adapter, and the fixture does not delete it itself.
class AdapterTest : public ::testing::Test {
protected:
    void SetUp() override { host = &fakeHost; }
    void TearDown() override {
        if (adapter) adapter->dispatcher(effClose, 0, 0, nullptr, 0.0f); // deletes the adapter
        // Cleared after the close, so that a callback made while the adapter shuts down still
        // finds a host.
        host = nullptr;
    }
    // Overwrites both pointers without closing an earlier adapter. A test that calls this in a
    // loop must dispatch effClose and set adapter to null at the end of each round; with a stale
    // pointer left behind, TearDown would close a deleted object.
    ProbeEffect* make(ProbeEffect::Options options = {}) {
        effect = new ProbeEffect(std::move(options));
        adapter = new VSTAdapter(&fakeHostCallback, effect);
        return effect;
    }
    AEffect* record() { return adapter->getAeffect(); }
    std::string programName(int32_t i) {
        // Room for 24 characters and the terminator. The zero fill makes the result an empty
        // string if the adapter writes nothing.
        char text[25] = {};
        adapter->getProgramNameIndexed(0, i, text);
        return text;
    }
    // Sets the block size first and then switches processing on (value 1), the order in which the
    // adapter is prepared before any audio call here.
    void resume(int32_t block = 64) {
        adapter->dispatcher(effSetBlockSize, 0, block, nullptr, 0.0f);
        adapter->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
    }

    FakeHost fakeHost;
    ProbeEffect* effect = nullptr;
    VSTAdapter* adapter = nullptr;
};

// The lower bound matters: without it 0 in and 0 out would count as a supported pair.
bool equalOnly(int32_t in, int32_t out) {
    return in == out && in >= 1 && in <= 8;
}

} // namespace

TEST_F(AdapterTest, EffectWithoutPresetsHasOneDefaultProgram) {
    make();
    EXPECT_EQ(record()->numPrograms, 1);
    EXPECT_EQ(programName(0), "Default");
    // With one program a bank request answers the program chunk.
    void* bank = nullptr;
    void* program = nullptr;
    const VstInt32 bankSize = adapter->getChunk(&bank, false);
    // Copied before the second request, so the comparison does not depend on the first pointer
    // staying valid after another getChunk call.
    std::vector<uint8_t> bankBytes(static_cast<uint8_t*>(bank), static_cast<uint8_t*>(bank) + bankSize);
    const VstInt32 programSize = adapter->getChunk(&program, true);
    EXPECT_EQ(bankSize, programSize);
    EXPECT_EQ(0, std::memcmp(bankBytes.data(), program, static_cast<size_t>(programSize)));
    // A state record begins with this tag, while a real bank begins with "ZTBa"; the check shows
    // that no bank wrapper was added.
    EXPECT_EQ(std::memcmp(bankBytes.data(), "Pmtr", 4), 0);
}

// The default program takes slot 0, so the presets need one slot more than their number. 31
// presets fill 32 slots exactly, while 32 presets need 33 and so get 64.
TEST_F(AdapterTest, ProgramCountIsTheNextMultipleOf32AbovePresetCount) {
    struct Case {
        int32_t presets, programs;
    };
    for (const Case c : {Case{1, 32}, Case{31, 32}, Case{32, 64}}) {
        ProbeEffect::Options options;
        options.presets = c.presets;
        make(options);
        EXPECT_EQ(record()->numPrograms, c.programs) << c.presets;
        EXPECT_EQ(programName(0), "Default");
        // Presets are numbered from 0 but start in slot 1, so the last one sits in the slot whose
        // index equals the preset count.
        EXPECT_EQ(programName(c.presets), "Preset " + std::to_string(c.presets - 1));
        // "Init" names count slots from 1: with one preset, slot 2 is "Init 3". With 31 presets
        // there is no free slot after the last preset, so the check is skipped.
        if (c.presets + 1 < c.programs) {
            EXPECT_EQ(programName(c.presets + 1), "Init " + std::to_string(c.presets + 2));
        }
        EXPECT_EQ(programName(c.programs - 1), c.presets + 1 == c.programs
                                                   ? "Preset " + std::to_string(c.presets - 1)
                                                   : "Init " + std::to_string(c.programs));
        adapter->dispatcher(effClose, 0, 0, nullptr, 0.0f);
        adapter = nullptr;
    }
}

TEST_F(AdapterTest, ChannelScan) {
    struct Case {
        const char* what;
        std::function<bool(int32_t, int32_t)> supports;
        uint32_t features;
        bool limitedHost;
        // inputs and outputs are the counts announced to the host, side chain included; configIn
        // and configOut are the main channels the effect is set to. With a stereo side chain that
        // is 4 announced inputs against 2 configured ones. An inputType of kSpeakerArrEmpty also
        // means that no arrangement is reported at all.
        int32_t inputs, outputs, configIn, configOut, arrangedIn, inputType;
        // In the cases below this is true exactly where the effect accepts one input with one
        // output.
        bool mono;
    };
    // equalOnly takes up to 8 channels, yet the result stays at stereo unless
    // kFeatureManyEqualChannels is set. A side chain doubles the inputs, 2 + 2 = 4 or 8 + 8 = 16,
    // and 16 has no arrangement to report. The limited host brings even the 8-channel side-chain
    // effect down to plain stereo. The 3 to 5 case shows that unequal counts are found too.
    const Case cases[] = {
        {"equal counts only", equalOnly, 0, false, 2, 2, 2, 2, 2, kSpeakerArrStereo, true},
        {"equal counts, many allowed", equalOnly, kFeatureManyEqualChannels, false, 8, 8, 8, 8, 8,
         kSpeakerArr71Music, true},
        {"1-2 and 2-2",
         [](int32_t in, int32_t out) { return (in == 1 && out == 2) || (in == 2 && out == 2); }, 0, false, 2,
         2, 2, 2, 2, kSpeakerArrStereo, false},
        {"side chain", equalOnly, kFeatureSidechain, false, 4, 2, 2, 2, 4, kSpeakerArr40Music, true},
        {"side chain, 8 channels", equalOnly, kFeatureSidechain | kFeatureManyEqualChannels, false, 16, 8, 8,
         8, 16, kSpeakerArrEmpty, true},
        {"limited host, side chain", equalOnly, kFeatureSidechain | kFeatureManyEqualChannels, true, 2, 2, 2,
         2, 2, kSpeakerArrStereo, true},
        {"limited host, stereo", equalOnly, 0, true, 2, 2, 2, 2, 2, kSpeakerArrStereo, true},
        {"3 to 5 only", [](int32_t in, int32_t out) { return in == 3 && out == 5; }, 0, false, 3, 5, 3, 5, 3,
         kSpeakerArr30Music, false},
    };
    for (const Case& c : cases) {
        fakeHost.vendor = c.limitedHost ? "Adobe Systems" : "Test Vendor";
        fakeHost.product = c.limitedHost ? "Gold" : "Test Host";
        // The same version for both kinds of host, so only the vendor and product texts tell them
        // apart here.
        fakeHost.vendorVersion = 3;
        ProbeEffect::Options options;
        options.supports = c.supports;
        options.features = c.features;
        make(options);
        EXPECT_EQ(record()->numInputs, c.inputs) << c.what;
        EXPECT_EQ(record()->numOutputs, c.outputs) << c.what;
        EXPECT_EQ(effect->getInputChannelCount(), c.configIn) << c.what;
        EXPECT_EQ(effect->getOutputChannelCount(), c.configOut) << c.what;
        EXPECT_EQ((record()->flags & effFlagsCanMono) != 0, c.mono) << c.what;
        VstSpeakerArrangement* in = nullptr;
        VstSpeakerArrangement* out = nullptr;
        const bool reported = adapter->getSpeakerArrangement(&in, &out);
        EXPECT_EQ(reported, c.inputType != kSpeakerArrEmpty) << c.what;
        // The two pointers are only read after a successful answer; otherwise they may still be
        // null.
        if (reported) {
            EXPECT_EQ(in->numChannels, c.arrangedIn) << c.what;
            EXPECT_EQ(in->type, c.inputType) << c.what;
        }
        adapter->dispatcher(effClose, 0, 0, nullptr, 0.0f);
        adapter = nullptr;
    }
}

// A side chain normally gives 4 inputs, and the rule cuts them to 2. The first case meets the
// rule; each of the others changes a single answer: version 4 instead of 3, a product text with a
// suffix, a vendor text one letter short. The texts must therefore match in full, not just by
// prefix.
TEST_F(AdapterTest, LimitedHostRuleNeedsAllThreeAnswers) {
    struct Case {
        const char* vendor;
        const char* product;
        int32_t version;
        int32_t inputs;
    };
    for (const Case& c : {Case{"Adobe Systems", "Gold", 3, 2}, Case{"Adobe Systems", "Gold", 4, 4},
                          Case{"Adobe Systems", "Gold 2", 3, 4}, Case{"Adobe System", "Gold", 3, 4}}) {
        fakeHost.vendor = c.vendor;
        fakeHost.product = c.product;
        fakeHost.vendorVersion = c.version;
        ProbeEffect::Options options;
        options.features = kFeatureSidechain;
        make(options);
        EXPECT_EQ(record()->numInputs, c.inputs) << c.vendor << "/" << c.product << "/" << c.version;
        adapter->dispatcher(effClose, 0, 0, nullptr, 0.0f);
        adapter = nullptr;
    }
}

TEST_F(AdapterTest, SideChainInputsReachTheEffectBehindTheMainInputs) {
    ProbeEffect::Options options;
    options.features = kFeatureSidechain;
    make(options);
    VstSpeakerArrangement in{};
    VstSpeakerArrangement out{};
    in.type = kSpeakerArr40Music;
    in.numChannels = 4;
    out.type = kSpeakerArrStereo;
    out.numChannels = 2;
    ASSERT_TRUE(adapter->setSpeakerArrangement(&in, &out));
    resume();
    std::vector<float> buffers[6];
    for (auto& b : buffers)
        b.assign(64, 0.5f);
    float* inputs[4] = {buffers[0].data(), buffers[1].data(), buffers[2].data(), buffers[3].data()};
    float* outputs[2] = {buffers[4].data(), buffers[5].data()};
    adapter->processReplacing(inputs, outputs, 64);
    ASSERT_EQ(effect->lastInputs.size(), 4u);
    // Compares addresses, not samples: the effect must get the host's own buffers, main pair first
    // and side-chain pair behind it, without a copy.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(effect->lastInputs[i], inputs[i]) << i;
    // The output buffers also started at 0.5, so a value of 1.5 shows that the effect really wrote
    // to them.
    EXPECT_FLOAT_EQ(buffers[4][0], 1.5f);
}

// The host knows of 2 inputs only, but the effect still expects 4. The adapter has to supply the
// missing pair itself, since reading a third pointer from the host's array would run past its end.
// The vendor version stays at its default of 1, which still meets the rule.
TEST_F(AdapterTest, LimitedHostFeedsSilenceToTheSideChain) {
    fakeHost.vendor = "Adobe Systems";
    fakeHost.product = "Gold";
    ProbeEffect::Options options;
    options.features = kFeatureSidechain;
    make(options);
    resume();
    std::vector<float> buffers[4];
    for (auto& b : buffers)
        b.assign(64, 0.5f);
    float* inputs[2] = {buffers[0].data(), buffers[1].data()};
    float* outputs[2] = {buffers[2].data(), buffers[3].data()};
    adapter->processReplacing(inputs, outputs, 64);
    ASSERT_EQ(effect->lastInputs.size(), 4u);
    EXPECT_EQ(effect->lastInputs[0], inputs[0]);
    for (int i = 2; i < 4; ++i) {
        // Fatal on purpose: the loop below reads through this pointer.
        ASSERT_NE(effect->lastInputs[i], nullptr);
        EXPECT_NE(effect->lastInputs[i], inputs[0]);
        for (int n = 0; n < 64; ++n)
            EXPECT_EQ(effect->lastInputs[i][n], 0.0f);
    }
}

// Start, stop and tempo are reported on change, not per block. The stopped block reports tempo
// 120, the first playing block reports the start, and the second one nothing. Tempo 90 is ignored
// because its valid flag is missing, and the last block reports the stop.
TEST_F(AdapterTest, TransportAndTempoEdges) {
    make();
    resume();
    std::vector<float> a(64, 0.0f), b(64, 0.0f);
    // The same arrays serve as input and output, so these blocks are processed in place.
    float* io[2] = {a.data(), b.data()};
    auto block = [&] { adapter->processReplacing(io, io, 64); };
    fakeHost.time.tempo = 120.0;
    fakeHost.time.flags = kVstTempoValid; // stopped
    block();
    fakeHost.time.flags = kVstTempoValid | kVstTransportPlaying;
    block();
    block();
    fakeHost.time.tempo = 90.0;
    fakeHost.time.flags = kVstTransportPlaying; // tempo not valid
    block();
    fakeHost.time.flags = 0;
    block();
    EXPECT_EQ(effect->calls, (std::vector<std::string>{"tempo 120", "start", "stop"}));

    // The double path reads only the playing state; a host without time information plays.
    effect->calls.clear();
    std::vector<double> c(64, 0.0), d(64, 0.0);
    double* dio[2] = {c.data(), d.data()};
    // A new and valid tempo, which would be reported on the float path; the expected calls below
    // hold no tempo entry.
    fakeHost.time.tempo = 140.0;
    fakeHost.time.flags = kVstTempoValid | kVstTransportPlaying;
    adapter->processDoubleReplacing(dio, dio, 64);
    // Missing time information counts as playing. The transport already runs from the block
    // before, so no second start is logged.
    fakeHost.timeInfo = false;
    adapter->processDoubleReplacing(dio, dio, 64);
    fakeHost.timeInfo = true;
    fakeHost.time.flags = kVstTempoValid;
    adapter->processDoubleReplacing(dio, dio, 64);
    adapter->dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f); // stopped already: no second stop
    EXPECT_EQ(effect->calls, (std::vector<std::string>{"start", "stop"}));
    EXPECT_EQ(effect->doubleBlocks, 3);
}

TEST_F(AdapterTest, SuspendStopsARunningTransport) {
    make();
    resume();
    // Without time information the single block below starts the transport, which leaves it
    // running when processing is switched off.
    fakeHost.timeInfo = false;
    std::vector<float> a(64, 0.0f), b(64, 0.0f);
    float* io[2] = {a.data(), b.data()};
    adapter->processReplacing(io, io, 64);
    adapter->dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(effect->calls, (std::vector<std::string>{"start", "stop"}));
}

TEST_F(AdapterTest, NotificationsFromTheEffect) {
    make();
    // Indices -1 and 3 lie just outside the effect's parameters. The request still answers 1, but
    // nothing reaches the host, and the list of effect calls checked further down has no entry for
    // them either.
    EXPECT_EQ(effect->callHost(static_cast<int32_t>(ZTHostAction::SetParameter), -1, 0.5f, 0, 0), 1);
    EXPECT_EQ(effect->callHost(static_cast<int32_t>(ZTHostAction::SetParameter), 3, 0.5f, 0, 0), 1);
    EXPECT_TRUE(fakeHost.log.empty());
    EXPECT_EQ(effect->callHost(static_cast<int32_t>(ZTHostAction::SetParameter), 1, 0.25f, 0, 0), 1);
    EXPECT_FLOAT_EQ(effect->getParameterNormalized(1), 0.25f);
    // Edit gestures go to both sides: the host gets its begin and end calls, and the effect is
    // told as well, as the two logs below show.
    EXPECT_EQ(effect->callHost(static_cast<int32_t>(ZTHostAction::BeginEdit), 2, 0.0f, 0, 0), 1);
    EXPECT_EQ(effect->callHost(static_cast<int32_t>(ZTHostAction::EndEdit), 2, 0.0f, 0, 0), 1);
    EXPECT_EQ(fakeHost.log, (std::vector<std::string>{"automate 1", "host begin 2", "host end 2"}));
    // The effect's own announcement of the new value comes back to it (action 3).
    EXPECT_EQ(effect->calls, (std::vector<std::string>{"action 3 1", "effect begin 2", "effect end 2"}));

    // Window size: only asked when the host says it can; width and height are signed 16-bit halves.
    fakeHost.log.clear();
    // Width in the upper half and height in the lower one: 588 * 65536 + 120.
    const int32_t size = (588 << 16) | 120;
    // The host answers 0 to "sizeWindow", so the request fails without a size call; the log
    // checked below holds only the entry of the second attempt. That attempt answers 1 although
    // the fake host returns 0 from the size call itself.
    EXPECT_EQ(effect->callHost(static_cast<int32_t>(ZTHostAction::ResizeWindow), size, 0.0f, 0, 0), 0);
    fakeHost.sizeWindowAnswer = 1;
    EXPECT_EQ(effect->callHost(static_cast<int32_t>(ZTHostAction::ResizeWindow), size, 0.0f, 0, 0), 1);
    EXPECT_EQ(fakeHost.log, (std::vector<std::string>{"size 588x120"}));

    // Idle: the transport refresh, the block hook and host idle time.
    fakeHost.log.clear();
    effect->calls.clear();
    fakeHost.time.flags = kVstTempoValid | kVstTransportPlaying;
    fakeHost.time.tempo = 100.0;
    // Kept as a starting value because the idle action must run the block hook exactly once,
    // although no audio is processed.
    const int blocks = effect->blocks;
    EXPECT_EQ(effect->callHost(static_cast<int32_t>(ZTHostAction::Idle), 0, 0.0f, 0, 0), 0);
    EXPECT_EQ(effect->blocks, blocks + 1);
    EXPECT_EQ(effect->calls, (std::vector<std::string>{"start", "tempo 100"}));
    EXPECT_EQ(fakeHost.log, (std::vector<std::string>{"idle"}));

    // Everything else goes back to the effect.
    effect->calls.clear();
    // The numbers in the expected log are the actions' own values, 10 and 4, each followed by the
    // index passed here.
    EXPECT_EQ(effect->callHost(static_cast<int32_t>(ZTHostAction::OpenUrl), 4, 0.0f, 0, 0), 1);
    EXPECT_EQ(effect->callHost(static_cast<int32_t>(ZTHostAction::GestureBegin), 5, 0.0f, 0, 0), 1);
    EXPECT_EQ(effect->calls, (std::vector<std::string>{"action 10 4", "action 4 5"}));
}

TEST_F(AdapterTest, CategoryAndBypassFollowTheEffectsFlags) {
    struct Case {
        uint32_t category;
        VstInt32 answer;
    };
    // The category is a set of bits, and the combined cases fix which bit wins: 0x20 beats 0x200,
    // and 0x400 beats 0x800. With no bit set, or only bit 2, the answer falls back to a plain
    // effect.
    for (const Case c : {Case{0, kPlugCategEffect}, Case{2, kPlugCategEffect}, Case{0x8, kPlugCategRoomFx},
                         Case{0x20 | 0x200, kPlugCategRoomFx}, Case{0x200, kPlugCategSpacializer},
                         Case{0x400 | 0x800, kPlugCategGenerator}, Case{0x800, kPlugCategAnalysis},
                         Case{0x1000, kPlugCategRestoration}, Case{0x2000, kPlugCategMastering}}) {
        ProbeEffect::Options options;
        options.category = c.category;
        options.features = kFeatureNoSoftBypass | kFeatureHasTail;
        make(options);
        EXPECT_EQ(adapter->dispatcher(effGetPlugCategory, 0, 0, nullptr, 0.0f), c.answer) << c.category;
        // A writable array, because the dispatcher takes a non-const pointer and a string literal
        // would not convert.
        char bypass[] = "bypass";
        // In this protocol -1 is a definite no, whereas 0 would mean "don't know".
        EXPECT_EQ(adapter->dispatcher(effCanDo, 0, 0, bypass, 0.0f), -1);
        EXPECT_EQ(adapter->dispatcher(effSetBypass, 0, 1, nullptr, 0.0f), 0);
        // Zero only if both flags are absent. An effect with a tail cannot promise silence once
        // its input stops.
        EXPECT_EQ(record()->flags & (effFlagsNoSoundInStop | effFlagsCanDoubleReplacing), 0);
        adapter->dispatcher(effClose, 0, 0, nullptr, 0.0f);
        adapter = nullptr;
    }
}

// The program bank around an effect whose reader refuses records without magic: a record is kept in
// a slot only when that reader takes it, as a program chunk (loaded into the current slot) and as a
// record handed over as a bank while another program is current (kept in slot 0, not loaded).
namespace {

// A snapshot by value, so it stays as it was while the bank is changed and can be compared
// afterwards.
struct Slots {
    std::vector<std::string> names;
    std::vector<std::vector<uint8_t>> records;
};

Slots slotsOf(const ZTProgramBank& bank) {
    Slots slots;
    for (int32_t i = 0; i < bank.getCount(); ++i) {
        int32_t size = 0;
        const uint8_t* data = bank.getData(i, size);
        slots.names.emplace_back(bank.getName(i));
        slots.records.emplace_back(data, data + size);
    }
    return slots;
}

void expectSlots(const ZTProgramBank& bank, const Slots& expected) {
    const Slots now = slotsOf(bank);
    EXPECT_EQ(now.names, expected.names);
    // Must hold before the loop indexes both lists. A fatal failure leaves only this helper; the
    // calling test goes on.
    ASSERT_EQ(now.records.size(), expected.records.size());
    for (size_t i = 0; i < now.records.size(); ++i)
        EXPECT_EQ(now.records[i], expected.records[i]) << "slot " << i;
}

// Builds a valid record from the effect's present state and patches one value in the bytes; the
// effect itself keeps its setting. For index 1 the value starts at byte 24 + 8 + 4 = 36.
std::vector<uint8_t> recordWithValue(ProbeEffect& effect, int32_t index, float value) {
    // With no buffer the call just returns the size needed; the second call then fills a buffer of
    // that size.
    std::vector<uint8_t> record(static_cast<size_t>(effect.writeState(nullptr, 0)));
    effect.writeState(record.data(), static_cast<int32_t>(record.size()));
    // One setting: entry i holds the identifier and one value, from byte 24 + 8 i.
    writeFloatBE(record.data() + 24 + 8 * index + 4, value);
    return record;
}

} // namespace

TEST(ProgramBankTest, KeepsOnlyRecordsTheEffectsReaderTakes) {
    ProbeEffect::Options options;
    options.presets = 2;
    options.accepts = [](const uint8_t* data, int32_t length) {
        return length >= 24 && std::memcmp(data, "Pmtr", 4) == 0;
    };
    ProbeEffect effect(options);
    ZTProgramBank bank(effect);
    ASSERT_TRUE(bank.build(ZTProgramBank::programCountFor(effect)));
    effect.setParameterNormalized(1, 0.25f, false, true);
    bank.setCurrentName("Mine");
    bank.select(2);
    effect.setParameterNormalized(1, 0.75f, false, true);
    // Leaving slot 2 and coming back stores the 0.75 edit in its record, so the snapshot taken
    // next includes it.
    bank.select(3);
    bank.select(2);
    const Slots before = slotsOf(bank);
    ASSERT_EQ(before.names[0], "Mine");

    // 0.5 differs from the current 0.75, so a refused record that was loaded after all would show
    // in the parameter.
    auto older = recordWithValue(effect, 1, 0.5f);
    std::memset(older.data(), 0, 4); // no magic: an older record, which this reader refuses
    for (bool isPreset : {true, false}) {
        SCOPED_TRACE(isPreset ? "program chunk" : "record as a bank");
        EXPECT_EQ(bank.setChunk(older.data(), static_cast<int32_t>(older.size()), isPreset), 0);
        expectSlots(bank, before);
        EXPECT_EQ(effect.getParameterNormalized(1), 0.75f);
        EXPECT_EQ(bank.getCurrent(), 2);
    }

    const auto program = recordWithValue(effect, 1, 0.5f);
    EXPECT_EQ(bank.setChunk(program.data(), static_cast<int32_t>(program.size()), true), 1);
    EXPECT_EQ(effect.getParameterNormalized(1), 0.5f);
    Slots expected = before;
    // The slot keeps the given bytes exactly and its name is untouched; only the record of the
    // current slot changes.
    expected.records[2] = program;
    expectSlots(bank, expected);

    const auto asBank = recordWithValue(effect, 1, 1.0f);
    EXPECT_EQ(bank.setChunk(asBank.data(), static_cast<int32_t>(asBank.size()), false), 1);
    // Still the 0.5 of the program chunk, not the 1.0 just handed over: slot 2 is current, and the
    // record went to slot 0.
    EXPECT_EQ(effect.getParameterNormalized(1), 0.5f);
    // Storing a bare record in slot 0 also resets its name, so the earlier "Mine" is lost.
    expected.names[0] = "Default";
    expected.records[0] = asBank;
    expectSlots(bank, expected);
}
