// The coefficient setup: every circuit constant at 44.1 kHz, the feedback filters of both voicings,
// the S-Reduction pot, the crossfade target, the overload hold time and resets.
#include "DeEsserProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// The expected values carry nine significant digits, so a relative tolerance of 1e-8 covers their
// rounding. The small absolute part keeps the limit above zero where the expected value is 0.
void expectClose(double actual, double expected, const char* what) {
    EXPECT_NEAR(actual, expected, std::fabs(expected) * 1e-8 + 1e-14) << what;
}

// The expected array is ordered b0, b1, a1, b2, a2, with a1 ahead of b2; swapping the two would
// compare the wrong terms.
void expectCoefficients(const FilterCoefficients& c, const double (&expected)[5], const char* what) {
    expectClose(c.b0, expected[0], what);
    expectClose(c.b1, expected[1], what);
    expectClose(c.a1, expected[2], what);
    expectClose(c.b2, expected[3], what);
    expectClose(c.a2, expected[4], what);
}

TEST(DeEsserSetup, CircuitConstantsAt44100) {
    auto e = makeEffect(2);
    DeEsserProbe probe(*e);
    // These values belong to the default rate of makeEffect, 44100. Coefficients that act per
    // sample change with the rate, so the table cannot be reused for another one.
    const DeEsserProbe::Constants k = probe.constants();
    struct Row {
        double actual, expected;
        const char* name;
    };
    const Row rows[] = {
        {probe.smoother().getCoefficient(), 0.000997234857, "smoother coefficient"},
        {k.levelGain, 21.2765957, "levelGain"},
        {k.levelOffset, 0.0463941016, "levelOffset"},
        {k.highPassWeight, 0.0543259557, "highPassWeight"},
        {k.bandPassWeight, 0.0121239335, "bandPassWeight"},
        {k.levelAttack, 0.0102542165, "levelAttack"},
        {k.levelRelease, 0.000148890632, "levelRelease"},
        {k.vcaGain, 6.55536269, "vcaGain"},
        {k.vcaOffset, 29.7743429, "vcaOffset"},
        {k.fixedReference, 1.73809787, "fixedReference"},
        {k.detectorGain, 4.21182996, "detectorGain"},
        {k.railLimit, 4.79715011, "railLimit"},
        {k.diodeDrop, 0.218052278, "diodeDrop"},
        {k.holdThreshold, -4.42051436, "holdThreshold"},
        {k.holdDecay, 0.00264134278, "holdDecay"},
        {k.negativeRail, -5.45130694, "negativeRail"},
        {k.dischargeStep, 0.00783985293, "dischargeStep"},
        {k.summingGain, 24.4042553, "summingGain"},
        {k.summingOffset, -11.5985254, "summingOffset"},
        {k.chargeCoefficient, 0.0216913964, "chargeCoefficient"},
        {k.meterAttack, 0.00284494829, "meterAttack"},
        {k.meterRelease, 0.000226731662, "meterRelease"},
        {k.meterDividerGain, 0.397959184, "meterDividerGain"},
        {k.meterDividerOffset, 2.16939766, "meterDividerOffset"},
        {k.leakCoefficient, 0.000331507425, "leakCoefficient"},
        {k.leakTarget, -2.57281831, "leakTarget"},
    };
    for (const Row& row : rows)
        expectClose(row.actual, row.expected, row.name);
    EXPECT_EQ(probe.clipHoldSamples(), 11025);
    // A first-order high-pass: b2 and a2 are 0, b1 is -b0 so that a constant input gives nothing,
    // and b0 is (1 - a1) / 2, here (1 + 0.989787169) / 2 = 0.994893585.
    expectCoefficients(e->getLevelHighPass(), {0.994893585, -0.994893585, -0.989787169, 0, 0},
                       "levelHighPass");
    expectCoefficients(e->getSidechainHighPass(), {0.998903636, -0.998903636, -0.997807272, 0, 0},
                       "sidechainHighPass");
}

TEST(DeEsserSetup, FeedbackFiltersOfBothVoicings) {
    auto e = makeEffect(2);
    // "Filter" is 0 by default, so the male voicing is checked before anything is set. In both
    // band-passes b0 + b1 + b2 comes to 0 within rounding, which blocks a constant input.
    expectCoefficients(e->getReductionBandPass(),
                       {1.04613498, -0.118417115, -1.11470695, -0.927717864, 0.815160838}, "male band-pass");
    expectCoefficients(e->getReductionHighPass(), {0.811577891, -0.811577891, -0.623155782, 0, 0},
                       "male high-pass");
    // The new coefficients must be in place when the call returns; no reset or block comes in
    // between.
    e->setParameterNormalized(kParamFilter, 1.0f, false, true);
    expectCoefficients(e->getReductionBandPass(),
                       {1.04350190, -0.116321442, -0.835604217, -0.927180458, 0.815431390},
                       "female band-pass");
    expectCoefficients(e->getReductionHighPass(), {0.654680959, -0.654680959, -0.309361918, 0, 0},
                       "female high-pass");
}

TEST(DeEsserSetup, OverloadHoldIsAQuarterSecond) {
    // The temporary effect lives until the end of the full expression, so the probe may still read
    // from it.
    EXPECT_EQ(DeEsserProbe(*makeEffect(1, 96000.0f)).clipHoldSamples(), 24000);
    EXPECT_EQ(DeEsserProbe(*makeEffect(1, 48000.0f)).clipHoldSamples(), 12000);
}

// A host may hand over any finite rate: a quarter second beyond the range of the sample counter is
// held at the largest count the counter takes, so a lit indicator still stays lit after the overload
// instead of dimming with the next block (or the count wrapping around).
TEST(DeEsserSetup, OverloadHoldOfAnAbsurdRateStaysACount) {
    // A quarter of 1e10 is 2.5e9 samples, more than the 2147483647 a signed 32-bit count can hold;
    // 3e38 is close to the largest finite float.
    for (float rate : {1e10f, 3e38f}) {
        auto e = makeEffect(1, rate);
        DeEsserProbe probe(*e);
        EXPECT_GT(probe.clipHoldSamples(), 1000000) << rate;
        std::vector<std::vector<float>> loud = {std::vector<float>(64, 1.0f)};
        runBlocks(*e, loud, 64);
        ASSERT_EQ(e->getIndicatorState(0), 2) << rate;
        std::vector<std::vector<float>> quiet = {std::vector<float>(4096, 0.0f)};
        // Eight blocks are 32768 quiet samples, enough to reveal a hold time that had wrapped to a
        // small or negative count.
        for (int block = 0; block < 8; ++block)
            runBlocks(*e, quiet, 4096);
        EXPECT_EQ(e->getIndicatorState(0), 2) << rate;
    }
}

TEST(DeEsserSetup, ReductionPotAndTaper) {
    auto e = makeEffect(2);
    DeEsserProbe probe(*e);
    struct Case {
        float value;
        double target;
    };
    // The target is (3300 + 100000 * value) / 103300, so the middle position gives 53300 / 103300
    // = 0.5159729 and the lowest still leaves about 0.032 instead of 0.
    for (const Case& c : {Case{0.0f, 3300.0 / 103300.0}, Case{0.5f, 0.5159729}, Case{1.0f, 1.0}}) {
        e->setParameterNormalized(kParamReduction, c.value, false, true);
        EXPECT_NEAR(probe.reductionTarget(), c.target, 1e-7) << c.value;
    }
    // After a processing reset the smoothed ratio starts at its target without gliding.
    e->prepareToProcess();
    EXPECT_EQ(probe.reductionRatio(), 1.0);
}

TEST(DeEsserSetup, ModeMatrixAndSwitches) {
    auto e = makeEffect(2);
    DeEsserProbe probe(*e);
    struct Case {
        float value;
        DeEsser::ModeMatrix m;
    };
    // The four weights are two rows over left and right. In the last mode an input of 0.8 and 0.2
    // becomes 0.5 * 0.8 + 0.5 * 0.2 = 0.5 and 0.5 * 0.8 - 0.5 * 0.2 = 0.3. A row of zeros silences
    // that processed channel.
    for (const Case& c : {Case{0.0f, {1, 0, 0, 1}}, Case{1.0f / 3, {0.5, 0.5, 0, 0}},
                          Case{2.0f / 3, {0, 0, 0.5, -0.5}}, Case{1.0f, {0.5, 0.5, 0.5, -0.5}}}) {
        e->setParameterNormalized(kParamMode, c.value, false, true);
        EXPECT_EQ(0, std::memcmp(&probe.modeMatrix(), &c.m, sizeof c.m)) << c.value;
    }
    // The switch is on by default, so turning it off is the change that can be seen.
    e->setParameterNormalized(kParamAutoThreshold, 0.0f, false, true);
    EXPECT_FALSE(probe.autoThreshold());
}

TEST(DeEsserSetup, ActiveTargetFollowsActiveAndBypass) {
    auto e = makeEffect(2);
    DeEsserProbe probe(*e);
    EXPECT_EQ(probe.activeTarget(), 1.0);
    EXPECT_EQ(probe.activeMix(), 1.0);
    e->setBypass(true);
    EXPECT_EQ(probe.activeTarget(), 0.0);
    // "Active" is switched off and on again under bypass to show that a parameter write cannot
    // override the bypass.
    e->setParameterNormalized(kParamActive, 0.0f, false, true);
    e->setParameterNormalized(kParamActive, 1.0f, false, true);
    EXPECT_EQ(probe.activeTarget(), 0.0); // bypassed: "On" still gives 0
    e->setBypass(false);
    EXPECT_EQ(probe.activeTarget(), 1.0);
    e->setParameterNormalized(kParamActive, 0.0f, false, true);
    EXPECT_EQ(probe.activeTarget(), 0.0);
    EXPECT_EQ(probe.activeMix(), 1.0); // it glides on the audio thread, not here
}

TEST(DeEsserSetup, FilterChangeKeepsStateAndResetRestoresRest) {
    auto e = makeEffect(1);
    DeEsserProbe probe(*e);
    // At rest both voltages sit at the negative rail, not at 0, so clearing the state to zeros
    // would not be a correct reset.
    EXPECT_EQ(probe.controlVoltage(0), probe.constants().negativeRail);
    EXPECT_EQ(probe.holdVoltage(0), probe.constants().negativeRail);
    std::vector<std::vector<float>> in(1, std::vector<float>(512));
    for (size_t i = 0; i < 512; ++i)
        in[0][i] = static_cast<float>(0.5 * std::sin(2 * 3.14159265 * 7000 * i / 44100.0));
    runBlocks(*e, in, 512);
    const double s0 = probe.reductionBandPassState().s0[0], env = probe.levelEnvelope(0);
    // Without a nonzero state here the equality after the filter change would hold trivially.
    ASSERT_NE(s0, 0.0);
    // Only the coefficients are replaced. Clearing the filter memory as well would cause a jump in
    // the running signal.
    e->setParameterNormalized(kParamFilter, 1.0f, false, true);
    EXPECT_EQ(probe.reductionBandPassState().s0[0], s0);
    EXPECT_EQ(probe.levelEnvelope(0), env);
    // The processing reset does clear what the filter change kept: filter memory and envelope go
    // to 0, the control voltage back to the rail.
    e->prepareToProcess();
    EXPECT_EQ(probe.reductionBandPassState().s0[0], 0.0);
    EXPECT_EQ(probe.levelEnvelope(0), 0.0);
    EXPECT_EQ(probe.controlVoltage(0), probe.constants().negativeRail);
}

TEST(DeEsserSetup, ResetTwiceGivesIdenticalFields) {
    auto e = makeEffect(2);
    DeEsserProbe probe(*e);
    const DeEsserProbe::Constants first = probe.constants();
    // A copy, not a reference, since the setup below writes the same object again and a reference
    // would be compared with itself.
    const FilterCoefficients band = e->getReductionBandPass();
    // Setting up again at the same rate must give identical bits, so no constant may build on its
    // earlier value.
    e->setSampleRateAndBlockSize(44100.0f, 4096);
    const DeEsserProbe::Constants second = probe.constants();
    EXPECT_EQ(0, std::memcmp(&first, &second, sizeof first));
    EXPECT_EQ(0, std::memcmp(&band, &e->getReductionBandPass(), sizeof band));
}

} // namespace
