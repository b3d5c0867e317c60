// The kernel's lane primitives (LaneOps.h) on the values where minimum and maximum instructions of
// different processors disagree (ties of signed zeros, NaNs on either side), and the rounding of the
// filter sections. On x86_64 the primitives are also held against the SSE2 instructions themselves,
// whose results the portable form of every other processor must reproduce.
#include "Filter.h"
#include "LaneOps.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <iterator>
#include <limits>

#if TZM_SSE2_LANES
#include <immintrin.h>
#endif

namespace {

using namespace laneops;

#if defined(__x86_64__) && defined(__GNUC__) && !defined(TZM_PORTABLE_LANES)
static_assert(kMaxLanes == 2, "x86_64 runs pairs of channels in SSE2 registers");
#else
static_assert(kMaxLanes == 1, "the portable form runs every channel as a plain double");
#endif

uint64_t bitsOf(double v) {
    return std::bit_cast<uint64_t>(v);
}

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double tiny = std::numeric_limits<double>::denorm_min();
// Quiet NaNs of both signs with payloads, so that the test sees which operand came back.
const double nanA = std::bit_cast<double>(uint64_t{0x7ff8000000000123u});
const double nanB = std::bit_cast<double>(uint64_t{0xfff80000000a0b0cu});

struct MinMaxCase {
    double a, b, lower, higher;
};
// lowerOf(a, b) and higherOf(a, b): the second operand wins a tie and an unordered compare.
const MinMaxCase kMinMaxCases[] = {
    {1.0, 2.0, 1.0, 2.0},     {2.0, 1.0, 1.0, 2.0},       {-3.5, -3.5, -3.5, -3.5},
    {+0.0, -0.0, -0.0, -0.0}, {-0.0, +0.0, +0.0, +0.0},   {nanA, 1.0, 1.0, 1.0},
    {1.0, nanA, nanA, nanA},  {nanA, nanB, nanB, nanB},   {nanB, -inf, -inf, -inf},
    {-inf, inf, -inf, inf},   {tiny, -tiny, -tiny, tiny}, {-0.0, tiny, -0.0, tiny},
    {tiny, +0.0, +0.0, tiny}, {-inf, nanA, nanA, nanA},   {1e308, -1e308, -1e308, 1e308},
};

TEST(LaneOps, LowerAndHigherOfALoneLaneGiveTheSecondOperandOnTiesAndNaNs) {
    for (const MinMaxCase& c : kMinMaxCases) {
        // Through memory, so that the compiled primitive runs rather than a folded constant.
        volatile double va = c.a, vb = c.b;
        const double a = va, b = vb;
        EXPECT_EQ(bitsOf(lowerOf(a, b)), bitsOf(c.lower)) << std::hex << bitsOf(a) << " " << bitsOf(b);
        EXPECT_EQ(bitsOf(higherOf(a, b)), bitsOf(c.higher)) << std::hex << bitsOf(a) << " " << bitsOf(b);
#if TZM_SSE2_LANES
        EXPECT_EQ(bitsOf(_mm_cvtsd_f64(_mm_min_sd(_mm_set_sd(a), _mm_set_sd(b)))), bitsOf(c.lower));
        EXPECT_EQ(bitsOf(_mm_cvtsd_f64(_mm_max_sd(_mm_set_sd(a), _mm_set_sd(b)))), bitsOf(c.higher));
#endif
    }
}

TEST(LaneOps, ComparisonsGiveOneBitPerLaneAndNaNsCompareFalse) {
    volatile double one = 1.0, nan = nanA;
    EXPECT_EQ(laneBits(one > 0.0), 1);
    EXPECT_EQ(laneBits(one > 1.0), 0);
    EXPECT_EQ(laneBits(nan > 0.0), 0);
    EXPECT_EQ(laneBits(-0.0 > +0.0 * one), 0);
}

#if TZM_SSE2_LANES
// A pair of lanes: every combination of two cases side by side, against the instructions.
TEST(LaneOps, APairOfLanesMatchesTheSse2InstructionsLaneByLane) {
    using V = LaneGroup<2>::type;
    for (const MinMaxCase& c0 : kMinMaxCases) {
        for (const MinMaxCase& c1 : kMinMaxCases) {
            V a{}, b{};
            setLane(a, 0, c0.a);
            setLane(a, 1, c1.a);
            setLane(b, 0, c0.b);
            setLane(b, 1, c1.b);
            const V lower = lowerOf(a, b), higher = higherOf(a, b);
            EXPECT_EQ(bitsOf(getLane(lower, 0)), bitsOf(c0.lower));
            EXPECT_EQ(bitsOf(getLane(lower, 1)), bitsOf(c1.lower));
            EXPECT_EQ(bitsOf(getLane(higher, 0)), bitsOf(c0.higher));
            EXPECT_EQ(bitsOf(getLane(higher, 1)), bitsOf(c1.higher));
            const int above = (c0.a > c0.b ? 1 : 0) | (c1.a > c1.b ? 2 : 0);
            EXPECT_EQ(laneBits(a > b), above);
        }
    }
}

// Four lanes (the kernel's AVX2 and AVX-512VL paths): every run of four cases side by side. The
// primitives carry the AVX target, so they run inside a function of that target, where the
// processor has it.
using V4 = LaneGroup<4>::type;
__attribute__((target("avx"))) void fourLanes(const MinMaxCase* const* c, double* lower, double* higher,
                                              int& above) {
    V4 a{}, b{};
    for (int l = 0; l < 4; ++l) {
        a[l] = c[l]->a;
        b[l] = c[l]->b;
    }
    const V4 lo = lowerOf(a, b), hi = higherOf(a, b);
    for (int l = 0; l < 4; ++l) {
        lower[l] = lo[l];
        higher[l] = hi[l];
    }
    above = laneBits(a > b);
}

TEST(LaneOps, FourLanesMatchTheSse2RuleLaneByLane) {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx")) GTEST_SKIP() << "this processor lacks AVX";
    constexpr int n = static_cast<int>(std::size(kMinMaxCases));
    for (int first = 0; first < n; ++first) {
        for (int stride = 1; stride < n; stride += 4) {
            const MinMaxCase* const c[4] = {&kMinMaxCases[first], &kMinMaxCases[(first + stride) % n],
                                            &kMinMaxCases[(first + 2 * stride) % n],
                                            &kMinMaxCases[(first + 3 * stride) % n]};
            const int expectedAbove = (c[0]->a > c[0]->b ? 1 : 0) | (c[1]->a > c[1]->b ? 2 : 0) |
                                      (c[2]->a > c[2]->b ? 4 : 0) | (c[3]->a > c[3]->b ? 8 : 0);
            double lower[4], higher[4];
            int above = 0;
            fourLanes(c, lower, higher, above);
            for (int l = 0; l < 4; ++l) {
                EXPECT_EQ(bitsOf(lower[l]), bitsOf(c[l]->lower)) << "lane " << l;
                EXPECT_EQ(bitsOf(higher[l]), bitsOf(c[l]->higher)) << "lane " << l;
            }
            EXPECT_EQ(above, expectedAbove);
        }
    }
}
#endif

// Every product is rounded before it is added. x * x is exactly 1 + 2^-26 + 2^-54; rounded, the
// 2^-54 is lost and the section's output b0 * x + s0 is exactly 0, where a fused multiply-add would
// keep it. The whole product is built without contraction, so that every processor rounds alike.
TEST(LaneOps, FilterSectionsRoundEveryProductBeforeTheSum) {
    volatile double step = 0x1p-27;
    const double x = 1.0 + step;
    FilterCoefficients c;
    c.b0 = x;
    SectionState<double> s{-(1.0 + 2.0 * step), 0.0};
    EXPECT_EQ(bitsOf(runFirstOrder(x, s, c, false)), bitsOf(0.0));
    SectionState<double> t{-(1.0 + 2.0 * step), 0.0};
    EXPECT_EQ(bitsOf(runBiquad(x, t, c, false)), bitsOf(0.0));
}

} // namespace
