// The paths of the processing kernel: the per-sample model of the circuit (DeEsserKernelBody.h)
// compiled once per instruction set, each as a table of runs for one to eight channels in both
// precisions. On x86_64 there are SSE2 (the floor), AVX2 and AVX-512VL paths, elsewhere the portable
// one; all perform the same IEEE operations in the same order, so they give the same bits. An
// instance takes one path when it is made (DeEsser::setKernelPath) and calls it through its table.
#pragma once

#include "DeEsser.h"

#include <array>
#include <atomic>
#include <cstdint>

// The state of one instance that a run reads and moves, by reference.
struct DeEsserKernelState {
    ParameterSmoother& smoother;
    const double& activeMix;      // moved by smoother.tick()
    const double& reductionRatio; // moved by smoother.tick()
    DeEsser::SectionStates& reductionHighPass;
    DeEsser::SectionStates& reductionBandPass;
    DeEsser::SectionStates& levelHighPass;
    DeEsser::SectionStates& sidechainHighPass;
    double* levelEnvelope;
    double* holdVoltage;
    double* controlVoltage;
    std::atomic<double>* meterVoltage;
};

// [audio] One processed block; true when an output sample reached full scale.
template <typename Sample>
using DeEsserKernelRun = bool (*)(DeEsserKernelState& state, const DeEsserCoefficients& k,
                                  const Sample* const* inputs, Sample* const* outputs, int32_t frameCount);

// Runs for 1 to 8 channels (index n - 1).
struct DeEsserKernelTable {
    std::array<DeEsserKernelRun<float>, DeEsser::kMaxChannels> runFloat;
    std::array<DeEsserKernelRun<double>, DeEsser::kMaxChannels> runDouble;
};

// The table of each path compiled into this build; on x86_64 the SSE2 table is the base one.
extern const DeEsserKernelTable deesserKernelBase;
#if defined(__x86_64__) && defined(__GNUC__) && !defined(TZM_PORTABLE_LANES)
#define TZM_KERNEL_PATHS_X86 1
extern const DeEsserKernelTable deesserKernelAvx2;
extern const DeEsserKernelTable deesserKernelAvx512;
#endif
