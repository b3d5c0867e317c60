// Block processing measured as a listener would hear it, checked sample for sample against a plain
// one-channel-at-a-time transcription of the circuit, plus the meter and the overload indicator.
#include "CircuitTranscription.h"

#include <bit>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

namespace {

using Buffers = std::vector<std::vector<double>>;
constexpr double pi = std::numbers::pi;

// The phase starts at 0 on each call, so two results join without a jump only if the first holds
// whole periods.
std::vector<double> sine(double frequency, double amplitude, int32_t frames, double fs = 44100.0) {
    std::vector<double> s(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i)
        s[static_cast<size_t>(i)] = amplitude * std::sin(2 * pi * frequency * i / fs);
    return s;
}

// Speech-like material: a low tone, a sibilance band and noise, different on every channel.
Buffers material(int32_t channels, int32_t frames) {
    Buffers b;
    for (int32_t ch = 0; ch < channels; ++ch) {
        std::vector<double> s = sine(900.0 + 130 * ch, 0.3, frames);
        const std::vector<double> hiss = sine(6500.0 + 250 * ch, 0.25, frames);
        uint32_t seed = 99u + static_cast<uint32_t>(ch);
        for (size_t i = 0; i < s.size(); ++i) {
            // The unsigned multiplication wraps modulo 2^32, which is well defined, so each run of
            // the tests sees the same noise.
            seed = seed * 1664525u + 1013904223u;
            // Samples 0 to 1999 get the weak level, 2000 to 3999 the full one, and so on; the
            // detectors have to charge and release several times within one run.
            const double burst = (i / 2000) % 2 ? 1.0 : 0.2; // sibilant bursts on and off
            // The top 24 bits divided by 2^24 give a value from 0 up to but not including 1, so
            // the noise stays within 0.05 of zero. The sum is bounded by 0.3 + 0.25 + 0.05 = 0.6,
            // below full scale.
            s[i] += burst * hiss[i] + (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.1;
        }
        b.push_back(std::move(s));
    }
    return b;
}

std::vector<std::vector<float>> toFloat(const Buffers& b) {
    std::vector<std::vector<float>> f;
    for (const auto& ch : b)
        f.emplace_back(ch.begin(), ch.end());
    return f;
}

// Skipping the first samples leaves out the settling time. from must be smaller than the length,
// since the mean divides by the difference.
double rms(const std::vector<double>& s, size_t from) {
    double sum = 0.0;
    for (size_t i = from; i < s.size(); ++i)
        sum += s[i] * s[i];
    return std::sqrt(sum / static_cast<double>(s.size() - from));
}

// The circuit written out one channel and one step at a time, with the smoothed values held (no
// glide pending) and the per-block denormal guard.
class Reference {
public:
    // The probe works on the effect's own state and does not own the effect. The effect must
    // outlive this object and should not also be run through its normal processing, or both would
    // advance the same state.
    explicit Reference(DeEsser& effect) : p(effect) {}

    Buffers run(const Buffers& in, int32_t blockSize) {
        // The work arrays in the loop have eight entries, so at most eight channels fit; in must
        // hold at least one, because in[0] gives the length.
        const auto n = static_cast<int32_t>(in.size());
        const size_t frames = in[0].size();
        Buffers out(in.size(), std::vector<double>(frames));
        // The matrix is read once, so the mode must not change during a run.
        const DeEsser::ModeMatrix m = p.modeMatrix();
        for (size_t i = 0; i < frames; ++i) {
            double x[8], dry[8];
            for (int32_t ch = 0; ch < n; ++ch)
                x[ch] = dry[ch] = in[static_cast<size_t>(ch)][i];
            // Only stereo goes through the mode matrices. With one channel or more than two, each
            // channel passes its step directly, whatever "Mode" says.
            if (n == 2) transcription::inputMatrix(m, x);
            for (int32_t ch = 0; ch < n; ++ch)
                x[ch] = transcription::channelStep(p, x[ch], ch);
            // The output matrix also takes the untouched input, which is why dry was kept before
            // the input matrix overwrote x.
            if (n == 2) transcription::outputMatrix(m, dry, x);
            for (int32_t ch = 0; ch < n; ++ch)
                out[static_cast<size_t>(ch)][i] = x[ch];
            // The guard runs after each full block and after a shorter last one. For 6000 frames
            // in blocks of 700 that is eight times at a multiple of 700 and once at the end, so
            // blockSize has to match the one given to the real processing.
            if ((i + 1) % static_cast<size_t>(blockSize) == 0 || i + 1 == frames)
                for (int32_t ch = 0; ch < n; ++ch)
                    transcription::guardChannel(p, ch);
        }
        return out;
    }

private:
    DeEsserProbe p;
};

struct Configuration {
    int32_t channels;
    int32_t preset;
    float mode;
    bool autoThreshold;
};

// The order matters: the preset comes first because it would overwrite the single parameters, and
// the processing reset comes last so that the smoothed values start at the targets just set.
// Reference holds those values fixed and would drift away from an effect that still glides.
std::unique_ptr<DeEsser> makeConfigured(const Configuration& s) {
    auto e = makeEffect(s.channels);
    loadPreset(*e, s.preset);
    e->setParameterNormalized(kParamMode, s.mode, false, true);
    e->setParameterNormalized(kParamAutoThreshold, s.autoThreshold ? 1.0f : 0.0f, false, true);
    e->prepareToProcess(); // no glide pending
    return e;
}

TEST(DeEsserProcess, MatchesTheOneChannelTranscriptionExactly) {
    // The stereo rows take each of the four modes once, and the others cover mono and larger
    // channel counts, for which the matrices are skipped. Both threshold settings occur.
    const Configuration setups[] = {{1, 0, 0.0f, true},      {2, 0, 0.0f, true}, {2, 4, 1.0f / 3, true},
                                    {2, 6, 2.0f / 3, false}, {2, 7, 1.0f, true}, {3, 1, 0.0f, true},
                                    {5, 2, 0.0f, false},     {8, 3, 0.0f, true}};
    for (const Configuration& s : setups) {
        const Buffers in = material(s.channels, 6000);
        // Two equal effects are needed because each run changes the state of the effect it works
        // on.
        auto kernel = makeConfigured(s);
        auto plain = makeConfigured(s);
        const Buffers got = runBlocks(*kernel, in, 700);
        const Buffers want = Reference(*plain).run(in, 700);
        // The comparison is exact, without a tolerance, so even a reordering of floating-point
        // operations in the processing can fail here unless the transcription follows the same
        // order.
        for (int32_t ch = 0; ch < s.channels; ++ch)
            for (size_t i = 0; i < in[0].size(); ++i)
                ASSERT_EQ(got[static_cast<size_t>(ch)][i], want[static_cast<size_t>(ch)][i])
                    << "channels " << s.channels << " preset " << s.preset << " channel " << ch << " sample "
                    << i;
        // Float in and out: the same values, rounded once at the end.
        auto floatKernel = makeConfigured(s);
        const auto inFloat = toFloat(in);
        // The float input widened back to double. Feeding the original doubles instead would add
        // the rounding of the input to the comparison, which is meant to see only the rounding of
        // the output.
        Buffers inRounded;
        for (const auto& ch : inFloat)
            inRounded.emplace_back(ch.begin(), ch.end());
        auto doubleKernel = makeConfigured(s);
        const auto gotFloat = runBlocks(*floatKernel, inFloat, 700);
        const Buffers gotDouble = runBlocks(*doubleKernel, inRounded, 700);
        for (int32_t ch = 0; ch < s.channels; ++ch)
            for (size_t i = 0; i < in[0].size(); ++i)
                ASSERT_EQ(gotFloat[static_cast<size_t>(ch)][i],
                          static_cast<float>(gotDouble[static_cast<size_t>(ch)][i]));
    }
}

TEST(DeEsserProcess, BlockSizesDoNotChangeTheOutput) {
    // The reference takes all 9000 frames as one block. The sizes below include single samples and
    // 4096, which leaves a short last block of 9000 - 8192 = 808 frames.
    const Buffers in = material(2, 9000);
    auto whole = makeConfigured({2, 0, 0.0f, true});
    const Buffers reference = runBlocks(*whole, in, 9000);
    for (int32_t block : {1, 7, 511, 4096}) {
        auto e = makeConfigured({2, 0, 0.0f, true});
        const Buffers out = runBlocks(*e, in, block);
        // A small tolerance is used here because the denormal guard works per block and therefore
        // acts at other samples when the block size changes.
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < in[0].size(); ++i)
                ASSERT_NEAR(out[ch][i], reference[ch][i], 1e-12) << block << " " << i;
    }
}

TEST(DeEsserProcess, NoDriveMeansOutputEqualsInput) {
    // S-Reduction 0 on a steady 7 kHz tone: the drive stays at 0 once the level detector has charged.
    auto e = makeEffect(1);
    Buffers in = {sine(7000.0, 0.5, 44100)};
    const Buffers out = runBlocks(*e, in, 512);
    // The first 4410 samples, a tenth of a second, are left out because the level detector is
    // still charging there.
    for (size_t i = 4410; i < in[0].size(); ++i)
        ASSERT_EQ(out[0][i], in[0][i]) << i;
    // Whatever the signal, a channel whose drive is held at 0 returns its input exactly.
    auto f = makeEffect(2);
    DeEsserProbe probe(*f);
    const Buffers loud = material(2, 2048);
    // Writing through the probe replaces the resting voltage, so this has to come after the effect
    // is built and before the block is run.
    for (int32_t ch = 0; ch < 2; ++ch)
        probe.controlVoltage(ch) = -100.0; // far below the drive's threshold for the whole block
    probe.smoother().settle();
    const auto floatIn = toFloat(loud);
    const auto floatOut = runBlocks(*f, floatIn, 2048);
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < 64; ++i)
            ASSERT_EQ(floatOut[ch][i], floatIn[ch][i]) << i;
}

TEST(DeEsserProcess, SilenceInSilenceOut) {
    for (int32_t channels : {1, 2, 8}) {
        auto e = makeEffect(channels);
        loadPreset(*e, 7);
        const Buffers in(static_cast<size_t>(channels), std::vector<double>(20000, 0.0));
        // Blocks of 333 do not divide 20000, so a short last block of 20 frames is covered too.
        // The comparison with 0.0 also accepts a negative zero.
        const Buffers out = runBlocks(*e, in, 333);
        for (const auto& ch : out)
            for (double v : ch)
                ASSERT_EQ(v, 0.0);
    }
}

TEST(DeEsserProcess, SibilanceIsReducedAndLowTonesAreNot) {
    // Returns the gain in dB over the last half second of a two-second tone, on a new effect each
    // time so that no state carries over. The 22050 measured samples hold whole periods of both
    // tones (3500 at 7 kHz, 500 at 1 kHz), so no partial cycle skews the result.
    const auto steadyGain = [](double frequency, bool autoThreshold) {
        auto e = makeEffect(1);
        loadPreset(*e, 0);
        e->setParameterNormalized(kParamAutoThreshold, autoThreshold ? 1.0f : 0.0f, false, true);
        const Buffers in = {sine(frequency, 0.5, 88200)};
        const Buffers out = runBlocks(*e, in, 512);
        return 20 * std::log10(rms(out[0], 66150) / rms(in[0], 66150));
    };
    const double sibilant = steadyGain(7000.0, true), low = steadyGain(1000.0, true);
    const double fixed = steadyGain(7000.0, false);
    EXPECT_LT(sibilant, -1.0);
    EXPECT_NEAR(low, 0.0, 0.1);
    EXPECT_LT(fixed, sibilant - 1.0); // measured against the fixed reference it works harder
}

TEST(DeEsserProcess, MidModePassesPureSideUnchanged) {
    auto e = makeEffect(2);
    e->setParameterNormalized(kParamMode, 1.0f / 3, false, true);
    // Full reduction is chosen so that any drive reaching the output would show. The reset after
    // it makes the reduction apply from the first sample.
    e->setParameterNormalized(kParamReduction, 1.0f, false, true);
    e->prepareToProcess();
    Buffers in = {sine(7000.0, 0.5, 20000), {}};
    // The right channel is the exact negative of the left, so 0.5 * v + 0.5 * -v is exactly 0 and
    // the reduced mid signal stays silent.
    for (double v : in[0])
        in[1].push_back(-v);
    const Buffers out = runBlocks(*e, in, 512);
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < in[0].size(); ++i)
            ASSERT_EQ(out[ch][i], in[ch][i]) << ch << " " << i;
    // The second row of the mid matrix is 0, 0, so channel 1 receives no signal for its meter to
    // follow.
    EXPECT_EQ(e->getMeterVoltage(1), 0.0);
}

TEST(DeEsserProcess, SwitchingOffCrossfadesAndThenPassesExactly) {
    auto e = makeEffect(1);
    loadPreset(*e, 0);
    DeEsserProbe probe(*e);
    // 22050 samples at 7 kHz are 3500 whole periods, so the next tone continues this one without a
    // click.
    const Buffers warm = {sine(7000.0, 0.5, 22050)};
    runBlocks(*e, warm, 441);
    e->setParameterNormalized(kParamActive, 0.0f, false, true);
    // 441-frame blocks: 10 ms each. Exact input only once activeMix has fallen below 1e-6.
    int32_t firstExactBlock = -1;
    // One block holds 7000 * 441 / 44100 = 70 whole periods; the same buffer can be repeated as an
    // unbroken tone.
    const Buffers tone = {sine(7000.0, 0.5, 441)};
    for (int32_t block = 0; block < 60; ++block) {
        const Buffers out = runBlocks(*e, tone, 441);
        if (out[0] == tone[0] && firstExactBlock < 0) firstExactBlock = block;
        // Once a block has come through unchanged, the following ones must as well; a mix that
        // rose again would fail here.
        if (firstExactBlock >= 0) {
            EXPECT_EQ(out[0], tone[0]) << block;
        }
    }
    // ln(1e6) / 0.000997 samples = 13850 samples = 0.314 s: the block after that is passed through.
    EXPECT_GE(firstExactBlock, 30);
    // 13850 / 441 is about 31.4, so the mix falls below the limit within block 31 and block 32
    // should be the first exact one; the bounds leave a little room on both sides.
    EXPECT_LE(firstExactBlock, 33);
    EXPECT_LE(probe.activeMix(), 1e-6);
}

TEST(DeEsserProcess, NonFiniteInputRecoversFromTheNextBlock) {
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        for (int32_t channels : {1, 2}) {
            auto e = makeEffect(channels);
            loadPreset(*e, 7);
            Buffers in = material(channels, 512);
            // One bad sample is enough to spoil recursive state. Preset 7 uses "Mid/Side", so in
            // stereo it reaches both processed channels. The output of this block is left
            // unchecked; only later blocks have to be finite.
            in[0][100] = bad;
            runBlocks(*e, in, 512);
            const Buffers next = material(channels, 4096);
            const Buffers out = runBlocks(*e, next, 512);
            for (const auto& ch : out)
                for (double v : ch)
                    ASSERT_TRUE(std::isfinite(v)) << bad << " " << channels;
            // The meter has state of its own, so it is checked separately from the audio.
            EXPECT_TRUE(std::isfinite(e->getMeterNormalized(0)));
        }
    }
}

TEST(DeEsserProcess, LeftRightModeKeepsANonFiniteLeftSampleOutOfTheRightChannel) {
    const Buffers clean = material(2, 1500);
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        for (int32_t poisoned : {0, 1}) {
            auto e = makeConfigured({2, 0, 0.0f, true}); // "Left/Right"
            // The reference hears clean input on both channels, so the healthy channel must match
            // a run in which the bad sample never occurred.
            auto reference = makeConfigured({2, 0, 0.0f, true});
            Buffers in = clean;
            // Sample 600 lies in the second block of 500, frames 500 to 999, which is why the
            // check for recovery starts at 1000.
            in[static_cast<size_t>(poisoned)][600] = bad;
            const Buffers got = runBlocks(*e, in, 500);
            const Buffers want = runBlocks(*reference, clean, 500);
            const auto other = static_cast<size_t>(1 - poisoned);
            // Comparing bit patterns is stricter than ==: a zero with the other sign would count
            // as a difference.
            for (size_t i = 0; i < clean[0].size(); ++i)
                ASSERT_EQ(std::bit_cast<uint64_t>(got[other][i]), std::bit_cast<uint64_t>(want[other][i]))
                    << bad << " in channel " << poisoned << ", sample " << i;
            for (size_t i = 1000; i < clean[0].size(); ++i) // the poisoned channel recovers next block
                ASSERT_TRUE(std::isfinite(got[static_cast<size_t>(poisoned)][i])) << i;
        }
    }
}

TEST(DeEsserProcess, InPlaceBuffersGiveTheSameOutput) {
    const Buffers in = material(2, 3000);
    auto a = makeConfigured({2, 7, 1.0f, true});
    auto b = makeConfigured({2, 7, 1.0f, true});
    const Buffers separate = runBlocks(*a, in, 1000);
    Buffers shared = in;
    // The blocks match the 1000 frames used for the separate buffers, so both runs split the
    // signal alike.
    for (int32_t start = 0; start < 3000; start += 1000) {
        // Input and output are the same memory. "Mid/Side" needs both inputs of a frame for each
        // output, so the processing must read both channels before it overwrites either.
        double* io[2] = {shared[0].data() + start, shared[1].data() + start};
        b->processDouble(io, io, 1000);
    }
    EXPECT_EQ(shared, separate);
}

// ---- Meter and overload indicator ----

TEST(DeEsserMeter, NamesUnitsTypeAndTexts) {
    DeEsser e(2, 0);
    char buffer[32];
    e.getMeterName(0, buffer, 31);
    EXPECT_STREQ(buffer, "SR");
    e.getMeterUnit(0, buffer, 31);
    EXPECT_STREQ(buffer, "dB");
    EXPECT_EQ(e.getMeterType(0), 3);
    EXPECT_EQ(e.getMeterType(1), 0);
    struct Case {
        float value;
        const char* text;
    };
    // The text is the value times -20 with two decimals, so 0.05 gives "-1.00"; zero appears as
    // "0.00" without a minus sign.
    for (const Case& c :
         {Case{0.5f, "-10.00"}, Case{0.05f, "-1.00"}, Case{0.0f, "0.00"}, Case{1.0f, "-20.00"}}) {
        ASSERT_TRUE(e.meterToText(0, buffer, 31, c.value));
        EXPECT_STREQ(buffer, c.text);
    }
    EXPECT_FALSE(e.meterToText(1, buffer, 31, 0.5f));
    e.getMeterValueTextWithUnit(0, buffer, 31);
    EXPECT_STREQ(buffer, "0.00 dB");
}

TEST(DeEsserMeter, ReadsThePeakDetectorAgainstFullScale) {
    auto e = makeEffect(2);
    DeEsserProbe probe(*e);
    const double fullScale = 9.1 / 2.7516337208579054;
    probe.meterVoltage(5).store(0.25 * fullScale); // every entry counts, whatever the channel count
    EXPECT_NEAR(e->getMeterNormalized(0), 0.25f, 1e-6);
    // A quarter of the 20 dB range is 5 dB of reduction, reported as the linear gain 10^(-5/20),
    // about 0.562.
    EXPECT_NEAR(e->getMeterValue(0), std::pow(10.0, -5.0 / 20.0), 1e-6);
    // Twice full scale is held at 1.0, which is 20 dB of reduction and thus a gain of 0.1.
    probe.meterVoltage(1).store(2 * fullScale);
    EXPECT_EQ(e->getMeterNormalized(0), 1.0f);
    EXPECT_EQ(e->getMeterValue(0), 0.1f);
    // The stored voltages are still there; bypass alone makes the meter read 0, and so does
    // switching "Active" off below.
    e->setBypass(true);
    EXPECT_EQ(e->getMeterNormalized(0), 0.0f);
    e->setBypass(false);
    e->setParameterNormalized(kParamActive, 0.0f, false, true);
    EXPECT_EQ(e->getMeterNormalized(0), 0.0f);
    // "Active" goes back on before the reset, since otherwise the 0 would come from the switch and
    // prove nothing about resetMeters.
    e->setParameterNormalized(kParamActive, 1.0f, false, true);
    e->resetMeters();
    EXPECT_EQ(e->getMeterNormalized(0), 0.0f);
}

TEST(DeEsserMeter, ShowsReductionOnSibilanceAndNothingAtRest) {
    auto e = makeEffect(1);
    loadPreset(*e, 2);
    // A second of silence first lets the circuit settle, and even with the stronger preset the
    // reading must be exactly 0, not merely small.
    runBlocks(*e, Buffers{std::vector<double>(44100, 0.0)}, 512);
    EXPECT_EQ(e->getMeterNormalized(0), 0.0f);
    runBlocks(*e, Buffers{sine(7000.0, 0.5, 44100)}, 512);
    // 0.05 on the 20 dB scale means more than 1 dB of reduction.
    EXPECT_GT(e->getMeterNormalized(0), 0.05f);
}

TEST(DeEsserIndicator, LitThenDimAfterAQuarterSecondNeverOffByItself) {
    auto e = makeEffect(1);
    const Buffers quiet = {std::vector<double>(441, 0.0)};
    Buffers hot = quiet;
    // A sample of exactly 1.0 already counts as an overload.
    hot[0][10] = 1.0;
    // The states seen here are 0 for off, 1 for dim and 2 for lit.
    EXPECT_EQ(e->getIndicatorState(0), 0);
    runBlocks(*e, hot, 441);
    EXPECT_EQ(e->getIndicatorState(0), 2);
    e->setBypass(true);
    EXPECT_EQ(e->getIndicatorState(0), 1); // lit shows as dim while bypassed
    e->setBypass(false);
    int32_t blocks = 0;
    // The cap of 100 blocks ends the loop if the indicator never dims, and the count below then
    // fails.
    while (e->getIndicatorState(0) == 2 && blocks < 100) {
        runBlocks(*e, quiet, 441);
        ++blocks;
    }
    EXPECT_EQ(blocks, 25); // 25 blocks of 441 frames reach 11025 samples
    // Two more seconds of silence leave it dim; only the reset turns it off.
    for (int32_t i = 0; i < 200; ++i)
        runBlocks(*e, quiet, 441);
    EXPECT_EQ(e->getIndicatorState(0), 1);
    e->resetIndicators();
    EXPECT_EQ(e->getIndicatorState(0), 0);
    EXPECT_EQ(e->getIndicatorState(1), 0);
}

TEST(DeEsserIndicator, PassedThroughInputOfFullScaleLightsIt) {
    auto e = makeEffect(2);
    e->setParameterNormalized(kParamActive, 0.0f, false, true);
    e->prepareToProcess(); // activeMix starts at 0: every block is passed through
    Buffers in = {std::vector<double>(64, 0.0), std::vector<double>(64, 0.0)};
    // A negative peak in the second channel shows that the sign does not matter and that the one
    // indicator watches both channels.
    in[1][3] = -1.0;
    const Buffers out = runBlocks(*e, in, 64);
    EXPECT_EQ(out, in);
    EXPECT_EQ(e->getIndicatorState(0), 1); // lit, but the band is off: dim
    // The hold time had only 64 samples to run, so switching the band on shows the full light at
    // once, without another block.
    e->setParameterNormalized(kParamActive, 1.0f, false, true);
    EXPECT_EQ(e->getIndicatorState(0), 2);
}

} // namespace
