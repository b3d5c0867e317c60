// The kernel's AVX-512VL path (x86_64): the groups of the AVX2 path (four channels to a 256-bit
// register), compiled with the EVEX encoding and its 32 vector registers, which hold the recursive
// state of every group and most coefficients, so no state goes through memory. vminpd and vmaxpd
// keep the SSE2 tie and NaN rule; no fused multiply-adds (-ffp-contract=off). The instance takes
// this path only where the processor and the system report AVX-512F and AVX-512VL.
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
constexpr bool kernelSideInMemory(int) {
    return false;
}

// 32 vector registers: the compiler keeps what fits of the coefficients in them.
constexpr bool kernelHidesCoefficients = false;

#define TZM_KERNEL_TARGET __attribute__((target("avx2,avx512f,avx512vl")))
#include "DeEsserKernelBody.h"
#undef TZM_KERNEL_TARGET

} // namespace

const DeEsserKernelTable deesserKernelAvx512 = kernelTable();
#endif
