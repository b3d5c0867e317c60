// The kernel's base path: on x86_64 pairs of channels in SSE2 registers (the floor every x86_64
// processor has), elsewhere plain doubles (LaneOps.h). On 16 vector registers the two-lane groups
// keep the feedback-filter states in registers and send the side-chain states through memory.
#include "DeEsserKernel.h"

#include "LaneOps.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace {

constexpr int kernelLanes(int channels) {
    return laneops::lanesFor(channels);
}
constexpr bool kernelSideInMemory(int channels) {
    return kernelLanes(channels) == 2;
}

// 16 vector registers: the coefficients stay memory operands (see runKernel).
constexpr bool kernelHidesCoefficients = true;

#define TZM_KERNEL_TARGET
#include "DeEsserKernelBody.h"
#undef TZM_KERNEL_TARGET

} // namespace

const DeEsserKernelTable deesserKernelBase = kernelTable();
