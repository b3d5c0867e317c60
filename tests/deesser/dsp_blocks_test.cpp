// The analog-model building blocks: calibration, sections, filter design measured as responses,
// denormal guard, table lookups, taper and the smoother on one thread.
#include "Filter.h"
#include "FullScale.h"
#include "ParameterSmoother.h"
#include "Tables.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>

namespace {

// Checks the numerical parts of the audio path one at a time, with expected values worked out by
// hand or from closed formulas. Filter designs are judged by response: the coefficients go through
// magnitude(), which evaluates the transfer function at one frequency. Exact comparisons mark
// results that must match to the bit, tolerances those that pass through rounding. The smoother
// tests stage targets, call tick() and look at the caller's own variables, which the smoother
// writes through the pointers it was given.
constexpr double pi = std::numbers::pi;

// |H(e^jw)| of a normalised section at f Hz.
double magnitude(const FilterCoefficients& c, double fs, double f) {
    // z1 is a delay of one sample. At f = 0 it is 1 and at fs / 2 it is -1, so the ends of the
    // band reduce to sums and differences of the coefficients.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * pi * f / fs);
    const std::complex<double> z2 = z1 * z1;
    return std::abs((c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2));
}

TEST(FullScale, IsThePeakOfPlusEightDbu) {
    volatile double ten = 10.0; // computed at run time, as the product's constant was derived
    // 10^0.4 = 2.5119 is the voltage ratio of +8 dB, sqrt(0.6) = 0.7746 V is the rms of 0 dBu and
    // sqrt(2) turns rms into peak: 2.7516 V.
    EXPECT_EQ(fullScaleVoltage, std::pow(ten, 0.4) * std::sqrt(2.0) * std::sqrt(0.6));
    EXPECT_DOUBLE_EQ(fullScaleVoltage, 2.7516337208579054);
}

TEST(Sections, PeekReturnsStateAndUpdateFollowsTransposedForm) {
    // The initialiser order is b0, b1, a1, b2, a2, not all b before all a. The values are sums of
    // powers of two, so the exact comparisons below hold without rounding.
    const FilterCoefficients c{0.5, 0.25, -0.125, 0.0625, 0.03125};
    SectionState<double> s{0.75, -0.5};
    EXPECT_EQ(runBiquad(0.0, s, c, false), 0.75);
    EXPECT_EQ(runFirstOrder(0.0, s, c, false), 0.75);
    EXPECT_EQ(s.s0, 0.75); // peeking changes nothing
    EXPECT_EQ(s.s1, -0.5);

    // y = 0.5 * 2 + 0.75 = 1.75 uses the old s0. Then s0 = 0.5 + 0.21875 - 0.5 = 0.21875, which
    // needs the old s1, so s0 has to be updated before s1.
    const double y = runBiquad(2.0, s, c, true);
    EXPECT_EQ(y, 0.5 * 2.0 + 0.75);
    EXPECT_EQ(s.s0, 0.25 * 2.0 - (-0.125) * y + -0.5);
    EXPECT_EQ(s.s1, 0.0625 * 2.0 - 0.03125 * y);

    // 9.0 is a marker: if the first-order form read s1, the 9 would show up in the new s0, which
    // must be 0.5 + 0.21875 = 0.71875.
    SectionState<double> f{0.75, 9.0};
    const double y1 = runFirstOrder(2.0, f, c, true);
    EXPECT_EQ(y1, 1.75);
    EXPECT_EQ(f.s0, 0.25 * 2.0 - (-0.125) * 1.75);
    EXPECT_EQ(f.s1, 9.0); // a first-order section keeps one state value
}

TEST(OnePole, InstantBelowTheSmallestTimeAndExponentialAbove) {
    // A coefficient of 1 reaches the target in one step. Zero, vanishing and negative times all
    // have to give it, as dividing by them would yield an infinite or growing exponent.
    EXPECT_EQ(onePoleCoefficient(44100.0, 0.0, 1.0), 1.0);
    EXPECT_EQ(onePoleCoefficient(44100.0, 1e-14, 1.0), 1.0);
    EXPECT_EQ(onePoleCoefficient(44100.0, -1.0, 1.0), 1.0);
    // 0.05 s at 44100 Hz is 2205 samples, so the coefficient is 1 - exp(-2.2 / 2205) = 0.000997.
    EXPECT_NEAR(onePoleCoefficient(44100.0, 0.05, 2.2), 0.000997234857, 1e-12);
    // k = 2.2 over T is the 10 % to 90 % rise time: after T the step has risen to about 90 %.
    const double c = onePoleCoefficient(48000.0, 0.01, 2.2);
    // 480 samples are the 0.01 s at 48 kHz. What remains of the step is (1 - c)^480 = exp(-2.2) =
    // 0.111, so 0.889 has been covered.
    EXPECT_NEAR(1.0 - std::pow(1.0 - c, 480.0), 1.0 - std::exp(-2.2), 1e-9);
}

TEST(DesignFilter, FirstOrderHighPassShapeAndFrequencyLimit) {
    const double fs = 44100.0;
    for (double g : {1.0, 0.5, 3.0}) {
        FilterCoefficients c;
        designFilter(c, fs, kHighPassFirstOrder, 1000.0, 1.0, g);
        const double t = std::tan(pi * 1000.0 / fs);
        EXPECT_NEAR(c.b0, g / (1.0 + t), 1e-15);
        EXPECT_NEAR(c.b1, -g / (1.0 + t), 1e-15);
        EXPECT_NEAR(c.a1, (t - 1.0) / (t + 1.0), 1e-15);
        EXPECT_EQ(c.b2, 0.0);
        EXPECT_EQ(c.a2, 0.0);
        // b1 = -b0 puts a zero at DC. At fs / 2 the numerator is 2g / (1 + t) and the denominator
        // 2 / (1 + t), which leaves exactly the gain g.
        EXPECT_NEAR(magnitude(c, fs, 0.0), 0.0, 1e-15);
        EXPECT_NEAR(magnitude(c, fs, 1000.0), g / std::sqrt(2.0), 1e-12); // -3 dB at f
        EXPECT_NEAR(magnitude(c, fs, fs / 2), g, 1e-12);
    }
    FilterCoefficients limited, atLimit, type15;
    // 30000 Hz lies above fs / 2 = 22050 Hz, where the tangent turns negative and the pole would
    // leave the unit circle. The design therefore has to equal the one at 0.9975 * 22050 =
    // 21994.875 Hz.
    designFilter(limited, fs, kHighPassFirstOrder, 30000.0, 1.0, 1.0);
    designFilter(atLimit, fs, kHighPassFirstOrder, 0.9975 * fs / 2.0, 1.0, 1.0);
    designFilter(type15, fs, kHighPass, 30000.0, 1.0, 1.0);
    EXPECT_EQ(limited.b0, atLimit.b0);
    EXPECT_EQ(limited.a1, atLimit.a1);
    EXPECT_EQ(type15.b0, limited.b0);
    EXPECT_EQ(type15.a1, limited.a1);
}

TEST(DesignFilter, PeakingFilterGainsAtCentreBandEdgeAndFarAway) {
    const double fs = 44100.0, f = 6390.85, q = 4.43511;
    FilterCoefficients c;
    designFilter(c, fs, kPeaking, f, q, 2.0);
    EXPECT_NEAR(magnitude(c, fs, f), 2.0 + 1e-6, 2e-3);
    // The lower band edge solves f / edge - edge / f = 1 / q. Here edge / f = 0.8936, so the edge
    // is at about 5711 Hz.
    const double edge = f * (std::sqrt(1.0 + 1.0 / (4.0 * q * q)) - 1.0 / (2.0 * q));
    // At the edge the squared gain is midway between the peak's 4 and the surrounding 1: sqrt(2.5)
    // = 1.58.
    EXPECT_NEAR(magnitude(c, fs, edge), std::sqrt((2.0 * 2.0 + 1.0) / 2.0), 1e-6);
    EXPECT_NEAR(magnitude(c, fs, 0.0), 1.0, 1e-9);
    // A cut of 1/2 is the reciprocal of the boost by 2.
    FilterCoefficients cut;
    designFilter(cut, fs, kPeaking, f, q, 0.5);
    for (double probe : {100.0, edge, f, 12000.0})
        EXPECT_NEAR(magnitude(cut, fs, probe) * magnitude(c, fs, probe), 1.0, 1e-9) << probe;
}

TEST(DesignFilter, BandPassPeaksAtItsGainWithNothingAtDc) {
    const double fs = 44100.0;
    struct Case {
        double f, q, g;
    };
    for (const Case& k :
         {Case{6390.85, 4.43511, 10.0}, Case{7676.47, 5.32730, 10.6818}, Case{1000.0, 2.0, 1.0}}) {
        FilterCoefficients c;
        designFilter(c, fs, kBandPass, k.f, k.q, k.g);
        EXPECT_NEAR(magnitude(c, fs, 0.0), 0.0, 1e-9);
        // The maximum lies a few hertz below the centre, so the centre reaches the gain to ~3 digits.
        EXPECT_NEAR(magnitude(c, fs, k.f), k.g, k.g * 1e-3) << k.f;
        // The scan covers 10 % to either side in steps of 0.25 Hz, so a peak shifted away from the
        // centre is found even where the gain at the centre itself looks right.
        double peak = 0.0, peakAt = 0.0;
        for (double f = k.f * 0.9; f < k.f * 1.1; f += 0.25) {
            const double m = magnitude(c, fs, f);
            // The comma keeps both assignments under the one if, so peakAt always belongs to peak.
            if (m > peak) peak = m, peakAt = f;
        }
        EXPECT_NEAR(peakAt, k.f, 0.01 * k.f);
        EXPECT_NEAR(peak, k.g, k.g * 2e-3);
    }
}

TEST(SubtractUnity, NumeratorMinusDenominator) {
    FilterCoefficients c{1.5, 0.5, -0.25, 0.75, 0.125};
    // H - 1 = (B - A) / A, so each b loses its matching a, with a0 = 1: 1.5 - 1 = 0.5, 0.5 + 0.25
    // = 0.75, 0.75 - 0.125 = 0.625. The poles stay as they are.
    subtractUnity(c);
    EXPECT_EQ(c.b0, 0.5);
    EXPECT_EQ(c.b1, 0.75);
    EXPECT_EQ(c.b2, 0.625);
    EXPECT_EQ(c.a1, -0.25);
    EXPECT_EQ(c.a2, 0.125);
}

TEST(GuardDenormal, FlushesBelowHalfAnUlpOfTheOffset) {
    struct Case {
        double in;
        bool zero;
    };
    // Doubles near 1e-18 are 2^-112 = 1.93e-34 apart. Adding and removing that offset loses
    // anything below half of this, 9.63e-35, so 9.5e-35 vanishes. 1e-33 is about five units and
    // survives, though rounded, hence the test only for non-zero.
    for (const Case& k : {Case{0.0, true}, Case{1e-300, true}, Case{-5e-40, true}, Case{9.5e-35, true},
                          Case{-9.5e-35, true}, Case{1e-33, false}, Case{-1e-30, false}, Case{0.5, false}}) {
        double v = k.in;
        guardDenormal(v);
        if (k.zero)
            EXPECT_EQ(v, 0.0) << k.in;
        else
            EXPECT_NE(v, 0.0) << k.in;
    }
    // For ordinary signals the offset is itself below half a unit of the value, so the guard must
    // return the same bits.
    double ordinary = 0.123456789;
    guardDenormal(ordinary);
    EXPECT_EQ(ordinary, 0.123456789);
}

TEST(Tables, ForwardLookupInterpolatesAndHoldsTheEnds) {
    // Entry i stands for the position i / 10. 0.05 is halfway between the first two entries,
    // giving -1.
    const double t[11] = {0, -2, -4, -6, -8, -10, -12, -14, -16, -18, -20};
    EXPECT_EQ(lookupTable(t, 11, 1.0), -20.0);
    EXPECT_EQ(lookupTable(t, 11, 0.0), 0.0);
    EXPECT_DOUBLE_EQ(lookupTable(t, 11, 0.05), -1.0);
    EXPECT_DOUBLE_EQ(lookupTable(t, 11, 0.5), -10.0);
    EXPECT_EQ(lookupTable(t, 11, 3.0), -20.0);
    EXPECT_EQ(lookupTable(t, 11, -2.0), 0.0);
    // The position must be limited before it becomes an index, because converting 1e300 or a NaN
    // to an integer is undefined. A NaN answers the first entry.
    EXPECT_EQ(lookupTable(t, 11, 1e300), -20.0);
    EXPECT_EQ(lookupTable(t, 11, std::nan("")), 0.0);
}

TEST(Tables, InverseLookupOfRisingAndFallingTables) {
    double rising[11];
    for (int i = 0; i <= 10; ++i)
        rising[i] = i / 10.0;
    for (double x : {0.0, 0.05, 0.33, 0.5, 0.999})
        EXPECT_NEAR(inverseLookupTable(rising, 11, x), x, 1e-15) << x;
    EXPECT_EQ(inverseLookupTable(rising, 11, 1.0), 1.0);
    EXPECT_EQ(inverseLookupTable(rising, 11, 7.0), 1.0);
    EXPECT_EQ(inverseLookupTable(rising, 11, -0.5), 0.0);
    // An empty table answers 0, so no entry may be read before the size is checked.
    EXPECT_EQ(inverseLookupTable(rising, 0, 0.5), 0.0);

    const double falling[5] = {0, -2, -4, -6, -8};
    EXPECT_EQ(inverseLookupTable(falling, 5, 1.0), 0.0);
    // Five entries make four segments of 0.25. -1 is halfway through the first, 0.125, and -7
    // halfway through the last, 3.5 / 4 = 0.875.
    EXPECT_DOUBLE_EQ(inverseLookupTable(falling, 5, -1.0), 0.125);
    EXPECT_DOUBLE_EQ(inverseLookupTable(falling, 5, -7.0), 0.875);
    EXPECT_EQ(inverseLookupTable(falling, 5, -9.0), 1.0);

    const double flat[3] = {0.0, 0.5, 0.5}; // a flat segment answers its start
    EXPECT_DOUBLE_EQ(inverseLookupTable(flat, 3, 0.25), 0.25);
    EXPECT_EQ(inverseLookupTable(flat, 3, 0.5), 1.0);
}

TEST(CentreTaper, FixedPointsAndTheSteepMiddle) {
    // With m = 2 and w = 0.1 the corners of the middle segment fall outside 0..1, yet the ends
    // must still map to 0 and 1.
    for (double m : {0.65, 0.5, 1.0, 2.0})
        for (double w : {0.1, 0.5, 0.9}) {
            EXPECT_NEAR(centreTaper(0.0, m, w), 0.0, 1e-15) << m << " " << w;
            EXPECT_NEAR(centreTaper(1.0, m, w), 1.0, 1e-15) << m << " " << w;
            EXPECT_EQ(centreTaper(0.5, m, w), 0.5) << m << " " << w;
        }
    // The middle segment has slope 1 / m and covers outputs from w / 2 to 1 - w / 2. Its lower
    // corner is at 0.5 - 0.45 * 0.65 = 0.2075, where the output is 0.05.
    EXPECT_NEAR(centreTaper(0.2075, 0.65, 0.1), 0.05, 1e-12);
    EXPECT_NEAR(centreTaper(0.7925, 0.65, 0.1), 0.95, 1e-12);
    EXPECT_NEAR(centreTaper(0.6, 0.65, 0.1), 0.5 + 0.1 / 0.65, 1e-12);
    EXPECT_NEAR(centreTaper(0.1, 0.65, 0.1), 0.05 * 0.1 / 0.2075, 1e-12); // outer segment is linear
}

TEST(ParameterSmoother, GlidesPublishedTargetsOneStepPerTick) {
    ParameterSmoother smoother(2);
    EXPECT_EQ(smoother.getCoefficient(), 1.0);
    smoother.setRiseTime(44100.0, 0.05, 2.2);
    const double c = smoother.getCoefficient();
    double a = 0.0, b = 1.0;
    smoother.enqueueOne(&a, 1.0);
    smoother.enqueueOne(&b, 0.0);
    smoother.tick();
    // The expected value is written in the smoother's own order of operations, since a rearranged
    // formula could round differently and fail the exact comparison.
    EXPECT_EQ(a, 0.0 + (1.0 - 0.0) * c);
    EXPECT_EQ(b, 1.0 + (0.0 - 1.0) * c);
    // A newer value for a staged target replaces its entry; both keep gliding.
    smoother.enqueueOne(&a, 0.5);
    const double before = a;
    smoother.tick();
    EXPECT_EQ(a, before + (0.5 - before) * c);
    // 40000 ticks are about 40 time constants of 1 / c = 1003 ticks, so the remaining distance is
    // far below the tolerance.
    for (int i = 0; i < 40000; ++i)
        smoother.tick();
    EXPECT_NEAR(a, 0.5, 1e-9);
    EXPECT_NEAR(b, 0.0, 1e-9);
}

TEST(ParameterSmoother, OverflowSetsAtOnceAndPushedOutTargetsJump) {
    ParameterSmoother smoother(2);
    smoother.setRiseTime(44100.0, 0.05, 2.2);
    double values[3] = {0.0, 0.0, 0.0};
    const double targets[3] = {1.0, 2.0, 3.0};
    smoother.enqueue(values, targets, 3); // more than the capacity: at once, lists untouched
    EXPECT_EQ(values[0], 1.0);
    EXPECT_EQ(values[2], 3.0);
    smoother.tick();
    EXPECT_EQ(values[0], 1.0);

    double a = 0.0, b = 0.0, c = 0.0;
    smoother.enqueueOne(&a, 1.0);
    smoother.enqueueOne(&b, 1.0);
    smoother.enqueueOne(&c, 1.0); // the oldest entry, a, gives way and jumps to its value
    EXPECT_EQ(a, 1.0);
    smoother.tick();
    // One tick moves b by only c, about 0.001, so a value strictly between 0 and 1 shows that b is
    // gliding and did not jump.
    EXPECT_GT(b, 0.0);
    EXPECT_LT(b, 1.0);
    EXPECT_EQ(a, 1.0);
}

TEST(ParameterSmoother, SettleJumpsAndEmptiesEveryList) {
    ParameterSmoother smoother(2);
    smoother.setRiseTime(44100.0, 0.05, 2.2);
    double a = 0.0, b = 0.0;
    smoother.enqueueOne(&a, 0.7);
    smoother.enqueueOne(&b, -0.3);
    smoother.tick();
    smoother.settle();
    EXPECT_EQ(a, 0.7);
    EXPECT_EQ(b, -0.3);
    // Writing a from outside exposes a leftover entry: ten ticks would pull 5.0 back by about 0.04
    // towards 0.7.
    a = 5.0;
    for (int i = 0; i < 10; ++i)
        smoother.tick();
    EXPECT_EQ(a, 5.0); // only the spare variable moves
    EXPECT_EQ(b, -0.3);
}

// Once a step changes nothing the smoother stops stepping, and a new list or a target moved by the
// block's denormal flush starts it again: what the variables hold stays, bit for bit, what stepping
// every tick gives. The tiny value is one that the flush moves (it is not a multiple of the unit of
// 1e-18), so it keeps waking the smoother at its resting point.
TEST(ParameterSmoother, RestsOnceAStepChangesNothingAndWakesOnANewListOrAFlush) {
    ParameterSmoother smoother(2);
    smoother.setRiseTime(44100.0, 0.05, 2.2);
    const double c = smoother.getCoefficient();
    double a = 0.0, b = 1.0;
    double refA = a, refB = b, valueA = 0.3, valueB = 3e-20;
    smoother.enqueueOne(&a, valueA);
    smoother.enqueueOne(&b, valueB);
    int restingBlocks = 0, wokenByFlush = 0;
    for (int block = 0; block < 3000; ++block) {
        // By now 768000 ticks have passed, about 766 time constants, so the new target meets a
        // glide that has long run out.
        if (block == 1500) {
            valueA = -0.2;
            smoother.enqueueOne(&a, valueA);
            EXPECT_TRUE(smoother.isGliding());
        }
        for (int i = 0; i < 512; ++i) {
            smoother.tick();
            // The references take every step, including those the smoother skips, so equal bits
            // prove that resting loses nothing.
            refA = refA + (valueA - refA) * c;
            refB = refB + (valueB - refB) * c;
        }
        ASSERT_EQ(std::bit_cast<uint64_t>(a), std::bit_cast<uint64_t>(refA)) << "block " << block;
        ASSERT_EQ(std::bit_cast<uint64_t>(b), std::bit_cast<uint64_t>(refB)) << "block " << block;
        // Read before the flush, because the flush itself can set the smoother gliding again. The
        // references get the same flush below, or their bits would part from the smoother's.
        const bool restingBeforeFlush = !smoother.isGliding();
        restingBlocks += restingBeforeFlush ? 1 : 0;
        smoother.flushDenormals();
        guardDenormal(refA);
        guardDenormal(refB);
        wokenByFlush += restingBeforeFlush && smoother.isGliding() ? 1 : 0;
    }
    EXPECT_GT(restingBlocks, 100);
    EXPECT_GT(wokenByFlush, 0);
    // A step stops counting once it is under half a unit of the value, 1.4e-17 near 0.2. Divided
    // by c, the glide may rest about 1.4e-14 short of its target.
    EXPECT_NEAR(a, -0.2, 1e-12);
}

TEST(ParameterSmoother, FlushDenormalsClearsTinyTargets) {
    ParameterSmoother smoother(2);
    double a = 1.0;
    smoother.enqueueOne(&a, 0.0);
    smoother.tick(); // coefficient 1: straight to 0
    // The flush reaches a through the smoother's list, so an entry has to stay listed after
    // arriving at its target.
    a = 1e-200;
    smoother.flushDenormals();
    EXPECT_EQ(a, 0.0);
}

} // namespace
