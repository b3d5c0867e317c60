// The kernel's AVX2 path (x86_64): four channels to a 256-bit register, stereo in a 128-bit pair,
// a lone channel scalar, all in VEX encoding. Only the functions of this path carry the AVX2
// target, so the module still loads and runs on any x86_64 processor; the instance takes this
// path only where the processor reports AVX2 (DeEsserKernel.cpp). No fused multiply-adds: the
// target does not include FMA and contraction is off (-ffp-contract=off).
#include "DeEsserKernel.h"

#if TZM_KERNEL_PATHS_X86
#include "LaneOps.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace {

constexpr int kernelLanes(int channels) {
    return channels < 2 ? 1 : channels == 2 ? 2 : 4;
}
// 16 vector registers, as for SSE2: a stereo pair, and the two groups of five to eight channels,
// keep the feedback filters in them and send the side-chain states through memory; the single
// group of three or four channels holds all of its state.
constexpr bool kernelSideInMemory(int channels) {
    return channels == 2 || channels > 4;
}

// The coefficients stay memory operands (see runKernel).
constexpr bool kernelHidesCoefficients = true;

#define TZM_KERNEL_TARGET __attribute__((target("avx2")))
#include "DeEsserKernelBody.h"
#undef TZM_KERNEL_TARGET

} // namespace

const DeEsserKernelTable deesserKernelAvx2 = kernelTable();
#endif
