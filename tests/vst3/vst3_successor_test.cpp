// The VST 3 plug-in as the successor of the VST 2.4 one: chunks taken from the VST 2.4 build through
// its entry point, wrapped as a host that swaps the plug-ins hands them over (the 'FBCh' bank and the
// 'FPCh' program container, each with and without the 'VstW' bypass record, and the bare chunks), are
// loaded into a fresh VST 3 instance and compared with a fresh VST 2.4 instance that got the chunk
// through effSetChunk: every parameter, the state record, the programs and a render, bit for bit.
// Hostile containers are refused with the state kept.
#include "Vst3Fixture.h"

#include "PluginFixture.h"
#include "vst2_abi.h"

#include <functional>

using namespace vst3;

namespace {

// Ordered by VST 2.4 parameter index, so kIds[i] and getParameter(i) mean the same control;
// kIds[3] is the reduction. Bypass is no parameter there and is compared separately.
constexpr ParamID kIds[6] = {kIdSetting, kIdMode, kIdActive, kIdReduction, kIdAuto, kIdFilter};

// Most significant byte first, over four bytes that must already exist in v.
void putBE(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v[at + static_cast<size_t>(i)] = static_cast<uint8_t>(x >> (24 - 8 * i));
}

// The containers as such a host writes them (big-endian; the bank's chunk at 160, the program's at 60).
std::vector<uint8_t> wrap(const std::vector<uint8_t>& chunk, bool bank, bool bypassRecord, bool bypassed) {
    const size_t header = bank ? 160 : 60;
    std::vector<uint8_t> v(header + chunk.size());
    putBE(v, 0, 0x43636E4B); // 'CcnK'
    // Counts the bytes after this field, hence the total less 8.
    putBE(v, 4, static_cast<uint32_t>(v.size() - 8));
    putBE(v, 8, bank ? 0x46424368 : 0x46504368); // 'FBCh' / 'FPCh'
    putBE(v, 12, bank ? 2 : 1);
    putBE(v, 16, 0x545A4431); // 'TZD1'
    putBE(v, 20, 1100);
    putBE(v, 24, bank ? 32 : 6);
    // Offset 28 holds the current program in a bank and the name in a program. The zero-filled
    // vector ends the name after its five letters.
    if (bank)
        putBE(v, 28, 0);
    else
        std::memcpy(v.data() + 28, "Saved", 5);
    putBE(v, header - 4, static_cast<uint32_t>(chunk.size()));
    std::copy(chunk.begin(), chunk.end(), v.begin() + static_cast<long>(header));
    if (!bypassRecord) return v;
    std::vector<uint8_t> w(16);
    putBE(w, 0, 0x56737457); // 'VstW'
    putBE(w, 4, 8);
    putBE(w, 8, 1);
    // The record's last word carries the bypass, which the chunk itself does not.
    putBE(w, 12, bypassed ? 1 : 0);
    w.insert(w.end(), v.begin(), v.end());
    return w;
}

// `make` brings a VST 2.4 instance into the state to be saved. `bypassed` stands apart from it
// because bypass travels in the 'VstW' record, and the test sets it on the reference by hand.
struct Situation {
    const char* what;
    std::function<void(vsthost::Plugin&)> make;
    bool bypassed;
};

// Returns the left output followed by the right, so 512 frames give 1024 samples and one
// comparison covers both channels. It has to feed the same input as vst3Render for the bits to
// match.
std::vector<float> vst2Render(vsthost::Plugin& p, int32_t frames) {
    std::vector<float> l = testSignal<float>(frames, 1), r = testSignal<float>(frames, 2), ol(frames),
                       orr(frames);
    const float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
    p.processFloat(in, out, frames);
    ol.insert(ol.end(), orr.begin(), orr.end());
    return ol;
}

// Joins the channels in the same order as vst2Render.
std::vector<float> vst3Render(vst3host::Instance& instance, int32_t frames) {
    auto out = renderThrough<float>(instance, frames);
    out[0].insert(out[0].end(), out[1].begin(), out[1].end());
    return out[0];
}

// Answers null when the module does not load, so callers assert on it. Rate and block size equal
// those the VST 3 instance is started with; otherwise the renders could not be compared.
std::unique_ptr<vsthost::Plugin> freshVst2() {
    vsthost::HostConfig config;
    config.playing = true; // a VST 3 host without transport counts as playing
    auto p = loadPlugin(config);
    if (p) {
        p->setSampleRate(48000);
        p->setBlockSize(512);
    }
    return p;
}

TEST(Vst3Successor, Vst2ChunksOpenInTheVst3Plugin) {
    auto module = loadVst3Module();
    ASSERT_TRUE(module);
    const std::vector<Situation> situations = {
        {"factory preset 6", [](vsthost::Plugin& p) { p.setProgram(6); }, false},
        {"user setting with B",
         [](vsthost::Plugin& p) {
             // Parameter 3 is written before and after parameter 0 switches, so the chunk is taken
             // after edits under both settings.
             p.setParameter(3, 0.3f);
             p.setParameter(0, 1.0f);
             p.setParameter(3, 0.85f);
             p.setParameter(1, 1.0f);
             p.setParameter(5, 1.0f);
         },
         false},
        {"bank with edited programs",
         [](vsthost::Plugin& p) {
             // Edits programs 2 and 5, then leaves 0 current, so the bank chunk has to carry edits
             // of programs that are not selected. Program 2 is checked again after the load.
             p.setProgram(2);
             p.setParameter(3, 0.123f);
             p.setProgram(5);
             p.setParameter(0, 1.0f);
             p.setParameter(4, 0.0f);
             p.setProgram(0);
             p.setParameter(3, 0.77f);
         },
         false},
        {"bypassed", [](vsthost::Plugin& p) { p.setProgram(8); }, true},
    };
    struct Form {
        const char* what;
        bool bank, container, bypassRecord;
    } forms[] = {{"FBCh bank", true, true, false},        {"VstW + FBCh bank", true, true, true},
                 {"FPCh program", false, true, false},    {"VstW + FPCh program", false, true, true},
                 {"bare bank chunk", true, false, false}, {"bare program chunk", false, false, false}};
    int compared = 0;
    for (const Situation& s : situations) {
        auto source = freshVst2();
        ASSERT_TRUE(source);
        s.make(*source);
        const std::vector<uint8_t> bankChunk = source->getChunk(false), programChunk = source->getChunk(true);
        ASSERT_FALSE(bankChunk.empty());
        ASSERT_FALSE(programChunk.empty());
        for (const Form& f : forms) {
            // Only the 'VstW' record can carry the bypass; in the other forms it would be lost and
            // the comparison would fail. Two of the six forms remain.
            if (s.bypassed && !f.bypassRecord) continue;
            SCOPED_TRACE(::testing::Message() << s.what << ", " << f.what);
            const std::vector<uint8_t>& chunk = f.bank ? bankChunk : programChunk;
            const std::vector<uint8_t> stream =
                f.container ? wrap(chunk, f.bank, f.bypassRecord, s.bypassed) : chunk;
            // The VST 2.4 plug-in after effSetChunk (and the host's bypass).
            auto reference = freshVst2();
            ASSERT_TRUE(reference);
            // setChunk's second argument asks for a single program, the opposite of f.bank.
            ASSERT_EQ(reference->setChunk(chunk, !f.bank), 1);
            if (s.bypassed) reference->dispatch(effSetBypass, 0, 1);
            // A fresh VST 3 instance handed the stream.
            auto instance = makeVst3Instance(*module);
            ASSERT_TRUE(instance);
            ASSERT_TRUE(instance->loadState(stream));
            // The controller's values are doubles and the VST 2.4 ones floats, so they are
            // narrowed first and then compared exactly.
            for (int32_t i = 0; i < 6; ++i)
                EXPECT_EQ(static_cast<float>(instance->controller->getParamNormalized(kIds[i])),
                          reference->getParameter(i))
                    << "parameter " << i;
            EXPECT_EQ(instance->controller->getParamNormalized(kIdBypass), s.bypassed ? 1.0 : 0.0);
            std::vector<uint8_t> state;
            ASSERT_TRUE(instance->saveState(state));
            // The state starts with the 96 bytes of the VST 2.4 program chunk; the bypass flag is
            // found behind them, at byte 103.
            EXPECT_EQ(std::vector<uint8_t>(state.begin(), state.begin() + 96), reference->getChunk(true));
            EXPECT_EQ(state[103], s.bypassed ? 1 : 0);
            // Processing starts on both sides only after the load and the state checks, so the
            // first block meets the same settings in each.
            reference->resume();
            ASSERT_TRUE(instance->start(48000, 512, kSample32));
            // Four blocks in a row, 2048 frames, also compare what the processing carries over
            // from one block to the next.
            for (int block = 0; block < 4; ++block)
                EXPECT_TRUE(sameBits(vst3Render(*instance, 512), vst2Render(*reference, 512)))
                    << "block " << block;
            // The bank's programs came along: program 2 as the VST 2.4 plug-in has it.
            if (f.bank && std::strcmp(s.what, "bank with edited programs") == 0) {
                reference->setProgram(2);
                vst3host::ParameterChanges changes;
                // Ten programs spread over 0 to 1, so program i sits at i / 9 and program 2 at
                // about 0.222.
                changes.add(kIdProgram, 0, 2 / 9.0);
                // Processor and controller keep separate values: the point in `changes` reaches
                // the first, this call the second. Both are read below.
                instance->controller->setParamNormalized(kIdProgram, 2 / 9.0);
                instance->process<float>(nullptr, nullptr, 0, &changes);
                ASSERT_TRUE(instance->saveState(state));
                EXPECT_EQ(std::vector<uint8_t>(state.begin(), state.begin() + 96), reference->getChunk(true));
                EXPECT_EQ(static_cast<float>(instance->controller->getParamNormalized(kIdReduction)),
                          reference->getParameter(3));
            }
            ++compared;
        }
    }
    // Three situations in six forms and the bypassed one in two make 20. A combination skipped by
    // mistake shows up here.
    EXPECT_EQ(compared, 3 * 6 + 2);
}

TEST(Vst3Successor, HostileContainersAreRefused) {
    auto module = loadVst3Module();
    ASSERT_TRUE(module);
    auto source = freshVst2();
    ASSERT_TRUE(source);
    source->setProgram(3);
    const std::vector<uint8_t> bank = source->getChunk(false), program = source->getChunk(true);
    // The 16-byte 'VstW' record comes first, so container offsets below are written as 16 +
    // offset. Most cases copy this stream and spoil one field, which ties the refusal to that
    // field.
    const auto good = wrap(bank, true, true, false);
    std::vector<std::pair<const char*, std::vector<uint8_t>>> bad;
    auto v = good;
    // The chunk length, one more than the bytes that follow.
    putBE(v, 16 + 156, static_cast<uint32_t>(bank.size() + 1));
    bad.emplace_back("chunk size past the end", v);
    v = good;
    // The right count is good.size() - 24 (less the 'VstW' record, the magic and the count), so
    // this one overshoots by 24.
    putBE(v, 16 + 4, static_cast<uint32_t>(good.size()));
    bad.emplace_back("byte count past the end", v);
    v = good;
    putBE(v, 16 + 156, 0);
    bad.emplace_back("zero-size chunk", v);
    v = good;
    putBE(v, 16, 0x43636E4C);
    bad.emplace_back("wrong container magic", v);
    v = good;
    putBE(v, 16 + 8, 0x4678426B); // 'FxBk': parameter lists, which the plug-in never writes
    bad.emplace_back("bank of parameter lists", v);
    v = good;
    putBE(v, 16 + 16, 0x58585858);
    bad.emplace_back("another plug-in's id", v);
    v = wrap(program, false, false, false);
    // Still positive as a signed 32-bit number, but adding the 60-byte header goes past
    // 2147483647, so a bounds check done in such a sum would overflow.
    putBE(v, 56, 0x7FFFFFF0);
    bad.emplace_back("program chunk size past the end", v);
    // Ends inside the bank header, which runs to byte 176, so the chunk length at 172 is absent.
    v = std::vector<uint8_t>(good.begin(), good.begin() + 100);
    bad.emplace_back("cut short", v);
    v = wrap(program, false, true, false);
    // Puts the tag of a bare bank chunk where the container's magic belongs: after 'VstW' only a
    // container is accepted.
    putBE(v, 16, 0x5A544261);
    bad.emplace_back("'VstW' before something else", v);
    auto badBank = bank;
    // The right value is bank.size() - 8, so this claims 48 bytes too many.
    putBE(badBank, 4, static_cast<uint32_t>(bank.size() + 40));
    bad.emplace_back("bare bank chunk past the end", badBank);

    auto instance = makeVst3Instance(*module);
    ASSERT_TRUE(instance);
    // A valid program goes in first, so the kept state is one that was loaded and not merely that
    // of a fresh instance.
    ASSERT_TRUE(instance->loadState(wrap(program, false, false, false)));
    std::vector<uint8_t> before;
    ASSERT_TRUE(instance->saveState(before));
    // `before` is not renewed between cases: after all ten refusals the state must still be the
    // one loaded above.
    for (const auto& [what, bytes] : bad) {
        SCOPED_TRACE(what);
        vst3host::MemoryStream a(bytes), b(bytes);
        EXPECT_NE(instance->component->setState(&a), kResultOk);
        EXPECT_NE(instance->controller->setComponentState(&b), kResultOk);
        std::vector<uint8_t> now;
        ASSERT_TRUE(instance->saveState(now));
        EXPECT_EQ(now, before);
    }
}

} // namespace
