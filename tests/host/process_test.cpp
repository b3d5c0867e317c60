// Audio through the plug-in as a host streams it: the three process calls, speaker arrangements,
// pin connection, refused blocks, and single and double precision agreeing.
#include "PluginFixture.h"
#include "Signals.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Runs loaded plug-in instances on a generated stereo signal and compares the resulting buffers
// with the input, with a second instance's output, or with a fill value written beforehand. Tests
// that stream audio usually call prepare, which resumes the plug-in last, and then pass one
// pointer per channel to a process call. Where two runs are compared, each has its own instance,
// so neither starts from state the other left behind. Speaker arrangements go through dispatch as
// raw records, input in the integer argument and output in the pointer argument.
struct Arrangement {
    explicit Arrangement(int32_t channels, int32_t type) {
        record.type = type;
        record.numChannels = channels;
    }
    VstSpeakerArrangement record{};
};

// Any count other than 1 gets the stereo type, so a request for 3 or 0 channels carries a type
// that disagrees with its numChannels. Returns the effect's answer: 1 when accepted, 0 when
// refused.
intptr_t setArrangement(vsthost::Plugin& plugin, int32_t inputs, int32_t outputs) {
    Arrangement in(inputs, inputs == 1 ? kSpeakerArrMono : kSpeakerArrStereo);
    Arrangement out(outputs, outputs == 1 ? kSpeakerArrMono : kSpeakerArrStereo);
    return plugin.dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&in.record), &out.record);
}

// Resume comes last so that the first block already runs with these settings. Only parameter 3 is
// touched, so a caller can set others, such as parameter 2, beforehand.
void prepare(vsthost::Plugin& plugin, int32_t block = 1024) {
    plugin.setSampleRate(44100);
    plugin.setBlockSize(block);
    plugin.setParameter(3, 0.8f); // strong reduction, so processing visibly changes the signal
    plugin.resume();
}

// The loop follows a's length, so b must hold at least as many samples. Two empty vectors give 0.
double maxDifference(const std::vector<float>& a, const std::vector<float>& b) {
    double worst = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::fabs(double(a[i]) - double(b[i])));
    return worst;
}

} // namespace

using ProcessTest = PluginTest;

TEST_F(ProcessTest, ReplacingChangesSibilantAudio) {
    prepare(*plugin);
    const int frames = 44100;
    auto s = sibilantSignal(frames);
    std::vector<float> l(frames), r(frames);
    const float* in[2] = {s.left.data(), s.right.data()};
    float* out[2] = {l.data(), r.data()};
    plugin->processFloat(in, out, frames);
    EXPECT_GT(maxDifference(l, s.left), 1e-3);
    // Finiteness needs its own check: std::max keeps its first argument when compared with NaN, so
    // a NaN sample would not raise maxDifference.
    for (float v : l)
        ASSERT_TRUE(std::isfinite(v));
}

TEST_F(ProcessTest, SingleAndDoublePrecisionAgree) {
    auto doublePlugin = loadPlugin();
    ASSERT_TRUE(doublePlugin);
    prepare(*plugin, 512);
    prepare(*doublePlugin, 512);
    // Three seconds of audio at blocks of 512: 132300 frames make 258 full blocks and a last one
    // of 204, so a partial block is compared too.
    const int frames = 3 * 44100;
    auto s = sibilantSignal(frames);
    std::vector<float> l(frames), r(frames);
    std::vector<double> ld(frames), rd(frames);
    const float* in[2] = {s.left.data(), s.right.data()};
    float* out[2] = {l.data(), r.data()};
    const double* inD[2] = {s.leftD.data(), s.rightD.data()};
    double* outD[2] = {ld.data(), rd.data()};
    plugin->processFloat(in, out, frames);
    doublePlugin->processDouble(inD, outD, frames);
    double worst = 0.0;
    for (int n = 0; n < frames; ++n)
        worst = std::max({worst, std::fabs(l[n] - ld[n]), std::fabs(r[n] - rd[n])});
    EXPECT_LT(worst, 1e-5);
    // Two instances that merely passed the audio through would agree as well; this shows that the
    // agreement is between processed signals.
    EXPECT_GT(maxDifference(l, s.left), 1e-3);
}

TEST_F(ProcessTest, SampleRateThatIsNoFiniteNumberKeepsThePreviousRate) {
    auto reference = loadPlugin();
    ASSERT_TRUE(reference);
    prepare(*plugin);
    prepare(*reference);
    // Both values arrive after the resume, and nothing sets the rate again. Had either been taken
    // over, the output would no longer match the reference, which stayed at 44100.
    plugin->setSampleRate(std::numeric_limits<double>::infinity());
    plugin->setSampleRate(std::nan(""));
    const int frames = 44100;
    auto s = sibilantSignal(frames);
    const float* in[2] = {s.left.data(), s.right.data()};
    std::vector<float> l(frames), r(frames), rl(frames), rr(frames);
    float* out[2] = {l.data(), r.data()};
    float* rep[2] = {rl.data(), rr.data()};
    plugin->processFloat(in, out, frames);
    reference->processFloat(in, rep, frames);
    for (int n = 0; n < frames; ++n) {
        ASSERT_TRUE(std::isfinite(l[n]) && std::isfinite(r[n])) << n;
        // Exact equality is fair here because both instances run the same single precision call
        // with the same settings.
        ASSERT_EQ(l[n], rl[n]) << n;
        ASSERT_EQ(r[n], rr[n]) << n;
    }
}

TEST_F(ProcessTest, AccumulatingCallAddsThreePiecesOfReplacingOutput) {
    auto reference = loadPlugin();
    ASSERT_TRUE(reference);
    prepare(*plugin);
    prepare(*reference);
    const int frames = 3000;
    auto s = sibilantSignal(frames);
    const float* in[2] = {s.left.data(), s.right.data()};
    // The two channels start from different non-zero values, so overwriting instead of adding, or
    // adding to the wrong channel, shows in the sums below.
    std::vector<float> al(frames, 0.25f), ar(frames, -0.5f);
    float* acc[2] = {al.data(), ar.data()};
    plugin->processAccumulating(in, acc, frames);
    // The same audio through processReplacing in pieces of 1024, 1024 and 952 frames.
    std::vector<float> rl(frames), rr(frames);
    float* rep[2] = {rl.data(), rr.data()};
    reference->processFloat(in, rep, frames);
    for (int n = 0; n < frames; ++n) {
        // Compared within a few units in the last place, because the sum formed inside the plug-in
        // may round differently from the one formed here.
        ASSERT_FLOAT_EQ(al[n], 0.25f + rl[n]) << n;
        ASSERT_FLOAT_EQ(ar[n], -0.5f + rr[n]) << n;
    }
    EXPECT_GT(maxDifference(rl, s.left), 1e-3);
}

TEST_F(ProcessTest, NeverResumedPluginTreatsEveryPinAsUnconnected) {
    plugin->setSampleRate(44100);
    plugin->setBlockSize(512);
    plugin->suspend(); // prepares the effect, but the pins stay unconnected until a resume
    const int frames = 512;
    auto s = sibilantSignal(frames);
    // The fill value marks untouched samples: an output that counts as unconnected is not written,
    // so 3.0 has to survive the call.
    std::vector<float> l(frames, 3.0f), r(frames, 3.0f);
    const float* in[2] = {s.left.data(), s.right.data()};
    float* out[2] = {l.data(), r.data()};
    plugin->processReplacingOnce(in, out, frames);
    EXPECT_TRUE(std::all_of(l.begin(), l.end(), [](float v) { return v == 3.0f; }));
}

// Loads its own plug-in instead of using the fixture's, because the connections are part of the
// configuration given at load time.
TEST(ProcessPins, UnconnectedInputReadsSilenceAndUnconnectedOutputIsLeftAlone) {
    vsthost::HostConfig config;
    config.disconnectedInputs = {1};
    config.disconnectedOutputs = {0};
    auto plugin = loadPlugin(config);
    ASSERT_TRUE(plugin);
    prepare(*plugin, 512);
    const int frames = 4096;
    auto s = sibilantSignal(frames);
    std::vector<float> l(frames, 5.0f), r(frames, 5.0f);
    const float* in[2] = {s.left.data(), s.right.data()};
    float* out[2] = {l.data(), r.data()};
    plugin->processFloat(in, out, frames);
    EXPECT_TRUE(std::all_of(l.begin(), l.end(), [](float v) { return v == 5.0f; }));
    // The right buffer handed over does contain signal, but input 1 is unconnected and must be
    // read as silence. Output 1 is connected, so its 5.0 fill has to be replaced by values near
    // zero.
    EXPECT_TRUE(std::all_of(r.begin(), r.end(), [](float v) { return std::fabs(v) < 1e-9f; }));
}

TEST_F(ProcessTest, DefaultArrangementIsStereo) {
    VstSpeakerArrangement* in = nullptr;
    VstSpeakerArrangement* out = nullptr;
    // Both arguments are addresses of pointers: the effect points them at its records, and the
    // test only reads those.
    ASSERT_EQ(plugin->dispatch(effGetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&in), &out), 1);
    ASSERT_TRUE(in && out);
    EXPECT_EQ(in->type, kSpeakerArrStereo);
    EXPECT_EQ(in->numChannels, 2);
    EXPECT_EQ(out->type, kSpeakerArrStereo);
    EXPECT_EQ(out->numChannels, 2);
}

TEST_F(ProcessTest, ArrangementsTheEffectCannotRunAreRefused) {
    struct Case {
        int32_t inputs, outputs;
        intptr_t answer;
    };
    // All requests go to one instance in this order. The accepted ones switch from stereo to mono
    // and back, so stereo is in force again when the arrangement is queried below.
    for (const Case& c : {Case{3, 2, 0}, Case{2, 3, 0}, Case{2, 1, 0}, Case{4, 4, 0}, Case{0, 2, 0},
                          Case{2, 2, 1}, Case{1, 1, 1}, Case{2, 2, 1}}) {
        EXPECT_EQ(setArrangement(*plugin, c.inputs, c.outputs), c.answer) << c.inputs << " in " << c.outputs;
    }
    VstSpeakerArrangement* in = nullptr;
    VstSpeakerArrangement* out = nullptr;
    ASSERT_EQ(plugin->dispatch(effGetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&in), &out), 1);
    EXPECT_EQ(in->numChannels, 2);
    EXPECT_EQ(out->numChannels, 2);
    // With neither record given there is nothing to apply, and the request is refused.
    EXPECT_EQ(plugin->dispatch(effSetSpeakerArrangement, 0, 0, nullptr), 0);
}

TEST_F(ProcessTest, MonoInStereoOutFeedsBothOutputs) {
    // Set ahead of prepare, whose last step is the resume, so the plug-in starts running with one
    // input and two outputs.
    ASSERT_EQ(setArrangement(*plugin, 1, 2), 1);
    prepare(*plugin, 512);
    const int frames = 8192;
    auto s = sibilantSignal(frames);
    std::vector<float> l(frames, 9.0f), r(frames, 9.0f);
    const float* in[2] = {s.left.data(), s.right.data()};
    float* out[2] = {l.data(), r.data()};
    plugin->processFloat(in, out, frames);
    EXPECT_EQ(l, r);
    EXPECT_GT(maxDifference(l, s.left), 1e-3);
    // Outputs that both kept the 9.0 fill would also be equal and differ from the input; the upper
    // bound rules that out.
    EXPECT_LT(maxDifference(l, s.left), 1.0);
    VstSpeakerArrangement* inArr = nullptr;
    VstSpeakerArrangement* outArr = nullptr;
    ASSERT_EQ(plugin->dispatch(effGetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&inArr), &outArr), 1);
    EXPECT_EQ(inArr->numChannels, 1);
    EXPECT_EQ(outArr->numChannels, 2);
}

TEST_F(ProcessTest, InPlaceProcessingMatchesSeparateBuffers) {
    auto reference = loadPlugin();
    ASSERT_TRUE(reference);
    prepare(*plugin, 512);
    prepare(*reference, 512);
    const int frames = 4096;
    auto s = sibilantSignal(frames);
    // Copies, because the in-place run overwrites its input; s stays intact for the reference run.
    std::vector<float> l = s.left, r = s.right;
    float* io[2] = {l.data(), r.data()};
    plugin->processFloat(io, io, frames);
    std::vector<float> rl(frames), rr(frames);
    const float* in[2] = {s.left.data(), s.right.data()};
    float* out[2] = {rl.data(), rr.data()};
    reference->processFloat(in, out, frames);
    EXPECT_EQ(l, rl);
    EXPECT_EQ(r, rr);
}

// A host may hand over crossed in-place buffers: output 0 on input 1's buffer, output 1 on input 0's.
// Each output must still carry its own channel, whether the block is processed or passed through.
TEST(ProcessCrossedBuffers, EveryOutputCarriesItsOwnChannel) {
    struct Case {
        const char* name;
        float active;
        bool bypass;
    };
    // Processing and the two ways of passing audio through are covered separately: the bypass case
    // leaves parameter 2 on, so only the bypass can stop the processing.
    const Case cases[] = {{"processing", 1.0f, false}, {"Active off", 0.0f, false}, {"bypassed", 1.0f, true}};
    const int frames = 2048;
    const auto s = sibilantSignal(frames);
    for (const Case& c : cases) {
        auto crossed = loadPlugin();
        auto separate = loadPlugin();
        ASSERT_TRUE(crossed && separate);
        for (vsthost::Plugin* p : {crossed.get(), separate.get()}) {
            p->setParameter(2, c.active);
            p->dispatch(effSetBypass, 0, c.bypass ? 1 : 0);
            prepare(*p, 512);
        }
        std::vector<float> a = s.left, b = s.right;
        float* in[2] = {a.data(), b.data()};
        // Writing output 0 overwrites the right input, so an effect that finished the left channel
        // before reading the right would lose it. Afterwards the left result lies in b and the
        // right one in a, hence the swapped comparisons.
        float* out[2] = {b.data(), a.data()};
        crossed->processFloat(in, out, frames);
        std::vector<float> l(frames), r(frames);
        const float* separateIn[2] = {s.left.data(), s.right.data()};
        float* separateOut[2] = {l.data(), r.data()};
        separate->processFloat(separateIn, separateOut, frames);
        EXPECT_EQ(b, l) << c.name;
        EXPECT_EQ(a, r) << c.name;
        // Without processing the outputs must be the input samples bit for bit, which also shows
        // that the two instances did not agree on a wrong result.
        if (c.active == 0.0f || c.bypass) {
            EXPECT_EQ(b, s.left) << c.name;
            EXPECT_EQ(a, s.right) << c.name;
        }
    }
}

// A block longer than the size announced with effSetBlockSize runs in pieces of that size: the
// outputs (single and double precision) are those of a host that kept its word and sent the same
// audio in blocks of the announced size, never the stale contents the host's buffers had.
TEST_F(ProcessTest, BlockLongerThanAnnouncedRunsInPiecesOfTheAnnouncedSize) {
    struct Case {
        int32_t announced;
        int32_t block;
    };
    // The cases cover single-frame pieces, a block just one frame too long, an exact multiple
    // (2048 is four times 512) and uneven rests: 1000 frames at 32 are 31 pieces and one of 8,
    // 4099 at 1000 are four pieces and one of 99.
    const Case cases[] = {{1, 600}, {32, 1000}, {256, 257}, {256, 300}, {512, 2048}, {1000, 4099}};
    // Exactly representable in float and double, so leftover samples can be found by plain
    // equality.
    constexpr float kStale = 1234.5f;
    for (const Case& c : cases) {
        const auto s = sibilantSignal(c.block);
        auto longBlock = loadPlugin();
        auto keptWord = loadPlugin();
        ASSERT_TRUE(longBlock && keptWord);
        prepare(*longBlock, c.announced);
        prepare(*keptWord, c.announced);
        std::vector<float> l(c.block, kStale), r(c.block, kStale), expectedL(c.block), expectedR(c.block);
        std::vector<double> ld(c.block, kStale), rd(c.block, kStale), expectedLd(c.block),
            expectedRd(c.block);
        {
            const float* in[2] = {s.left.data(), s.right.data()};
            float* out[2] = {l.data(), r.data()};
            // The Once calls hand over the whole block in a single call; processFloat would split
            // it to the announced size first and hide what is tested.
            longBlock->processReplacingOnce(in, out, c.block);
            const double* inD[2] = {s.leftD.data(), s.rightD.data()};
            double* outD[2] = {ld.data(), rd.data()};
            longBlock->processDoubleOnce(inD, outD, c.block);
        }
        for (int32_t offset = 0; offset < c.block; offset += c.announced) {
            // The last piece takes what is left: 300 frames announced as 256 give pieces of 256
            // and 44.
            const int32_t piece = std::min(c.announced, c.block - offset);
            const float* in[2] = {s.left.data() + offset, s.right.data() + offset};
            float* out[2] = {expectedL.data() + offset, expectedR.data() + offset};
            keptWord->processReplacingOnce(in, out, piece);
        }
        // The double run starts only after all float pieces, as on longBlock. Each instance
        // carries its state from the float run into the double run, so mixing the order here would
        // change the expected values.
        for (int32_t offset = 0; offset < c.block; offset += c.announced) {
            const int32_t piece = std::min(c.announced, c.block - offset);
            const double* in[2] = {s.leftD.data() + offset, s.rightD.data() + offset};
            double* out[2] = {expectedLd.data() + offset, expectedRd.data() + offset};
            keptWord->processDoubleOnce(in, out, piece);
        }
        const std::string name = std::to_string(c.block) + " frames announced " + std::to_string(c.announced);
        EXPECT_EQ(l, expectedL) << name;
        EXPECT_EQ(r, expectedR) << name;
        EXPECT_EQ(ld, expectedLd) << name;
        EXPECT_EQ(rd, expectedRd) << name;
        EXPECT_EQ(std::count(l.begin(), l.end(), kStale), 0) << name;
        EXPECT_GT(maxDifference(l, s.left), 1e-4) << name; // processed, not passed through
    }
}
