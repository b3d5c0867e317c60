// Lane primitives of the processing kernel, chosen when the kernel is compiled. On x86_64 (with GCC
// or Clang) a pair of channels shares one SSE2 register (a GCC vector of two doubles), four channels
// share one AVX register in the kernel's AVX2 and AVX-512VL paths, and a lone channel is a plain
// double; everywhere else each channel is a plain double, in standard C++ only.
// Both forms perform the same IEEE double operations in the same order, so their results agree bit
// for bit; for that every target is compiled without contraction into fused multiply-adds (see the
// top CMakeLists.txt) and without excess precision (checked below).
//
// Defining TZM_PORTABLE_LANES selects the portable form on x86_64 as well.
#pragma once

#include <cfloat>

#if !defined(TZM_PORTABLE_LANES) && defined(__x86_64__) && defined(__GNUC__)
#define TZM_SSE2_LANES 1
#include <bit>
#include <immintrin.h>
#endif

// A processor that evaluates double expressions in a wider format (x87) would round differently.
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD != 0
#error "the kernel needs double expressions evaluated in double precision (FLT_EVAL_METHOD 0)"
#endif

// Internal linkage, as for helpers of the kernel's own file: the optimiser then weighs them like
// those (with external linkage GCC compiles the kernel to other register choices).
namespace laneops {
namespace {

#if TZM_SSE2_LANES
// Pairs of channels share a vector of two doubles (one SSE2 register); a lone channel stays scalar.
constexpr int kMaxLanes = 2;
#else
constexpr int kMaxLanes = 1;
#endif

constexpr int lanesFor(int channels) {
    return channels < 2 ? 1 : kMaxLanes;
}

// A group of W channel lanes: a plain double for one lane, a vector of doubles otherwise.
template <int W>
struct LaneGroup;
template <>
struct LaneGroup<1> {
    using type = double;
};
#if TZM_SSE2_LANES
template <>
struct LaneGroup<2> {
    typedef double type __attribute__((vector_size(16)));
};
#endif

inline void setLane(double& v, int, double x) {
    v = x;
}
inline double getLane(double v, int) {
    return v;
}
#if TZM_SSE2_LANES
inline void setLane(LaneGroup<2>::type& v, int lane, double x) {
    v[lane] = x;
}
inline double getLane(const LaneGroup<2>::type& v, int lane) {
    return v[lane];
}
#endif

template <typename V>
inline V splat(double x) {
    V v{};
    for (int i = 0; i < static_cast<int>(sizeof(V) / sizeof(double)); ++i)
        setLane(v, i, x);
    return v;
}

// Minimum and maximum in the exact form of the SSE2 min and max instructions: the second operand
// wins a tie (-0 against +0 included) and an unordered compare (a NaN on either side). Every limit
// of the circuit is written with them; for finite values each equals the plain compare. A lone lane
// is the plain conditional, which a compiler may only turn into an instruction of the same meaning
// (minsd on x86_64, a compare and a select on aarch64, whose own fmin and fminnm order -0 below +0
// and give a NaN or the number whatever the order). A pair of lanes uses the instructions themselves
// (the compiler writes the vector compares as compare-and-mask sequences, two to four instructions
// long).
[[gnu::always_inline]] inline double lowerOf(double a, double b) {
    return a < b ? a : b;
}
[[gnu::always_inline]] inline double higherOf(double a, double b) {
    return a > b ? a : b;
}
#if TZM_SSE2_LANES
[[gnu::always_inline]] inline LaneGroup<2>::type lowerOf(LaneGroup<2>::type a, LaneGroup<2>::type b) {
    return std::bit_cast<LaneGroup<2>::type>(
        _mm_min_pd(std::bit_cast<__m128d>(a), std::bit_cast<__m128d>(b)));
}
[[gnu::always_inline]] inline LaneGroup<2>::type higherOf(LaneGroup<2>::type a, LaneGroup<2>::type b) {
    return std::bit_cast<LaneGroup<2>::type>(
        _mm_max_pd(std::bit_cast<__m128d>(a), std::bit_cast<__m128d>(b)));
}
#endif

#if TZM_SSE2_LANES
// Four lanes, for kernels compiled for AVX2 or wider only: these primitives carry the AVX target
// themselves and are always inlined, so they never run outside such a kernel. vminpd and vmaxpd
// have the tie and NaN rule of their SSE2 forms. The builtin bit cast, not std::bit_cast: an
// unoptimised build would call the library template, compiled without AVX, whose convention for
// passing 256-bit vectors differs.
#define TZM_AVX_PRIMITIVE [[gnu::always_inline]] __attribute__((target("avx"))) inline
template <>
struct LaneGroup<4> {
    typedef double type __attribute__((vector_size(32)));
};
TZM_AVX_PRIMITIVE LaneGroup<4>::type lowerOf(LaneGroup<4>::type a, LaneGroup<4>::type b) {
    return __builtin_bit_cast(LaneGroup<4>::type,
                              _mm256_min_pd(__builtin_bit_cast(__m256d, a), __builtin_bit_cast(__m256d, b)));
}
TZM_AVX_PRIMITIVE LaneGroup<4>::type higherOf(LaneGroup<4>::type a, LaneGroup<4>::type b) {
    return __builtin_bit_cast(LaneGroup<4>::type,
                              _mm256_max_pd(__builtin_bit_cast(__m256d, a), __builtin_bit_cast(__m256d, b)));
}
#endif

// One bit per lane of a lane comparison, bit l set where lane l compared true.
inline int laneBits(bool m) {
    return m ? 1 : 0;
}
#if TZM_SSE2_LANES
template <typename M>
requires(sizeof(M) == sizeof(__m128d)) [[gnu::always_inline]] inline int laneBits(M m) {
    return _mm_movemask_pd(std::bit_cast<__m128d>(m));
}
template <typename M>
requires(sizeof(M) == sizeof(__m256d)) TZM_AVX_PRIMITIVE int laneBits(M m) {
    return _mm256_movemask_pd(__builtin_bit_cast(__m256d, m));
}
#endif

} // namespace
} // namespace laneops

// Hides the value of the pointer variable p from the optimiser on x86_64: what it points to stays a
// memory operand of the instructions that use it instead of being held in registers across a loop
// (x86_64 has 16 vector registers, too few for the spread coefficients and the recursive state
// together). The portable form leaves the choice to the compiler. A macro, because the statement
// must stand in the loop itself: behind a function the kernel compiles to other register choices.
#if TZM_SSE2_LANES
#define TZM_HIDE_ADDRESS(p) __asm__("" : "+r"(p))
#else
#define TZM_HIDE_ADDRESS(p) static_cast<void>(p)
#endif
