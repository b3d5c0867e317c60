// The built TZMDeEsser.clap through its clap_entry in our CLAP test host: module and factory,
// audio ports, parameters and texts, processing against the effect linked in (bit for bit, 32 and
// 64 bit, an event in the middle of a block, the host's bypass), the lifecycle in the orders hosts
// use (also on a separate audio thread), the thread rules, state streams and the factory presets.
#include "ClapFixture.h"

#include <atomic>
#include <thread>

namespace {

using claphost::Host;
using claphost::HostOptions;
using claphost::InputEvents;
using claphost::Instance;
using claphost::OutputEvents;

// Puts the first byte in the top eight bits, so bytes 50 6D 74 72 read as 0x506D7472. Each
// widening cast comes before its shift: a byte alone would be promoted to int, and a first byte of
// 0x80 or more would shift into its sign. The caller must see to it that at + 3 lies inside the
// vector, as operator[] checks nothing.
uint32_t readBE(const std::vector<uint8_t>& b, size_t at) {
    return (static_cast<uint32_t>(b[at]) << 24) | (static_cast<uint32_t>(b[at + 1]) << 16) |
           (static_cast<uint32_t>(b[at + 2]) << 8) | b[at + 3];
}

// ---------------------------------------------------------------------------------------------
// Module and factory

TEST(ClapModule, EntryInitDeinitAndFactories) {
    auto module = loadModule();
    ASSERT_TRUE(module);
    const clap_plugin_entry* entry = module->entry();
    // The major version must match exactly, while the minor is a lower bound, so a build against a
    // later 1.x header still passes.
    EXPECT_EQ(entry->clap_version.major, 1u);
    EXPECT_GE(entry->clap_version.minor, 2u);
    // A wrapper and a host may both initialise the library: counted, and every call answers true.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(entry->init(module->path().c_str()));
    // As many deinit calls as init calls above, no more: the factory lookups that follow still
    // expect answers, so the count must not drop below what it was before the loop.
    for (int i = 0; i < 3; ++i)
        entry->deinit();
    EXPECT_EQ(module->factory("clap.no-such-factory"), nullptr);
    EXPECT_EQ(module->factory(""), nullptr);
    EXPECT_NE(module->factory("clap.preset-discovery-factory/2"), nullptr);
    // The final identifier and its draft name must lead to the same object, so a host that knows
    // either one finds the same presets.
    EXPECT_EQ(module->factory("clap.preset-discovery-factory/2"),
              module->factory("clap.preset-discovery-factory/draft-2"));

    const clap_plugin_factory* factory = module->pluginFactory();
    ASSERT_NE(factory, nullptr);
    ASSERT_EQ(factory->get_plugin_count(factory), 2u);
    // Index 2 is one past the last of the two descriptors; the answer must be null and not a read
    // beyond the table.
    EXPECT_EQ(factory->get_plugin_descriptor(factory, 2), nullptr);
    struct Expected {
        const char* id;
        const char* name;
        const char* layout;
    };
    // The order counts: entry i is compared with descriptor i, and the next test relies on the
    // stereo plug-in being descriptor 0.
    const Expected expected[] = {{kStereo, "TZM De-Esser", "stereo"}, {kMono, "TZM De-Esser (Mono)", "mono"}};
    for (uint32_t i = 0; i < 2; ++i) {
        const clap_plugin_descriptor* d = factory->get_plugin_descriptor(factory, i);
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->id, expected[i].id);
        EXPECT_STREQ(d->name, expected[i].name);
        EXPECT_STREQ(d->vendor, "TZM");
        EXPECT_STREQ(d->version, "1.1.0");
        EXPECT_TRUE(d->description && *d->description);
        EXPECT_TRUE(d->url && d->manual_url && d->support_url); // never null: hosts read them unchecked
        std::vector<std::string> features;
        // The feature list carries no length; a null pointer ends it. The comparison after the
        // loop is of whole vectors, so an extra, missing or reordered feature fails.
        for (const char* const* f = d->features; *f; ++f)
            features.emplace_back(*f);
        EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "de-esser", expected[i].layout}));
    }
}

TEST(ClapModule, CreatesOnlyItsOwnIdsAndCallsNoHostFunctionThere) {
    auto module = loadModule();
    ASSERT_TRUE(module);
    Host host;
    const clap_plugin_factory* factory = module->pluginFactory();
    // Near misses of the real identifiers: one with a suffix, one cut short, an empty one, one in
    // capitals and one with a trailing blank. A comparison by prefix, or one that ignores case or
    // blanks, would accept some of them.
    for (const char* id :
         {"tzm.deesser.stereoextra", "tzm.deesser", "", "TZM.DEESSER.STEREO", "tzm.deesser.mono "})
        EXPECT_EQ(factory->create_plugin(factory, host.record(), id), nullptr) << id;
    EXPECT_EQ(factory->create_plugin(factory, host.record(), nullptr), nullptr);
    const clap_plugin* plugin = factory->create_plugin(factory, host.record(), kStereo);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->desc, factory->get_plugin_descriptor(factory, 0));
    // CLAP lets a plug-in call its host from init on, not during create_plugin. The check has to
    // stand before init, which may well make calls.
    EXPECT_TRUE(host.calls().empty());
    ASSERT_TRUE(plugin->init(plugin));
    // No Instance wrapper owns this plug-in, so the test has to destroy it by hand.
    plugin->destroy(plugin);
}

// A CLAP 1.1 host that offers no extension at all (Qtractor's scanner): everything a scanner reads.
TEST(ClapModule, WorksWithAHostOfVersion11WithoutExtensions) {
    auto module = loadModule();
    ASSERT_TRUE(module);
    HostOptions bare;
    bare.version = {1, 1, 6};
    // Every extension is switched off, so whatever the plug-in asks the host for comes back empty
    // and it has to do without: no thread check, no log, no rescan after a load.
    bare.threadCheck = bare.log = bare.params = bare.state = bare.latency = bare.audioPorts = false;
    bare.timers = bare.fds = bare.gui = bare.presetLoad = false;
    Host host(bare);
    for (const char* id : {kStereo, kMono}) {
        auto plugin = makeInstance(*module, host, id);
        ASSERT_TRUE(plugin);
        // Comparing pointers is enough, because id was taken from these very constants by the
        // loop. Mono has one parameter fewer, as Mode does not exist there.
        EXPECT_EQ(plugin->paramCount(), id == kStereo ? 7u : 6u);
        std::vector<uint8_t> state;
        EXPECT_TRUE(plugin->save(state));
        EXPECT_TRUE(plugin->load(state));
        EXPECT_TRUE(plugin->loadPreset("3"));
        // An extension the plug-in does not offer must give null. The type is void because nothing
        // is ever read through the pointer.
        EXPECT_EQ(plugin->extension<void>(CLAP_EXT_NOTE_PORTS), nullptr);
        ASSERT_TRUE(plugin->activate(44100, 32, 4096));
        ASSERT_TRUE(plugin->startProcessing());
        auto audio = testSignal<float>(id == kStereo ? 2 : 1, 4096);
        auto ptr = pointers(audio);
        // The same pointers serve as input and output, so this block runs in place. It is 4096
        // frames long, the full maximum given to activate, and the channel count follows the
        // buffer: 2 or 1.
        EXPECT_EQ(plugin->process(4096, ptr.data(), ptr.data(), static_cast<uint32_t>(audio.size())),
                  CLAP_PROCESS_CONTINUE);
    }
}

// ---------------------------------------------------------------------------------------------
// Audio ports and latency

TEST(ClapPorts, OneMainPortEachWayInPlacePairBothPrecisions) {
    auto module = loadModule();
    ASSERT_TRUE(module);
    Host host;
    for (const auto& [id, channels, type] :
         {std::tuple{kStereo, 2u, "stereo"}, std::tuple{kMono, 1u, "mono"}}) {
        auto plugin = makeInstance(*module, host, id);
        ASSERT_TRUE(plugin);
        const auto* ports = plugin->extension<clap_plugin_audio_ports>(CLAP_EXT_AUDIO_PORTS);
        ASSERT_NE(ports, nullptr);
        // The same expectations hold for both directions, and in_place_pair 0 names the port with
        // id 0 on the opposite side.
        for (bool input : {true, false}) {
            ASSERT_EQ(ports->count(plugin->plugin(), input), 1u);
            clap_audio_port_info info{};
            // Port 1 is one past the single port. It is asked for first, while info is still
            // zeroed, so nothing from a good answer can hide a wrong one.
            EXPECT_FALSE(ports->get(plugin->plugin(), 1, input, &info));
            ASSERT_TRUE(ports->get(plugin->plugin(), 0, input, &info));
            EXPECT_EQ(info.id, 0u);
            EXPECT_EQ(info.channel_count, channels);
            EXPECT_STREQ(info.port_type, type);
            EXPECT_EQ(info.in_place_pair, 0u);
            // Flags are tested bit by bit. Both precisions are supported but 64 bit is not
            // preferred, which leaves the choice to the host.
            EXPECT_TRUE(info.flags & CLAP_AUDIO_PORT_IS_MAIN);
            EXPECT_TRUE(info.flags & CLAP_AUDIO_PORT_SUPPORTS_64BITS);
            EXPECT_FALSE(info.flags & CLAP_AUDIO_PORT_PREFERS_64BITS);
        }
        const auto* latency = plugin->extension<clap_plugin_latency>(CLAP_EXT_LATENCY);
        ASSERT_NE(latency, nullptr);
        ASSERT_TRUE(plugin->activate(48000, 1, 512));
        EXPECT_EQ(latency->get(plugin->plugin()), 0u);
    }
    // Latency stays 0 from activation on, so the host must not have been told of a change by
    // either of the two instances.
    EXPECT_EQ(host.count("latency.changed"), 0);
    EXPECT_TRUE(host.violations().empty());
}

// ---------------------------------------------------------------------------------------------
// Parameters

struct ParamRow {
    clap_id id;
    const char* name;
    // Plain values as the host sees them: S-Reduction runs from 0 to 20 here, while the linked
    // effect takes 0 to 1.
    double min, max, def;
    uint32_t flags;
};
constexpr uint32_t kAuto = CLAP_PARAM_IS_AUTOMATABLE;
constexpr uint32_t kStep = CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_AUTOMATABLE;
// Built on kStep because CLAP requires an enumerated parameter to be stepped as well.
constexpr uint32_t kEnum = kStep | CLAP_PARAM_IS_ENUM;
// Rows stand in the order in which the plug-in lists its parameters, which is not the index order
// of the effect: S-Reduction is first here but index 3 there. A new parameter needs its row at the
// matching place.
const ParamRow kStereoParams[] = {
    {kReductionId, "S-Reduction", 0, 20, 0, kAuto},
    {kActiveId, "Active", 0, 1, 1, kStep},
    {kAutoId, "Auto Threshold", 0, 1, 1, kStep},
    {kFilterId, "Filter", 0, 1, 0, kEnum},
    {kModeId, "Mode", 0, 3, 0, kEnum},
    {kSettingId, "Setting", 0, 1, 0, kEnum},
    {kBypassId, "Bypass", 0, 1, 0, kStep | CLAP_PARAM_IS_BYPASS},
};

TEST(ClapParams, TableOfBothPluginsWithDefaultsAsValues) {
    auto module = loadModule();
    ASSERT_TRUE(module);
    Host host;
    for (const char* id : {kStereo, kMono}) {
        auto plugin = makeInstance(*module, host, id);
        ASSERT_TRUE(plugin);
        std::vector<ParamRow> rows;
        // The mono table is the stereo one without Mode, so the later rows move up: Setting is at
        // index 5 for stereo and at 4 for mono.
        for (const ParamRow& r : kStereoParams)
            if (id == kStereo || r.id != kModeId) rows.push_back(r);
        ASSERT_EQ(plugin->paramCount(), rows.size());
        clap_param_info info{};
        // The first index past the end, 7 for stereo and 6 for mono, must be refused.
        EXPECT_FALSE(plugin->paramInfo(static_cast<uint32_t>(rows.size()), info));
        for (uint32_t i = 0; i < rows.size(); ++i) {
            ASSERT_TRUE(plugin->paramInfo(i, info));
            EXPECT_EQ(info.id, rows[i].id) << i;
            EXPECT_STREQ(info.name, rows[i].name);
            EXPECT_STREQ(info.module, "");
            EXPECT_EQ(info.min_value, rows[i].min) << info.name;
            EXPECT_EQ(info.max_value, rows[i].max) << info.name;
            EXPECT_EQ(info.default_value, rows[i].def) << info.name;
            EXPECT_EQ(info.flags, rows[i].flags) << info.name;
            // A fresh instance must already stand at its defaults. The comparison is exact, since
            // each default is 0 or 1.
            EXPECT_EQ(plugin->value(info.id), info.default_value) << info.name;
        }
        // NaN is how the fixture reports an identifier the plug-in does not know. No real value
        // can be mistaken for it.
        EXPECT_TRUE(std::isnan(plugin->value(0x12345678)));
        if (id == kMono) {
            // Mode is truly absent from mono: it is missing from the list, and asking for it by
            // its identifier fails too.
            EXPECT_TRUE(std::isnan(plugin->value(kModeId)));
        }
    }
}

TEST(ClapParams, TextsAreTheEffectsAndReadBack) {
    auto module = loadModule();
    ASSERT_TRUE(module);
    Host host;
    auto plugin = makeInstance(*module, host);
    ASSERT_TRUE(plugin);
    struct Case {
        clap_id id;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {kReductionId, 0, "0.00"},   {kReductionId, 10.7, "10.70"}, {kReductionId, 20, "20.00"},
        {kReductionId, 9.9, "9.90"}, {kActiveId, 0, "Off"},         {kActiveId, 1, "On"},
        {kAutoId, 1, "On"},          {kFilterId, 0, "Male"},        {kFilterId, 1, "Female"},
        {kModeId, 0, "Left/Right"},  {kModeId, 1, "Mid"},           {kModeId, 2, "Side"},
        {kModeId, 3, "Mid/Side"},    {kSettingId, 0, "A"},          {kSettingId, 1, "B"},
        {kBypassId, 0, "Off"},       {kBypassId, 1, "On"},
    };
    // Each value makes a full round trip: value to text, text to value, and that value to text
    // again. The last step shows that what was read back displays exactly as before.
    for (const Case& c : cases) {
        std::string text, again;
        ASSERT_TRUE(plugin->text(c.id, c.value, text)) << c.text;
        EXPECT_EQ(text, c.text);
        // Starts below every range, so a parse that reports success without writing a value fails
        // the comparison.
        double value = -1;
        ASSERT_TRUE(plugin->parse(c.id, text, value)) << text;
        // A decimal such as 10.7 has no exact binary form, so the number is compared with a
        // tolerance while the texts must be equal to the letter.
        EXPECT_NEAR(value, c.value, 1e-6) << text;
        ASSERT_TRUE(plugin->text(c.id, value, again));
        EXPECT_EQ(again, text);
    }
    // Less room: the effect's shorter forms, which read back as well; never past the capacity.
    const Case shortForms[] = {
        {kModeId, 0, "L/R"}, {kModeId, 3, "M/S"}, {kFilterId, 1, "F"}, {kReductionId, 10.7, "10"}};
    for (const Case& c : shortForms) {
        std::string text;
        // The capacities are too small for the full forms: \"10.70\" needs six bytes with its
        // terminator and gets 4, \"Female\" needs seven and gets 5.
        ASSERT_TRUE(plugin->text(c.id, c.value, text, c.id == kReductionId ? 4 : 5)) << c.text;
        EXPECT_EQ(text, c.text);
        double value = -1;
        // S-Reduction is left out because its short form drops the fraction: \"10\" stands for
        // 10.7 here and could not read back as the same value. The names of the choices lose
        // nothing.
        if (c.id != kReductionId) {
            ASSERT_TRUE(plugin->parse(c.id, text, value)) << text;
            EXPECT_EQ(value, c.value);
        }
    }
    // Case and blanks as a user types them.
    double v = -1;
    EXPECT_TRUE(plugin->parse(kFilterId, "female", v));
    EXPECT_EQ(v, 1);
    EXPECT_TRUE(plugin->parse(kReductionId, " 12.5 ", v));
    // An exact comparison works here: 12.5 and its share of the range, 12.5 / 20 = 0.625, are both
    // exact in binary.
    EXPECT_EQ(v, 12.5);
}

TEST(ClapParams, OutOfRangeAndNoValueAreRefusedNotClamped) {
    auto module = loadModule();
    ASSERT_TRUE(module);
    Host host;
    auto plugin = makeInstance(*module, host);
    ASSERT_TRUE(plugin);
    struct Case {
        clap_id id;
        const char* text;
    };
    // Besides plain nonsense the table holds texts a lenient number parser would take: \"nan\" and
    // \"inf\", a number followed by a unit, and numbers just outside the range such as \"4\" for
    // Mode, whose top step is 3.
    const Case refused[] = {{kReductionId, "25"},  {kReductionId, "-1"},  {kReductionId, ""},
                            {kReductionId, "abc"}, {kReductionId, "nan"}, {kReductionId, "10 dB"},
                            {kReductionId, "inf"}, {kModeId, "Sideways"}, {kModeId, "4"},
                            {kFilterId, "Child"},  {kSettingId, "C"},     {kBypassId, "2"},
                            {0x12345678, "1"}};
    for (const Case& c : refused) {
        // 42 lies outside every parameter's range, so if it is still there after the call, the
        // refusal wrote nothing, neither a clamped value nor a partial one.
        double value = 42;
        EXPECT_FALSE(plugin->parse(c.id, c.text, value)) << c.text;
        EXPECT_EQ(value, 42) << c.text;
    }
    std::string text;
    // Values just past each end of the range, 20.5 above 20 and -0.1 below 0, must give no text.
    EXPECT_FALSE(plugin->text(kReductionId, 20.5, text));
    EXPECT_FALSE(plugin->text(kReductionId, -0.1, text));
    // NaN is neither below the minimum nor above the maximum, so a range check made of those two
    // comparisons alone would let it through.
    EXPECT_FALSE(plugin->text(kReductionId, std::nan(""), text));
    EXPECT_FALSE(plugin->text(kModeId, 3.5, text));
    // The value 10 is good, but a capacity of 0 leaves no room even for the terminator.
    EXPECT_FALSE(plugin->text(kReductionId, 10, text, 0));
    const auto* params = plugin->extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    // Goes to the extension directly, because a null text and a null result pointer are the point
    // here and the fixture's parse takes its result by reference.
    EXPECT_FALSE(params->text_to_value(plugin->plugin(), kReductionId, nullptr, nullptr));
}

// A state record whose stepped values lie between steps: the values read as whole steps.
TEST(ClapParams, SteppedParametersReadWholeStepsAfterAStateLoad) {
    auto module = loadModule();
    ASSERT_TRUE(module);
    Host host;
    auto plugin = makeInstance(*module, host);
    ASSERT_TRUE(plugin);
    std::vector<uint8_t> record = presetRecord(1);
    // Overwrites four bytes of the record with the float's bits, highest byte first: 0.4f is
    // 0x3ECCCCCD and becomes 3E CC CC CD. It does not insert, so the record keeps its length and
    // its header stays true.
    const auto putFloat = [&](size_t at, float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        for (int i = 0; i < 4; ++i)
            record[at + static_cast<size_t>(i)] = static_cast<uint8_t>(bits >> (24 - 8 * i));
    };
    // Entries of 12 bytes from offset 24, in index order: Pres, MiSi, Act1, Red1, Aut1, Fltr.
    putFloat(24 + 12 * 1 + 4, 0.4f);  // Mode between Mid and Side
    // The offset skips the 24 header bytes, two whole entries and this entry's own identifier: 24
    // + 24 + 4 = 52, the value for setting A. The value for B follows at 56 and is left alone.
    putFloat(24 + 12 * 2 + 4, 0.7f);  // Active
    putFloat(24 + 12 * 5 + 4, 0.45f); // Filter
    ASSERT_TRUE(plugin->load(record));
    // The stored values go to the nearest step: 0.4 of Mode's range of 3 is 1.2 and reads as 1,
    // 0.7 reads as 1 and 0.45 as 0.
    EXPECT_EQ(plugin->value(kModeId), 1.0);
    EXPECT_EQ(plugin->value(kActiveId), 1.0);
    EXPECT_EQ(plugin->value(kFilterId), 0.0);
    ASSERT_TRUE(plugin->activate(48000, 1, 256));
    // The same record again on an active instance. No block is processed before the reads, so the
    // values must follow the load at once and not wait for the audio side.
    ASSERT_TRUE(plugin->load(record));
    EXPECT_EQ(plugin->value(kModeId), 1.0);
    EXPECT_EQ(plugin->value(kFilterId), 0.0);
}

// ---------------------------------------------------------------------------------------------
// Processing against the linked effect

template <typename Sample>
void compareWithDirect(const claphost::Module& module, const char* id, int preset, bool inPlace) {
    // Runs one preset through the plug-in and through the linked effect, block by block, and
    // compares the bits. The plug-in gets the preset by its load key, the effect by its state
    // record, so the test also shows that the two are the same preset.
    const int channels = id == kStereo ? 2 : 1;
    Host host;
    auto plugin = makeInstance(module, host, id);
    ASSERT_TRUE(plugin);
    ASSERT_TRUE(plugin->loadPreset(std::to_string(preset)));
    ASSERT_TRUE(plugin->activate(48000, 1, 512));
    ASSERT_TRUE(plugin->startProcessing());
    const std::vector<uint8_t> record = presetRecord(preset);
    DirectEffect direct(channels, 48000, 512, &record);
    // The 77 extra frames make a last block shorter than the activated maximum: 6221 frames are
    // twelve blocks of 512 and one of 77.
    auto input = testSignal<Sample>(channels, 512 * 12 + 77);
    auto viaPlugin = input, viaEffect = input;
    auto expectedIn = input;
    for (size_t at = 0; at < input[0].size(); at += 512) {
        const auto frames = static_cast<uint32_t>(std::min<size_t>(512, input[0].size() - at));
        auto in = pointers(input, at);
        auto out = pointers(viaPlugin, at);
        // For the in-place run the input is copied into the output buffer first and that buffer is
        // passed as both. The original input stays whole, which the final comparison with it
        // needs.
        if (inPlace) {
            for (int c = 0; c < channels; ++c)
                std::memcpy(out[c], in[c], frames * sizeof(Sample));
            ASSERT_EQ(plugin->process(frames, out.data(), out.data(), channels), CLAP_PROCESS_CONTINUE);
        } else {
            ASSERT_EQ(plugin->process(frames, in.data(), out.data(), channels), CLAP_PROCESS_CONTINUE);
        }
        auto dIn = pointers(expectedIn, at);
        auto dOut = pointers(viaEffect, at);
        direct.process(dIn.data(), dOut.data(), static_cast<int>(frames));
    }
    EXPECT_TRUE(bitsEqual(viaPlugin, viaEffect))
        << id << " preset " << preset << (inPlace ? " in place" : "");
    // Without this check a plug-in and an effect that both passed the signal through untouched
    // would count as equal.
    EXPECT_FALSE(bitsEqual(viaPlugin, input)) << "the de-esser changed nothing";
}

TEST(ClapProcess, EveryPresetBitForBitWithTheLinkedEffect) {
    auto module = loadModule();
    ASSERT_TRUE(module);
    // The two remainders mix the buffer layouts: even presets run in place in 32 bit, multiples of
    // three in 64 bit. Preset 6 runs in place in both precisions, while 1, 5 and 7 run with
    // separate buffers in both.
    for (int preset = 1; preset <= 9; ++preset) {
        compareWithDirect<float>(*module, kStereo, preset, preset % 2 == 0);
        compareWithDirect<double>(*module, kStereo, preset, preset % 3 == 0);
    }
    compareWithDirect<float>(*module, kMono, 2, false);
    compareWithDirect<double>(*module, kMono, 5, true);
}

// A parameter event in the middle of a block sounds from its own frame on: the plug-in's block equals
// the effect run up to the event, the change, then the rest; and differs from the change at frame 0.
TEST(ClapProcess, ParameterEventInTheMiddleOfABlockIsSampleAccurate) {
    auto module = loadModule();
    ASSERT_TRUE(module);
    for (bool useDouble : {false, true}) {
        Host host;
        auto plugin = makeInstance(*module, host);
        ASSERT_TRUE(plugin);
        ASSERT_TRUE(plugin->loadPreset("1"));
        ASSERT_TRUE(plugin->activate(48000, 1, 512));
        ASSERT_TRUE(plugin->startProcessing());
        const std::vector<uint8_t> record = presetRecord(1);
        // Two references with the same start: direct gets the change at the event's frame, early
        // gets it at the start of the block and serves as the counter-example.
        DirectEffect direct(2, 48000, 512, &record), early(2, 48000, 512, &record);
        auto input = testSignal<double>(2, 1024);
        auto viaPlugin = input, viaEffect = input, viaEarly = input;
        auto in = pointers(input), out = pointers(viaPlugin);
        std::vector<std::vector<float>> inF(2, std::vector<float>(1024)), outF = inF;
        // The 32 bit signal is converted once from the 64 bit one, and both the plug-in and the
        // reference read this copy, so rounding cannot set them apart.
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < 1024; ++n)
                inF[c][n] = static_cast<float>(input[c][n]);
        auto inFp = pointers(inF), outFp = pointers(outF);
        InputEvents events;
        // Event times count from the start of their own block. The events go with the second
        // block, so frame 300 is frame 812 of the signal. Both share one frame, and the block has
        // to be split once for the two.
        events.paramValue(300, kReductionId, 18.0);
        events.paramValue(300, kFilterId, 1.0);
        // Moves all four pointer sets to the given frame, though just one precision is used per
        // round, and hands the events to that block alone.
        const auto run = [&](uint32_t at, uint32_t frames, const InputEvents* e) {
            for (int c = 0; c < 2; ++c) {
                in[c] = input[c].data() + at;
                out[c] = viaPlugin[c].data() + at;
                inFp[c] = inF[c].data() + at;
                outFp[c] = outF[c].data() + at;
            }
            return useDouble ? plugin->process(frames, in.data(), out.data(), 2, e)
                             : plugin->process(frames, inFp.data(), outFp.data(), 2, e);
        };
        // The first block carries no events. It brings the effect into a running state, so the
        // change meets a signal already under way.
        ASSERT_EQ(run(0, 512, nullptr), CLAP_PROCESS_CONTINUE);
        ASSERT_EQ(run(512, 512, &events), CLAP_PROCESS_CONTINUE);

        // Renders what the plug-in should give: 512 frames, then split frames with the old values,
        // the change, then the rest. A split of 300 gives pieces of 300 and 212; a split of 0
        // makes the middle piece empty, so the whole second block runs with the new values.
        const auto reference = [&](DirectEffect& effect, auto& sourceIn, auto& sink, uint32_t split) {
            auto i = pointers(sourceIn), o = pointers(sink);
            effect.process(i.data(), o.data(), 512);
            i = pointers(sourceIn, 512);
            o = pointers(sink, 512);
            effect.process(i.data(), o.data(), static_cast<int>(split));
            // The effect counts from 0 to 1, so 18 of 20 is 0.9. Indices 3 and 5 are S-Reduction
            // and Filter in the order of the state record.
            effect.effect->setParameterNormalized(3, 18.0f / 20.0f, false, true);
            effect.effect->setParameterNormalized(5, 1.0f, false, true);
            i = pointers(sourceIn, 512 + split);
            o = pointers(sink, 512 + split);
            effect.process(i.data(), o.data(), static_cast<int>(512 - split));
        };
        if (useDouble) {
            reference(direct, input, viaEffect, 300);
            reference(early, input, viaEarly, 0);
            EXPECT_TRUE(bitsEqual(viaPlugin, viaEffect));
            // Shows that the frame matters for this signal. If both references sounded alike, the
            // comparison before it would prove nothing about timing.
            EXPECT_FALSE(bitsEqual(viaPlugin, viaEarly));
        } else {
            // The copies merely give the buffers their size. The reference run writes all 1024
            // frames, so nothing of the plug-in's output is left in what it is compared with.
            auto expected = outF, expectedEarly = outF;
            reference(direct, inF, expected, 300);
            reference(early, inF, expectedEarly, 0);
            EXPECT_TRUE(bitsEqual(outF, expected));
            EXPECT_FALSE(bitsEqual(outF, expectedEarly));
        }
        // Values that arrived as events during processing must show in the main thread's reads as
        // well.
        EXPECT_EQ(plugin->value(kReductionId), 18.0);
        EXPECT_EQ(plugin->value(kFilterId), 1.0);
    }
}

// The host's bypass is the effect's bypass: the same crossfade as the VST build's bypass.
TEST(ClapProcess, HostBypassIsTheEffectsCrossfadingBypass) {
    auto module = loadModule();
    ASSERT_TRUE(module);
    Host host;
    auto plugin = makeInstance(*module, host);
    ASSERT_TRUE(plugin);
    ASSERT_TRUE(plugin->loadPreset("3"));
    ASSERT_TRUE(plugin->activate(48000, 1, 256));
    ASSERT_TRUE(plugin->startProcessing());
    const std::vector<uint8_t> record = presetRecord(3);
    DirectEffect direct(2, 48000, 256, &record);
    auto input = testSignal<float>(2, 256 * 30);
    auto viaPlugin = input, viaEffect = input;
    for (int block = 0; block < 30; ++block) {
        InputEvents events;
        // Bypass goes on at the very start of block 4 and off in the middle of block 20, at frame
        // 20 * 256 + 128 = 5248, so both a block boundary and an inner frame are covered.
        if (block == 4) events.paramValue(0, kBypassId, 1.0);
        if (block == 20) events.paramValue(128, kBypassId, 0.0);
        auto in = pointers(input, block * 256), out = pointers(viaPlugin, block * 256);
        ASSERT_EQ(plugin->process(256, in.data(), out.data(), 2, &events), CLAP_PROCESS_CONTINUE);
        auto dIn = pointers(input, block * 256), dOut = pointers(viaEffect, block * 256);
        // The direct effect has no events, so the switch is made just before the block whose frame
        // 0 carries the event.
        if (block == 4) direct.effect->setBypass(true);
        if (block == 20) {
            // The switch back falls at frame 128, so the effect runs the block in two halves with
            // the change between them, as the plug-in must do by itself.
            direct.process(dIn.data(), dOut.data(), 128);
            direct.effect->setBypass(false);
            dIn = pointers(input, block * 256 + 128);
            dOut = pointers(viaEffect, block * 256 + 128);
            direct.process(dIn.data(), dOut.data(), 128);
        } else {
            direct.process(dIn.data(), dOut.data(), 256);
        }
        // Read between the two switches, because the value at the end is back at 0 and would look
        // the same if bypass had never been reported.
        if (block == 10) {
            EXPECT_EQ(plugin->value(kBypassId), 1.0);
        }
    }
    EXPECT_TRUE(bitsEqual(viaPlugin, viaEffect));
    EXPECT_EQ(plugin->value(kBypassId), 0.0);
}

// Events the plug-in must ignore, and buffers a host may hand over: no crash, every sample written.
TEST(ClapProcess, ForeignEventsAndOddBuffers) {
    auto module = loadModule();
    ASSERT_TRUE(module);
    Host host;
    auto plugin = makeInstance(*module, host);
    ASSERT_TRUE(plugin);
    ASSERT_TRUE(plugin->activate(48000, 1, 512));
    ASSERT_TRUE(plugin->startProcessing());
    InputEvents events;
    events.paramValue(10, kReductionId, 15.0, nullptr, 7); // another event space
    events.paramValue(20, 0xDEADBEEF, 1.0);                // an unknown id
    events.paramValue(30, kReductionId, std::nan(""));     // no number
    events.paramValue(900, kActiveId, 0.0);                // past the block: applied at its end
    // A well-formed note event from the core event space. The plug-in has to look at the type as
    // well as the space before it reads an event as a parameter value.
    clap_event_note note{};
    note.header = {sizeof note, 40, 0, CLAP_EVENT_NOTE_ON, 0};
    events.add(note.header);
    auto audio = testSignal<float>(2, 512);
    // One channel handed to the stereo plug-in, fewer than its port declares.
    auto one = std::vector<std::vector<float>>{audio[0]};
    auto p = pointers(one);
    EXPECT_EQ(plugin->process(512, p.data(), p.data(), 1, &events), CLAP_PROCESS_CONTINUE);
    // S-Reduction is still at its default, so neither the 15 from the foreign event space nor the
    // NaN got through.
    EXPECT_EQ(plugin->value(kReductionId), 0.0);
    // Active went from its default 1 to 0, although its event at frame 900 lies beyond the 512
    // frames of the block.
    EXPECT_EQ(plugin->value(kActiveId), 0.0);
    // Four channels, two more than the port has, all filled with 9. The run is in place, so a
    // channel the plug-in left alone would still hold 9 and not the silence expected of channels 2
    // and 3.
    std::vector<std::vector<float>> wide(4, std::vector<float>(512, 9.0f));
    auto w = pointers(wide);
    EXPECT_EQ(plugin->process(512, w.data(), w.data(), 4), CLAP_PROCESS_CONTINUE);
    for (int c = 2; c < 4; ++c)
        for (float s : wide[c])
            ASSERT_EQ(s, 0.0f);
    // A block of no frames is valid and must be answered like any other.
    EXPECT_EQ(plugin->process(0, w.data(), w.data(), 2), CLAP_PROCESS_CONTINUE);
}

// ---------------------------------------------------------------------------------------------
// Lifecycle and threads

// Qtractor's order: activate, state load, flush on the audio thread, start, process; save while
// processing; deactivate without stop_processing; destroy.
TEST(ClapLifecycle, TheOrdersHostsUse) {
    auto module = loadModule();
    ASSERT_TRUE(module);
    Host host;
    // The bytes outlive the instance that made them, so every round below restores into a plug-in
    // that shares nothing with the first but this state.
    std::vector<uint8_t> saved;
    {
        auto plugin = makeInstance(*module, host);
        ASSERT_TRUE(plugin);
        ASSERT_TRUE(plugin->loadPreset("8"));
        ASSERT_TRUE(plugin->save(saved));
    }
    for (int round = 0; round < 3; ++round) {
        auto plugin = makeInstance(*module, host);
        ASSERT_TRUE(plugin);
        // The blocks of 256 used below are the smallest size allowed by this call and a quarter of
        // the largest.
        ASSERT_TRUE(plugin->activate(48000, 256, 1024));
        ASSERT_TRUE(plugin->load(saved));
        // A flush without either event list must be accepted, and it must not disturb the state
        // just loaded, as the save further down shows.
        plugin->flush(nullptr, nullptr);
        ASSERT_TRUE(plugin->startProcessing());
        auto audio = testSignal<float>(2, 1024);
        auto p = pointers(audio);
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(plugin->process(256, p.data(), p.data(), 2), CLAP_PROCESS_CONTINUE);
        std::vector<uint8_t> again;
        ASSERT_TRUE(plugin->save(again));
        // Processing must not alter the state: after 1024 frames the save gives the loaded bytes
        // back exactly.
        EXPECT_EQ(again, saved);
        plugin->deactivate(); // without stop_processing
        // clap-host and Bitwig: activate again, start and stop around processing, reset.
        ASSERT_TRUE(plugin->activate(96000, 1, 4096));
        // Starts and stops three times within one activation, with a reset while processing each
        // time, so every start after the first meets an instance that was reset and stopped.
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(plugin->startProcessing());
            ASSERT_EQ(plugin->process(1024, p.data(), p.data(), 2), CLAP_PROCESS_CONTINUE);
            {
                // CLAP allows reset on the audio thread while active. This object gives the
                // current thread that role for the raw call, and the braces end it directly
                // afterwards.
                Host::AudioThread audioThread;
                plugin->plugin()->reset(plugin->plugin());
            }
            plugin->stopProcessing();
        }
        if (round == 1) plugin->deactivate(); // destroy while active in the other rounds
    }
    // Two sides are checked: violations holds what the host found wrong in the plug-in's
    // behaviour, the log holds what the plug-in complained of. A correct order of calls leaves
    // both empty.
    EXPECT_TRUE(host.violations().empty());
    for (const auto& message : host.logMessages())
        ADD_FAILURE() << message;
}

// A main-thread function called elsewhere: logged as the host's misbehaviour, asserted in debug builds.
TEST(ClapLifecycleDeathTest, MainThreadFunctionsCheckTheirThread) {
    auto module = loadModule();
    ASSERT_TRUE(module);
    Host host;
    auto plugin = makeInstance(*module, host);
    ASSERT_TRUE(plugin);
    const auto* params = plugin->extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    // In a debug build the block runs in a child process that must die with this text. With NDEBUG
    // it runs right here and must return, which is why the pretence is undone inside the block:
    // the rest of the test is on the main thread again. The refused call answers 0 although the
    // plug-in has parameters.
    EXPECT_DEBUG_DEATH(
        {
            host.pretendOffMainThread(true);
            const uint32_t count = params->count(plugin->plugin());
            host.pretendOffMainThread(false);
            EXPECT_EQ(count, 0u);
        },
        "wrong thread");
#ifdef NDEBUG
    // Read in release builds alone. In a debug build the message belongs to the child process, and
    // this host's log would be empty.
    const auto messages = host.logMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("5 TZM De-Esser: params.count called on the wrong thread"), std::string::npos);
#endif
}

// ---------------------------------------------------------------------------------------------
// State

TEST(ClapState, RoundTripWithSettingBThroughShortReadsAndWrites) {
    auto module = loadModule();
    ASSERT_TRUE(module);
    Host host;
    auto first = makeInstance(*module, host);
    ASSERT_TRUE(first);
    // All events share frame 0, so their order in the list decides. 7.5 goes to setting A, the
    // switch to B follows, and the last three values belong to B. Moving the switch to the end
    // would put everything into A.
    InputEvents events;
    events.paramValue(0, kReductionId, 7.5);
    events.paramValue(0, kSettingId, 1.0); // B: its own values
    events.paramValue(0, kReductionId, 16.0);
    events.paramValue(0, kFilterId, 1.0);
    events.paramValue(0, kModeId, 3.0);
    first->flush(&events, nullptr);
    std::vector<uint8_t> saved, again, whole;
    // The stream takes three bytes at a time, so the plug-in has to go on writing from where it
    // stopped. The unrestricted save after it must give the same bytes.
    ASSERT_TRUE(first->save(saved, 3));
    ASSERT_TRUE(first->save(whole));
    EXPECT_EQ(saved, whole);
    // A header of 24 bytes and six entries of 12, each an identifier and one float for either
    // setting: 24 + 72 = 96. Bypass is off and adds no entry.
    ASSERT_EQ(saved.size(), 96u);
    EXPECT_EQ(readBE(saved, 0), 0x506D7472u);
    EXPECT_EQ(readBE(saved, 20), 1u); // current setting B

    auto second = makeInstance(*module, host);
    ASSERT_TRUE(second);
    // One byte per read, the hardest case for a loader that gathers its input piece by piece.
    ASSERT_TRUE(second->load(saved, 1));
    EXPECT_EQ(second->value(kSettingId), 1.0);
    EXPECT_EQ(second->value(kReductionId), 16.0);
    EXPECT_EQ(second->value(kFilterId), 1.0);
    EXPECT_EQ(second->value(kModeId), 3.0);
    ASSERT_TRUE(second->save(again, 5));
    EXPECT_EQ(again, saved);
    // Setting A kept its own values.
    InputEvents toA;
    // Until now just B's values were visible in the second instance. Switching brings out what the
    // record carried for A, including a Filter at its default, which the change made under B must
    // not have touched.
    toA.paramValue(0, kSettingId, 0.0);
    second->flush(&toA, nullptr);
    EXPECT_EQ(second->value(kReductionId), 7.5f);
    EXPECT_EQ(second->value(kFilterId), 0.0);
    // A load and a change of Setting alter parameters the host did not set itself, so it has to be
    // asked to read the values again, with CLAP_PARAM_RESCAN_VALUES, which is 1.
    EXPECT_GE(host.count("params.rescan 1"), 2);
    EXPECT_TRUE(host.violations().empty());
}

// The kinds of state a user may bring: the effect's reader judges every one, as in every other
// format. What it takes restores what the effect itself would restore from it (older records without
// magic, records of other parameter and setting counts, cut or with counts beyond their data, the
// retired identifiers); what it refuses (fewer than four bytes), and a stream longer than any state
// (16 KiB), leave the state as it was, whether the plug-in is active or not; so does a stream that
// fails part-way.
struct StateKind {
    // Names the case in the failure trace, as the same assertions run for well over a hundred
    // kinds.
    std::string name;
    std::vector<uint8_t> bytes;
};

// Appends the highest byte first, the counterpart of readBE. The shift is signed on purpose: it
// goes 24, 16, 8, 0 and ends the loop at -8, where an unsigned one would wrap round and never end.
void putBE(std::vector<uint8_t>& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(static_cast<uint8_t>(v >> shift));
}

// Copies the float's bits instead of converting its value, so 1.0f is written as 3F 80 00 00.
void putFloatBE(std::vector<uint8_t>& b, float f) {
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    putBE(b, bits);
}

// A record of the given entries (identifier, one value per setting) and current setting.
std::vector<uint8_t> recordOf(uint32_t settings, uint32_t current,
                              const std::vector<std::pair<uint32_t, std::vector<float>>>& entries) {
    std::vector<uint8_t> b;
    // Each entry takes four bytes for its identifier and four per setting, and the header takes
    // 24: three entries for two settings give 12 * 3 + 24 = 60. This holds if every entry has
    // exactly as many values as there are settings, which the caller must ensure.
    const auto size = static_cast<uint32_t>((settings * 4 + 4) * entries.size() + 24);
    // The six header words: the magic, the bytes after the first two words, the whole size, the
    // number of entries, the number of settings and the current setting.
    for (uint32_t word :
         {0x506D7472u, size - 8, size, static_cast<uint32_t>(entries.size()), settings, current})
        putBE(b, word);
    for (const auto& [id, values] : entries) {
        putBE(b, id);
        for (float v : values)
            putFloatBE(b, v);
    }
    return b;
}

std::vector<StateKind> stateKinds(const std::vector<uint8_t>& kept) {
    std::vector<StateKind> kinds;
    // A state of 96 bytes gives 96 cuts, from 0 to 95 bytes, so every field is once the last one
    // and once cut in the middle.
    for (size_t n = 0; n < kept.size(); ++n) // every cut, empty too
        kinds.push_back({"cut to " + std::to_string(n), {kept.begin(), kept.begin() + static_cast<long>(n)}});
    auto longer = kept;
    longer.push_back(0);
    kinds.push_back({"one byte more", longer});
    // Flips the lowest bit of each header word but the last, the current setting. The counts stay
    // plausible but wrong: six entries become seven and two settings become three, while the data
    // stays as it was.
    for (size_t field : {0u, 4u, 8u, 12u, 16u}) {
        auto bad = kept;
        bad[field + 3] ^= 0x01;
        kinds.push_back({"header word " + std::to_string(field / 4) + " changed", bad});
    }
    auto hugeCount = kept;
    // Sets the top byte, so a count of 6 becomes 0x40000006. At 12 bytes an entry that is
    // 0x300000048, which cut to 32 bits is 72, the true size of the entries: a length check in 32
    // bit arithmetic would be satisfied.
    hugeCount[12] = 0x40; // parameter count far beyond the data
    kinds.push_back({"parameter count beyond the data", hugeCount});
    // Longer than the 16384 bytes the plug-in accepts, so this one is refused for its length
    // alone.
    kinds.push_back({"longer than any state", std::vector<uint8_t>(20000, 0x50)});
    // The older record: the current setting, then the values by position, setting by setting.
    std::vector<uint8_t> older;
    // Current setting B, then six values for A and six for B in the effect's index order. A gets
    // Mode 1/3, which is Mid, and S-Reduction 0.25, which is 5; B gets Mid/Side and 15.
    putBE(older, 1);
    for (float v : {1.0f, 1.0f / 3.0f, 1.0f, 0.25f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.75f, 1.0f, 0.0f})
        putFloatBE(older, v);
    kinds.push_back({"older record, both settings", older});
    kinds.push_back({"older record, one value a setting", {0, 0, 0, 1, 0x3F, 0x80, 0, 0, 0x3F, 0x80, 0, 0}});
    kinds.push_back(
        {"magic and 16 bytes, read as an older record",
         {0x50, 0x6D, 0x74, 0x72, 0x3F, 0, 0, 0, 0x3E, 0x80, 0, 0, 0x3F, 0, 0, 0, 0x3E, 0x80, 0, 0}});
    // Well formed in every respect, 60 bytes with correct counts, so the outcome depends on
    // nothing but how the reader treats these identifiers.
    kinds.push_back(
        {"retired identifiers",
         recordOf(2, 0,
                  {{0x41637400u, {0.0f, 1.0f}}, {0x52656400u, {0.8f, 0.3f}}, {0x41757400u, {0.0f, 0.0f}}})});
    // The record's current setting is the third one, which an effect with settings A and B does
    // not have, and the single entry brings a third value as well.
    kinds.push_back({"three settings", recordOf(3, 2, {{0x52656431u, {0.1f, 0.2f, 0.9f}}})});
    // The opposite case: the entries hold a value for A and none for B.
    kinds.push_back({"one setting", recordOf(1, 0, {{0x466C7472u, {1.0f}}, {0x52656431u, {0.4f}}})});
    // Shows that a record can be taken although none of its entries belongs to a parameter: at 36
    // bytes it is above the four the reader asks for.
    kinds.push_back({"unknown identifiers only", recordOf(2, 1, {{0x12345678u, {0.5f, 0.5f}}})});
    return kinds;
}

TEST(ClapState, LoadsTakeWhatTheEffectsReaderTakesAndFailingStreamsNothing) {
    auto module = loadModule();
    ASSERT_TRUE(module);
    Host host;
    auto plugin = makeInstance(*module, host);
    ASSERT_TRUE(plugin);
    ASSERT_TRUE(plugin->loadPreset("5"));
    std::vector<uint8_t> kept;
    ASSERT_TRUE(plugin->save(kept));
    // The judge is a separate effect, reused for every kind. It is given the kept state along with
    // each record, so its answer does not build on the kind before.
    std::unique_ptr<ZTEffect> reader(createDeEsser(2, 0));
    for (const StateKind& kind : stateKinds(kept)) {
        SCOPED_TRACE(kind.name);
        // The length limit is the plug-in's own, so a longer stream is not shown to the reader at
        // all and counts as refused.
        auto expected = kind.bytes.size() <= 16384 ? readerResult(*reader, kept, kind.bytes) : std::nullopt;
        // The reader takes every record of four bytes or more.
        EXPECT_EQ(expected.has_value(), kind.bytes.size() >= 4 && kind.bytes.size() <= 16384);
        for (bool active : {false, true}) {
            if (active) {
                ASSERT_TRUE(plugin->activate(48000, 1, 256));
            }
            // Back to the kept state before each attempt. A record may replace just a part of the
            // values, and the rest would otherwise come from the kind before.
            ASSERT_TRUE(plugin->load(kept));
            // The piece size varies with the length, from 1 to 7 bytes, so the cuts between reads
            // fall at different places in the header and entries. 96 bytes, for example, come in
            // pieces of 6.
            EXPECT_EQ(plugin->load(kind.bytes, kind.bytes.size() % 7 + 1), expected.has_value())
                << (active ? "active" : "inactive");
            std::vector<uint8_t> now;
            ASSERT_TRUE(plugin->save(now));
            // A taken record must give the reader's exact result, a refused one the kept bytes. In
            // the active round no block runs between load and save, so the save must already
            // include a load the audio side has not seen.
            EXPECT_EQ(now, expected ? *expected : kept) << (active ? "active" : "inactive");
            if (active) plugin->deactivate();
        }
    }
    EXPECT_TRUE(host.violations().empty());

    // A stream that fails part-way, and a full output stream.
    ASSERT_TRUE(plugin->load(kept));
    const auto* state = plugin->extension<clap_plugin_state>(CLAP_EXT_STATE);
    struct Failing {
        int calls = 0;
    } failing;
    // The first read delivers ten bytes and the second reports an error. Ten bytes would be enough
    // for the reader, so if the load succeeded, the plug-in would have taken the error for the end
    // of the stream.
    const clap_istream broken{&failing, [](const clap_istream* s, void* buffer, uint64_t size) -> int64_t {
                                  auto* f = static_cast<Failing*>(s->ctx);
                                  if (f->calls++ > 0) return -1;
                                  std::memset(buffer, 0x50, std::min<uint64_t>(size, 10));
                                  return 10;
                              }};
    EXPECT_FALSE(state->load(plugin->plugin(), &broken));
    // This stream accepts nothing and reports 0 bytes written each time. The save has to give up,
    // since trying again would go on for ever.
    const clap_ostream full{nullptr, [](const clap_ostream*, const void*, uint64_t) -> int64_t { return 0; }};
    EXPECT_FALSE(state->save(plugin->plugin(), &full));
    std::vector<uint8_t> now;
    ASSERT_TRUE(plugin->save(now));
    // Neither the broken load nor the failed save may leave a trace.
    EXPECT_EQ(now, kept);
}

// ---------------------------------------------------------------------------------------------
// Presets

TEST(ClapPresets, DiscoveryListsTheNineWithLoadKeysForBothPlugins) {
    auto module = loadModule();
    ASSERT_TRUE(module);
    std::string error;
    const auto presets = claphost::discoverPresets(*module, error);
    EXPECT_TRUE(error.empty()) << error;
    // In load key order: the name at index i belongs to key i + 1.
    const char* names[] = {"Male Vocals Smooth",     "Female Vocals Smooth",  "Male Vocals Smoother",
                           "Female Vocals Smoother", "Choir M only",          "Kids Choir M only",
                           "Drum Overheads S only",  "Mastering MS De-Esser", "Rock Mastering M only"};
    ASSERT_EQ(presets.size(), 9u);
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(presets[i].name, names[i]);
        EXPECT_EQ(presets[i].loadKey, std::to_string(i + 1));
        // Each preset is offered for both plug-ins; the part before the colon is the plug-in
        // format and the rest the identifier.
        EXPECT_EQ(presets[i].pluginIds,
                  (std::vector<std::string>{"clap:tzm.deesser.stereo", "clap:tzm.deesser.mono"}));
        EXPECT_EQ(presets[i].flags, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
    }
    // The factory makes only its own provider.
    const auto* factory =
        static_cast<const clap_preset_discovery_factory*>(module->factory(CLAP_PRESET_DISCOVERY_FACTORY_ID));
    // One provider exists, so index 1 is the first that must give null.
    ASSERT_EQ(factory->count(factory), 1u);
    EXPECT_EQ(factory->get_descriptor(factory, 1), nullptr);
}

TEST(ClapPresets, PresetLoadGivesTheProgramsStoredValues) {
    auto module = loadModule();
    ASSERT_TRUE(module);
    Host host;
    for (const char* id : {kStereo, kMono}) {
        auto plugin = makeInstance(*module, host, id);
        ASSERT_TRUE(plugin);
        for (int preset = 1; preset <= 9; ++preset) {
            // The counts below are meant per load. Without this they would add up over the nine
            // presets and both plug-ins.
            host.clearCalls();
            ASSERT_TRUE(plugin->loadPreset(std::to_string(preset)));
            std::vector<uint8_t> state;
            ASSERT_TRUE(plugin->save(state));
            // The same record is expected of mono, so its state keeps the entry for Mode although
            // it shows no such parameter.
            EXPECT_EQ(state, presetRecord(preset)) << preset;
            // One load makes exactly one report of each sort: the location kind and key that were
            // loaded, that the project has changed, and that the values must be read again.
            EXPECT_EQ(host.count("preset_load.loaded 1 " + std::to_string(preset)), 1);
            EXPECT_EQ(host.count("state.mark_dirty"), 1);
            EXPECT_EQ(host.count("params.rescan 1"), 1);
        }
    }
    // The stored bit patterns themselves: S-Reduction of preset 1 and 9.
    Host other;
    auto plugin = makeInstance(*module, other);
    ASSERT_TRUE(plugin->loadPreset("1"));
    std::vector<uint8_t> state;
    ASSERT_TRUE(plugin->save(state));
    // Offset 64 is the value for setting A in entry 3, S-Reduction. The bits are the float nearest
    // to 0.535, which is 10.7 on the scale of 20.
    EXPECT_EQ(readBE(state, 24 + 12 * 3 + 4), 0x3F08F5C2u);
    ASSERT_TRUE(plugin->loadPreset("9"));
    ASSERT_TRUE(plugin->save(state));
    EXPECT_EQ(readBE(state, 24 + 12 * 3 + 4), 0x3F07AE15u);
    // These bits are the float nearest to 0.53. It is not exact, so 20 times it is compared with a
    // small tolerance.
    EXPECT_NEAR(plugin->value(kReductionId), 10.6, 1e-5);
    EXPECT_EQ(plugin->value(kModeId), 1.0);
}

TEST(ClapPresets, UnknownKeysAndLocationsAreRefused) {
    auto module = loadModule();
    ASSERT_TRUE(module);
    Host host;
    auto plugin = makeInstance(*module, host);
    ASSERT_TRUE(plugin);
    std::vector<uint8_t> before, after;
    ASSERT_TRUE(plugin->save(before));
    // Keys must match exactly. 0 and 10 lie just outside 1 to 9, and \"1 \" is refused for its
    // blank, unlike parameter texts, where blanks around a number are ignored.
    for (const char* key : {"0", "10", "", "1 ", "one", "-1"})
        EXPECT_FALSE(plugin->loadPreset(key)) << key;
    const auto* load = plugin->extension<clap_plugin_preset_load>(CLAP_EXT_PRESET_LOAD);
    EXPECT_FALSE(
        load->from_location(plugin->plugin(), CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, nullptr));
    // The key is a good one, so the refusal must come from the location kind: the presets live in
    // the plug-in and not in a file.
    EXPECT_FALSE(load->from_location(plugin->plugin(), CLAP_PRESET_DISCOVERY_LOCATION_FILE, "/tmp/x", "1"));
    ASSERT_TRUE(plugin->save(after));
    EXPECT_EQ(before, after);
    int errors = 0;
    // rfind with position 0 looks at the start of the string alone, a test for the prefix, and the
    // comparison adds 1 or 0.
    for (const auto& call : host.calls())
        errors += call.rfind("preset_load.on_error", 0) == 0;
    // Six refused keys, the null key and the file location: each refusal must be reported to the
    // host exactly once.
    EXPECT_EQ(errors, 8);
}

} // namespace
