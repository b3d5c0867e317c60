// The built TZMDeEsser.clap in a host that does what hosts may do and more: null channel pointers in
// long blocks of both precisions, absurd sample rates, the main thread's changes while active meeting
// the host's own values in flush, loads that are refused in the middle of others, the bypass through
// save and load, and every entry point of an instance whose init never ran or failed. Run under
// AddressSanitizer in the sanitizer build.
#include "ClapFixture.h"

#include <cfloat>
#include <limits>

namespace {

using claphost::Host;
using claphost::InputEvents;
using claphost::Instance;
using claphost::OutputEvents;

std::vector<uint8_t> saved(const Instance& plugin) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(plugin.save(bytes));
    return bytes;
}

// The plug-in's audio from here on equals the effect linked into the test set up with record (and the
// bypass) before its first block, bit for bit, in blocks of 512.
template <typename Sample>
::testing::AssertionResult rendersAsTheRenderer(Instance& plugin, const std::vector<uint8_t>& record,
                                                bool bypassed = false, int frames = 512 * 8) {
    DirectEffect direct(2, 48000, 512, &record);
    if (bypassed) {
        direct.effect->setBypass(true);
        direct.effect->prepareToProcess();
    }
    auto input = testSignal<Sample>(2, frames);
    auto viaPlugin = input, viaEffect = input;
    for (int at = 0; at < frames; at += 512) {
        auto in = pointers(input, static_cast<size_t>(at));
        auto out = pointers(viaPlugin, static_cast<size_t>(at));
        if (plugin.process(512, in.data(), out.data(), 2) != CLAP_PROCESS_CONTINUE)
            return ::testing::AssertionFailure() << "process failed";
        auto dOut = pointers(viaEffect, static_cast<size_t>(at));
        direct.process(in.data(), dOut.data(), 512);
    }
    if (!bitsEqual(viaPlugin, viaEffect)) return ::testing::AssertionFailure() << "the audio differs";
    return ::testing::AssertionSuccess();
}

// A record of the effect linked in: preset number with S-Reduction (user units, 0 to 20) changed.
std::vector<uint8_t> presetWithReduction(int preset, double reduction) {
    DirectEffect direct(2, 48000, 512);
    const auto record = presetRecord(preset);
    direct.effect->readState(record.data(), static_cast<int32_t>(record.size()), false);
    direct.effect->setParameterNormalized(3, static_cast<float>(reduction / 20.0), false, true);
    std::vector<uint8_t> out(static_cast<size_t>(direct.effect->writeState(nullptr, 0)));
    direct.effect->writeState(out.data(), static_cast<int32_t>(out.size()));
    return out;
}

// ---------------------------------------------------------------------------------------------
// A null pointer for one channel, in blocks far beyond the scratch the plug-in has for missing
// channels: the block is cut into pieces the scratch holds, and the channels there are the effect's
// run over the same pieces (the missing input as silence).

struct NullChannelCase {
    uint32_t frames;
    bool input; // the null pointer is an input's (else an output's)
    int channel;
};

template <typename Sample>
void runNullChannel(const claphost::Module& module, const NullChannelCase& c) {
    SCOPED_TRACE(::testing::Message() << c.frames << " frames, " << (sizeof(Sample) * 8) << " bit, "
                                      << (c.input ? "input " : "output ") << c.channel << " null");
    Host host;
    auto plugin = makeInstance(module, host);
    ASSERT_TRUE(plugin);
    ASSERT_TRUE(plugin->activate(48000, 1, c.frames));
    ASSERT_TRUE(plugin->startProcessing());
    auto input = testSignal<Sample>(2, static_cast<int>(c.frames));
    auto output = input;
    auto in = pointers(input);
    auto out = pointers(output);
    (c.input ? in : out)[static_cast<size_t>(c.channel)] = nullptr;
    ASSERT_EQ(plugin->process(c.frames, in.data(), out.data(), 2), CLAP_PROCESS_CONTINUE);

    auto reference = input;
    if (c.input)
        std::fill(reference[static_cast<size_t>(c.channel)].begin(),
                  reference[static_cast<size_t>(c.channel)].end(), Sample(0));
    auto expected = reference;
    DirectEffect direct(2, 48000, static_cast<int>(c.frames));
    for (uint32_t at = 0; at < c.frames; at += 4096) {
        const auto piece = static_cast<int>(std::min<uint32_t>(4096, c.frames - at));
        auto rIn = pointers(reference, at);
        auto rOut = pointers(expected, at);
        direct.process(rIn.data(), rOut.data(), piece);
    }
    for (int ch = 0; ch < 2; ++ch) {
        if (!c.input && ch == c.channel) continue; // written into the discard area
        EXPECT_EQ(std::memcmp(output[static_cast<size_t>(ch)].data(),
                              expected[static_cast<size_t>(ch)].data(), c.frames * sizeof(Sample)),
                  0)
            << "channel " << ch;
    }
}

TEST(ClapHostile, NullChannelPointersInLongBlocksOfBothPrecisions) {
    auto module = loadModule();
    ASSERT_TRUE(module);
    const NullChannelCase cases[] = {
        {4097, true, 0},    {4097, false, 1},    {65536, true, 1},    {65536, false, 0},
        {1000000, true, 0}, {1000000, false, 1}, {1000000, false, 0},
    };
    for (const auto& c : cases) {
        runNullChannel<float>(*module, c);
        runNullChannel<double>(*module, c);
    }
}

// A block longer than the activation's maximum (a host that breaks its word): processed in pieces
// of that maximum, the effect's run over the same pieces, never the stale contents of the host's
// buffers; also with a missing input channel, whose pieces the scratch holds as well.

struct LongBlockCase {
    uint32_t maxFrames;
    uint32_t frames;
    bool nullInput; // channel 1's input pointer is null (it reads silence)
};

template <typename Sample>
void runLongBlock(const claphost::Module& module, const LongBlockCase& c) {
    SCOPED_TRACE(::testing::Message()
                 << c.frames << " frames after activate(.., " << c.maxFrames << "), " << (sizeof(Sample) * 8)
                 << " bit" << (c.nullInput ? ", input 1 null" : ""));
    Host host;
    auto plugin = makeInstance(module, host);
    ASSERT_TRUE(plugin);
    ASSERT_TRUE(plugin->activate(48000, 1, c.maxFrames));
    ASSERT_TRUE(plugin->startProcessing());
    const auto input = testSignal<Sample>(2, static_cast<int>(c.frames));
    auto source = input;
    constexpr Sample kStale = Sample(1234.5);
    std::vector<std::vector<Sample>> output(2, std::vector<Sample>(c.frames, kStale));
    auto in = pointers(source);
    auto out = pointers(output);
    if (c.nullInput) in[1] = nullptr;
    ASSERT_EQ(plugin->process(c.frames, in.data(), out.data(), 2), CLAP_PROCESS_CONTINUE);

    auto reference = input;
    if (c.nullInput) std::fill(reference[1].begin(), reference[1].end(), Sample(0));
    auto expected = reference;
    DirectEffect direct(2, 48000, static_cast<int>(c.maxFrames));
    for (uint32_t at = 0; at < c.frames; at += c.maxFrames) {
        const auto piece = static_cast<int>(std::min(c.maxFrames, c.frames - at));
        auto rIn = pointers(reference, at);
        auto rOut = pointers(expected, at);
        direct.process(rIn.data(), rOut.data(), piece);
    }
    EXPECT_TRUE(bitsEqual(output, expected));
    EXPECT_FALSE(bitsEqual(output, reference)) << "the de-esser changed nothing";
}

TEST(ClapHostile, BlocksLongerThanTheActivationsMaximumRunInPiecesOfIt) {
    auto module = loadModule();
    ASSERT_TRUE(module);
    const LongBlockCase cases[] = {
        {1, 600, false},   {32, 1000, false},   {256, 257, false},   {512, 2048, false},
        {512, 2048, true}, {5000, 12000, true}, {4096, 9000, false},
    };
    for (const auto& c : cases) {
        runLongBlock<float>(*module, c);
        runLongBlock<double>(*module, c);
    }
}

// ---------------------------------------------------------------------------------------------
// Sample rates: the effect runs at any rate a float holds as a positive, finite number; anything
// else is refused at activate and leaves the instance inactive, and a sound rate then works.

TEST(ClapHostile, AbsurdSampleRatesAreRefusedAtActivate) {
    auto module = loadModule();
    ASSERT_TRUE(module);
    Host host;
    auto plugin = makeInstance(*module, host);
    ASSERT_TRUE(plugin);
    const double refused[] = {1e-300,
                              1e300,
                              0.0,
                              -48000.0,
                              1e-50, // a float reads it as 0
                              4e38,  // beyond the largest float
                              std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()};
    auto audio = testSignal<float>(2, 256);
    auto p = pointers(audio);
    for (double rate : refused) {
        EXPECT_FALSE(plugin->activate(rate, 1, 256)) << rate;
        EXPECT_EQ(plugin->process(256, p.data(), p.data(), 2), CLAP_PROCESS_ERROR) << rate;
    }
    for (double rate : {8000.0, 44100.0, 192000.0, 768000.0}) {
        ASSERT_TRUE(plugin->activate(rate, 1, 256)) << rate;
        ASSERT_TRUE(plugin->startProcessing());
        EXPECT_EQ(plugin->process(256, p.data(), p.data(), 2), CLAP_PROCESS_CONTINUE) << rate;
        for (const auto& channel : audio)
            for (float s : channel)
                ASSERT_TRUE(std::isfinite(s)) << rate;
        plugin->stopProcessing();
        plugin->deactivate();
    }
    // A refused rate after a sound one: still inactive, nothing of the refused rate kept.
    ASSERT_TRUE(plugin->activate(48000, 1, 512));
    EXPECT_FALSE(plugin->activate(1e300, 1, 512));
    ASSERT_TRUE(plugin->activate(48000, 1, 512));
    ASSERT_TRUE(plugin->startProcessing());
    EXPECT_TRUE(rendersAsTheRenderer<float>(*plugin, saved(*plugin)));
    EXPECT_TRUE(host.violations().empty());
}

// ---------------------------------------------------------------------------------------------
// The main thread's changes made while active, before the host's next process or flush: a flush's
// own values are newer and win; a refused load changes nothing; the newest accepted change reaches
// the audio, however many came before it.

struct PendingCase {
    const char* name;
    void (*mainThread)(Instance& plugin); // while active and unprocessed
    int preset;                           // the factory preset the plug-in then holds
    bool flushReduction3;                 // then a flush with the host's S-Reduction 3
};

void garbageAfterPreset(Instance& plugin) {
    EXPECT_TRUE(plugin.loadPreset("4"));
    EXPECT_FALSE(plugin.load({0x50, 0x6D, 0x74})); // no record of any version
    EXPECT_FALSE(plugin.load(std::vector<uint8_t>(20000, 0x50)));
    EXPECT_FALSE(plugin.loadPreset("12"));
}

const PendingCase kPendingCases[] = {
    {"preset 1, then the host's S-Reduction 3 in a flush",
     [](Instance& plugin) { EXPECT_TRUE(plugin.loadPreset("1")); }, 1, true},
    {"a state load, then the host's S-Reduction 3 in a flush",
     [](Instance& plugin) { EXPECT_TRUE(plugin.load(presetRecord(8))); }, 8, true},
    {"refused loads after an accepted one", garbageAfterPreset, 4, false},
    {"refused loads after an accepted one, then a flush", garbageAfterPreset, 4, true},
    {"3000 loads, the newest reaches the audio",
     [](Instance& plugin) {
         for (int i = 0; i < 3000; ++i)
             EXPECT_TRUE(plugin.loadPreset(std::to_string(i % 9 + 1)));
     },
     3, true},
};

TEST(ClapHostile, MainThreadChangesWhileActiveAgainstTheHostsValues) {
    auto module = loadModule();
    ASSERT_TRUE(module);
    for (const auto& c : kPendingCases) {
        SCOPED_TRACE(c.name);
        Host host;
        auto plugin = makeInstance(*module, host);
        ASSERT_TRUE(plugin);
        ASSERT_TRUE(plugin->activate(48000, 1, 512));
        c.mainThread(*plugin);
        const auto expected = c.flushReduction3 ? presetWithReduction(c.preset, 3.0) : presetRecord(c.preset);
        if (c.flushReduction3) {
            InputEvents events;
            events.paramValue(0, kReductionId, 3.0);
            plugin->flush(&events, nullptr);
            EXPECT_EQ(plugin->value(kReductionId), 3.0);
        }
        EXPECT_EQ(saved(*plugin), expected);
        ASSERT_TRUE(plugin->startProcessing());
        EXPECT_TRUE(rendersAsTheRenderer<float>(*plugin, expected));
        EXPECT_EQ(saved(*plugin), expected);
        EXPECT_TRUE(host.violations().empty());
    }
}

// ---------------------------------------------------------------------------------------------
// The host's bypass is part of the saved state: a fresh instance restored from it is bypassed,
// active or not; a state saved unbypassed is the effect's own record, byte for byte; records
// without the bypass (older saves, older records without magic, the factory presets) leave it as it
// is.

struct BypassCase {
    const char* name;
    bool bypassBeforeSave;
    bool loadWhileActive;
    bool startBypassed; // the instance that loads is bypassed before
};

TEST(ClapHostile, BypassThroughSaveAndLoad) {
    auto module = loadModule();
    ASSERT_TRUE(module);
    const BypassCase cases[] = {
        {"saved bypassed, loaded inactive", true, false, false},
        {"saved bypassed, loaded active", true, true, false},
        {"saved bypassed into a bypassed instance", true, true, true},
        {"saved unbypassed", false, false, false},
        {"saved unbypassed into a bypassed instance", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        auto first = makeInstance(*module, host);
        ASSERT_TRUE(first);
        ASSERT_TRUE(first->loadPreset("6"));
        InputEvents events;
        events.paramValue(0, kBypassId, c.bypassBeforeSave ? 1.0 : 0.0);
        first->flush(&events, nullptr);
        const auto state = saved(*first);
        if (!c.bypassBeforeSave) {
            EXPECT_EQ(state, presetRecord(6));
        } else {
            // One more entry, 'Byps', which the effect's own reader skips.
            ASSERT_EQ(state.size(), presetRecord(6).size() + 12);
            DirectEffect reader(2, 48000, 512, &state);
            DirectEffect preset(2, 48000, 512);
            const auto record = presetRecord(6);
            preset.effect->readState(record.data(), static_cast<int32_t>(record.size()), false);
            for (int32_t i = 0; i < 6; ++i)
                EXPECT_EQ(reader.effect->getParameterNormalized(i), preset.effect->getParameterNormalized(i));
        }

        auto second = makeInstance(*module, host);
        ASSERT_TRUE(second);
        if (c.startBypassed) {
            InputEvents on;
            on.paramValue(0, kBypassId, 1.0);
            second->flush(&on, nullptr);
        }
        if (c.loadWhileActive) {
            ASSERT_TRUE(second->activate(48000, 1, 512));
        }
        ASSERT_TRUE(second->load(state));
        const bool bypassed = c.bypassBeforeSave || c.startBypassed;
        EXPECT_EQ(second->value(kBypassId), bypassed ? 1.0 : 0.0);
        EXPECT_EQ(saved(*second).size(), presetRecord(6).size() + (bypassed ? 12 : 0));
        if (c.bypassBeforeSave) {
            EXPECT_EQ(saved(*second), state);
        }
        if (!c.loadWhileActive) {
            ASSERT_TRUE(second->activate(48000, 1, 512));
        }
        ASSERT_TRUE(second->startProcessing());
        EXPECT_TRUE(rendersAsTheRenderer<float>(*second, presetRecord(6), bypassed));
        EXPECT_EQ(second->value(kBypassId), bypassed ? 1.0 : 0.0);
    }
    // A factory preset (no bypass entry) leaves a bypassed instance bypassed.
    Host host;
    auto plugin = makeInstance(*module, host);
    InputEvents on;
    on.paramValue(0, kBypassId, 1.0);
    plugin->flush(&on, nullptr);
    ASSERT_TRUE(plugin->load(presetRecord(2)));
    EXPECT_EQ(plugin->value(kBypassId), 1.0);
    // So does an older record without magic, whose values the effect takes by position: setting A,
    // then Setting and Mode of A (mid and side) and of B.
    const std::vector<uint8_t> older = {0, 0, 0, 0, 0, 0, 0, 0, 0x3F, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(plugin->load(older));
    EXPECT_EQ(plugin->value(kBypassId), 1.0);
    EXPECT_EQ(plugin->value(kModeId), 3.0);
}

// ---------------------------------------------------------------------------------------------
// Broken call orders: every entry point of an instance whose init never ran refuses or does nothing,
// and destroy frees it; an init refused by the host's thread check says why and still lets destroy
// free the instance.

void callEverything(const clap_plugin* p) {
    EXPECT_FALSE(p->activate(p, 48000, 1, 512));
    EXPECT_FALSE(p->start_processing(p));
    p->stop_processing(p);
    p->reset(p);
    clap_process process{};
    EXPECT_EQ(p->process(p, &process), CLAP_PROCESS_ERROR);
    p->deactivate(p);
    p->on_main_thread(p);
    if (const auto* ports =
            static_cast<const clap_plugin_audio_ports*>(p->get_extension(p, CLAP_EXT_AUDIO_PORTS))) {
        ports->count(p, true);
        clap_audio_port_info info{};
        ports->get(p, 0, false, &info);
    }
    if (const auto* params = static_cast<const clap_plugin_params*>(p->get_extension(p, CLAP_EXT_PARAMS))) {
        EXPECT_EQ(params->count(p), 0u);
        clap_param_info info{};
        EXPECT_FALSE(params->get_info(p, 0, &info));
        double value = 0;
        EXPECT_FALSE(params->get_value(p, kReductionId, &value));
        char text[64];
        EXPECT_FALSE(params->value_to_text(p, kReductionId, 3.0, text, sizeof text));
        EXPECT_FALSE(params->text_to_value(p, kReductionId, "3", &value));
        InputEvents events;
        events.paramValue(0, kReductionId, 3.0);
        OutputEvents out;
        params->flush(p, events.list(), out.list());
        EXPECT_TRUE(out.events.empty());
    }
    if (const auto* state = static_cast<const clap_plugin_state*>(p->get_extension(p, CLAP_EXT_STATE))) {
        std::vector<uint8_t> sink;
        const clap_ostream os{&sink, [](const clap_ostream* s, const void* data, uint64_t size) -> int64_t {
                                  auto* v = static_cast<std::vector<uint8_t>*>(s->ctx);
                                  v->insert(v->end(), static_cast<const uint8_t*>(data),
                                            static_cast<const uint8_t*>(data) + size);
                                  return static_cast<int64_t>(size);
                              }};
        EXPECT_FALSE(state->save(p, &os));
        const clap_istream is{nullptr, [](const clap_istream*, void*, uint64_t) -> int64_t { return 0; }};
        EXPECT_FALSE(state->load(p, &is));
    }
    for (const char* id : {CLAP_EXT_PRESET_LOAD, CLAP_EXT_PRESET_LOAD_COMPAT}) {
        if (const auto* load = static_cast<const clap_plugin_preset_load*>(p->get_extension(p, id))) {
            EXPECT_FALSE(load->from_location(p, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "1"));
        }
    }
    if (const auto* latency =
            static_cast<const clap_plugin_latency*>(p->get_extension(p, CLAP_EXT_LATENCY))) {
        EXPECT_EQ(latency->get(p), 0u);
    }
    if (const auto* gui = static_cast<const clap_plugin_gui*>(p->get_extension(p, CLAP_EXT_GUI))) {
        EXPECT_FALSE(gui->create(p, CLAP_WINDOW_API_X11, false));
        uint32_t w = 0, h = 0;
        EXPECT_FALSE(gui->get_size(p, &w, &h));
        EXPECT_FALSE(gui->show(p));
        EXPECT_FALSE(gui->hide(p));
        gui->destroy(p);
    }
    if (const auto* timers =
            static_cast<const clap_plugin_timer_support*>(p->get_extension(p, CLAP_EXT_TIMER_SUPPORT)))
        timers->on_timer(p, 0);
}

TEST(ClapHostile, EntryPointsOfAnInstanceWhoseInitNeverRan) {
    auto module = loadModule();
    ASSERT_TRUE(module);
    Host host;
    for (const char* id : {kStereo, kMono}) {
        const clap_plugin_factory* factory = module->pluginFactory();
        const clap_plugin* p = factory->create_plugin(factory, host.record(), id);
        ASSERT_NE(p, nullptr);
        callEverything(p);
        p->destroy(p);
    }
    EXPECT_TRUE(host.logMessages().empty());
}

TEST(ClapHostileDeathTest, AnInitTheThreadCheckRefusesSaysSoAndDestroyStillFrees) {
    auto module = loadModule();
    ASSERT_TRUE(module);
    Host host;
    const clap_plugin_factory* factory = module->pluginFactory();
    const clap_plugin* p = factory->create_plugin(factory, host.record(), kStereo);
    ASSERT_NE(p, nullptr);
    EXPECT_DEBUG_DEATH(
        {
            host.pretendOffMainThread(true);
            const bool initialised = p->init(p);
            EXPECT_FALSE(initialised);
            p->destroy(p); // refused before: the instance leaked
            host.pretendOffMainThread(false);
        },
        "wrong thread");
#ifdef NDEBUG
    const auto messages = host.logMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("TZM De-Esser: init called on the wrong thread"), std::string::npos);
#else
    p->destroy(p); // in the test's own process the instance was never initialised
#endif
}

} // namespace
