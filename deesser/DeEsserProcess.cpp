// Block processing: the overload indicator, the choice between a processed and a passed-through
// block, the processed block through the instance's kernel path (DeEsserKernel.h), and the
// per-block denormal guard.
#include "DeEsser.h"

#include "DeEsserKernel.h"
#include "Tables.h"

#include <algorithm>
#include <cmath>

void DeEsser::processFloat(const float* const* inputs, float* const* outputs, int32_t frameCount) {
    processBlock(inputs, outputs, frameCount);
}

void DeEsser::processDouble(const double* const* inputs, double* const* outputs, int32_t frameCount) {
    processBlock(inputs, outputs, frameCount);
}

template <typename Sample>
void DeEsser::processBlock(const Sample* const* inputs, Sample* const* outputs, int32_t frameCount) {
    int32_t channels = std::min(getInputChannelCount(), getOutputChannelCount());
    if (channels > kMaxChannels) channels = kMaxChannels;
    const int32_t frames = frameCount > 0 ? frameCount : 0;
    // One complete set of coefficients for the whole block, however the parameter thread moves on.
    const DeEsserCoefficients& k = coefficients.read();

    // Overload indicator: a lit state dims after a quarter second (counted in whole blocks).
    int64_t counter = int64_t{clipCounter.load(std::memory_order_relaxed)} + frames; // cannot wrap
    if (counter >= k.clipHoldSamples) {
        if (clipState.load(std::memory_order_relaxed) != 0) clipState.store(1, std::memory_order_relaxed);
        counter = 0;
    }
    clipCounter.store(static_cast<int32_t>(counter), std::memory_order_relaxed);

    if (channels >= 1 && frames > 0) {
        if (activeMix > 1e-6 || k.activeTarget > 0.5) {
            DeEsserKernelState state{smoother,
                                     activeMix,
                                     reductionRatio,
                                     reductionHighPassState[0],
                                     reductionBandPassState[0],
                                     levelHighPassState[0],
                                     sidechainHighPassState[0],
                                     levelEnvelope[0],
                                     holdVoltage[0],
                                     controlVoltage[0],
                                     meterVoltage[0]};
            bool overload;
            if constexpr (sizeof(Sample) == sizeof(float))
                overload =
                    kernel->runFloat[static_cast<size_t>(channels - 1)](state, k, inputs, outputs, frames);
            else
                overload =
                    kernel->runDouble[static_cast<size_t>(channels - 1)](state, k, inputs, outputs, frames);
            if (overload) {
                clipState.store(2, std::memory_order_relaxed);
                clipCounter.store(0, std::memory_order_relaxed);
            }
        } else {
            passThrough(inputs, outputs, frames, channels);
        }
    }
    smoother.flushDenormals();
    guardState(channels, k.negativeRail);
}

template <typename Sample>
void DeEsser::passThrough(const Sample* const* inputs, Sample* const* outputs, int32_t frameCount,
                          int32_t channels) {
    // A host may hand over crossed in-place buffers (output 0 on input 1, output 1 on input 0): then
    // the block goes frame by frame, every input of a frame read before any output of it is written.
    bool crossed = false;
    for (int32_t k = 0; k < channels; ++k)
        for (int32_t j = 0; j < channels; ++j)
            crossed |= j != k && outputs[k] < inputs[j] + frameCount && inputs[j] < outputs[k] + frameCount;
    bool overload = false;
    if (!crossed) {
        for (int32_t ch = 0; ch < channels; ++ch) {
            const Sample* in = inputs[ch];
            Sample* out = outputs[ch];
            for (int32_t i = 0; i < frameCount; ++i) {
                const Sample value = in[i];
                out[i] = value;
                overload |= std::fabs(static_cast<double>(value)) >= 1.0;
            }
        }
    }
    for (int32_t i = 0; crossed && i < frameCount; ++i) {
        Sample frame[kMaxChannels];
        for (int32_t ch = 0; ch < channels; ++ch)
            frame[ch] = inputs[ch][i];
        for (int32_t ch = 0; ch < channels; ++ch) {
            outputs[ch][i] = frame[ch];
            overload |= std::fabs(static_cast<double>(frame[ch])) >= 1.0;
        }
    }
    if (overload) {
        clipState.store(2, std::memory_order_relaxed);
        clipCounter.store(0, std::memory_order_relaxed);
    }
}

// Once per block: a channel whose state is no longer finite (a NaN or infinity came in) returns to
// its rest state, so that finite input gives finite output again; then tiny values are flushed.
void DeEsser::guardState(int32_t channels, double negativeRail) {
    for (int32_t ch = 0; ch < channels; ++ch) {
        SectionStates* const sections[] = {&reductionHighPassState[0], &reductionBandPassState[0],
                                           &levelHighPassState[0], &sidechainHighPassState[0]};
        double meter = meterVoltage[0][ch].load(std::memory_order_relaxed);
        bool finite = std::isfinite(levelEnvelope[0][ch]) && std::isfinite(holdVoltage[0][ch]) &&
                      std::isfinite(controlVoltage[0][ch]) && std::isfinite(meter);
        for (SectionStates* states : sections)
            finite = finite && std::isfinite(states->s0[ch]) && std::isfinite(states->s1[ch]);
        if (!finite) {
            restChannel(ch, negativeRail);
            meter = 0.0;
        }
        for (SectionStates* states : sections) {
            guardDenormal(states->s0[ch]);
            guardDenormal(states->s1[ch]);
        }
        guardDenormal(levelEnvelope[0][ch]);
        guardDenormal(holdVoltage[0][ch]);
        guardDenormal(controlVoltage[0][ch]);
        guardDenormal(meter);
        meterVoltage[0][ch].store(meter, std::memory_order_relaxed);
    }
}
