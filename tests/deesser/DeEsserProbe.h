// Test access to the de-esser's circuit fields (DeEsser befriends this struct), plus small helpers
// to build an effect ready to process and to run blocks of audio through it.
#pragma once

#include "DeEsser.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

struct DeEsserProbe {
    explicit DeEsserProbe(DeEsser& effect) : e(effect) {}
    DeEsser& e;

    ParameterSmoother& smoother() { return e.smoother; }
    double& activeMix() { return e.activeMix; }
    double& activeTarget() { return e.design.activeTarget; }
    double& reductionRatio() { return e.reductionRatio; }
    double& reductionTarget() { return e.reductionTarget; }
    bool& autoThreshold() { return e.design.autoThreshold; }
    std::atomic<int32_t>& clipState() { return e.clipState; }
    std::atomic<int32_t>& clipCounter() { return e.clipCounter; }
    int32_t clipHoldSamples() { return e.design.clipHoldSamples; }
    std::atomic<double>& meterVoltage(int ch) { return e.meterVoltage[0][ch]; }
    DeEsser::ModeMatrix& modeMatrix() { return e.design.modeMatrix; }
    DeEsser::SectionStates& reductionHighPassState() { return e.reductionHighPassState[0]; }
    DeEsser::SectionStates& reductionBandPassState() { return e.reductionBandPassState[0]; }
    DeEsser::SectionStates& levelHighPassState() { return e.levelHighPassState[0]; }
    DeEsser::SectionStates& sidechainHighPassState() { return e.sidechainHighPassState[0]; }
    double& levelEnvelope(int ch) { return e.levelEnvelope[0][ch]; }
    double& holdVoltage(int ch) { return e.holdVoltage[0][ch]; }
    double& controlVoltage(int ch) { return e.controlVoltage[0][ch]; }

    // The scalar circuit constants by name, in the order of the setup.
    struct Constants {
        double levelGain, levelOffset, highPassWeight, bandPassWeight, levelAttack, levelRelease, vcaGain,
            vcaOffset, fixedReference, detectorGain, railLimit, diodeDrop, holdThreshold, holdDecay,
            negativeRail, dischargeStep, summingGain, summingOffset, chargeCoefficient, meterAttack,
            meterRelease, meterDividerGain, meterDividerOffset, leakCoefficient, leakTarget;
    };
    Constants constants() const {
        return {e.design.levelGain,         e.design.levelOffset,        e.design.highPassWeight,
                e.design.bandPassWeight,    e.design.levelAttack,        e.design.levelRelease,
                e.design.vcaGain,           e.design.vcaOffset,          e.design.fixedReference,
                e.design.detectorGain,      e.design.railLimit,          e.design.diodeDrop,
                e.design.holdThreshold,     e.design.holdDecay,          e.design.negativeRail,
                e.design.dischargeStep,     e.design.summingGain,        e.design.summingOffset,
                e.design.chargeCoefficient, e.design.meterAttack,        e.design.meterRelease,
                e.design.meterDividerGain,  e.design.meterDividerOffset, e.design.leakCoefficient,
                e.design.leakTarget};
    }
};

// An effect at 44.1 kHz (or the given rate) with the given channel count, prepared to process.
inline std::unique_ptr<DeEsser> makeEffect(int32_t channels, float rate = 44100.0f,
                                           int32_t blockSize = 4096) {
    auto effect = std::make_unique<DeEsser>(2, 0);
    effect->setChannelConfig(channels, channels);
    effect->setSampleRateAndBlockSize(rate, blockSize);
    effect->prepareToProcess();
    return effect;
}

// Loads factory preset index into the effect (as a host loading the program would).
inline void loadPreset(DeEsser& effect, int32_t index) {
    uint8_t record[DeEsser::kStateRecordSize];
    char name[64];
    effect.getFactoryPreset(index, name, 63, record, sizeof record);
    effect.readState(record, sizeof record, false);
}

// Runs channel buffers through the effect in blocks of blockSize frames (in place of a host).
template <typename Sample>
std::vector<std::vector<Sample>> runBlocks(DeEsser& effect, const std::vector<std::vector<Sample>>& input,
                                           int32_t blockSize) {
    std::vector<std::vector<Sample>> output(input.size(), std::vector<Sample>(input[0].size()));
    const auto frames = static_cast<int32_t>(input[0].size());
    for (int32_t start = 0; start < frames; start += blockSize) {
        const int32_t n = std::min(blockSize, frames - start);
        const Sample* in[8];
        Sample* out[8];
        for (size_t ch = 0; ch < input.size(); ++ch) {
            in[ch] = input[ch].data() + start;
            out[ch] = output[ch].data() + start;
        }
        if constexpr (sizeof(Sample) == sizeof(float))
            effect.processFloat(in, out, n);
        else
            effect.processDouble(in, out, n);
    }
    return output;
}
