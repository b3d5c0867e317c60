// Block processing: the channel matrix, the per-sample model of the circuit and the per-block
// denormal guard. The channels of a sample run side by side, one lane of a vector of doubles each,
// so that their loop-carried chains (two divisions deep) overlap; every lane performs exactly the
// arithmetic of the scalar formulas, so results do not depend on the channel count.
#include "DeEsser.h"

#include "Tables.h"

#include <algorithm>
#include <cmath>

namespace {

// A group of W channel lanes: a plain double for one lane, a vector of doubles otherwise.
template <int W>
struct LaneGroup {
    typedef double type __attribute__((vector_size(8 * W)));
};
template <>
struct LaneGroup<1> {
    using type = double;
};

// Pairs of channels share a vector of two doubles (one SSE2 register); a lone channel stays scalar.
constexpr int lanesFor(int channels) {
    return channels < 2 ? 1 : 2;
}

inline void setLane(double& v, int, double x) {
    v = x;
}
template <typename V>
inline void setLane(V& v, int lane, double x) {
    v[lane] = x;
}
inline double getLane(double v, int) {
    return v;
}
template <typename V>
inline double getLane(const V& v, int lane) {
    return v[lane];
}
template <typename V>
inline V splat(double x) {
    V v{};
    for (int i = 0; i < static_cast<int>(sizeof(V) / sizeof(double)); ++i)
        setLane(v, i, x);
    return v;
}

// Minimum and maximum in the exact form of the processor's min and max instructions (the second
// operand wins a tie or an unordered compare), so that vector lanes get single instructions, too.
// Every limit of the circuit is written with them; for finite values each equals the plain compare.
template <typename V>
[[gnu::always_inline]] inline V lowerOf(V a, V b) {
    return a < b ? a : b;
}
template <typename V>
[[gnu::always_inline]] inline V higherOf(V a, V b) {
    return a > b ? a : b;
}

// The coefficients of one block, copied so that the compiler may keep them in registers while the
// smoother writes its targets through pointers.
struct Circuit {
    FilterCoefficients reductionHighPass, reductionBandPass, levelHighPass, sidechainHighPass;
    double loopB0; // bandPassWeight * b0 of the band-pass + highPassWeight * b0 of the high-pass
    double bandPassWeight, highPassWeight;
    double levelGain, levelOffset, levelAttack, levelRelease, fixedReference;
    double detectorGain, railLimit, vcaGain, vcaOffset, diodeDrop, summingGain, summingOffset;
    double holdDecay, negativeRail, holdThreshold, dischargeStep, chargeCoefficient, leakCoefficient,
        leakTarget;
    double meterDividerGain, meterDividerOffset, meterAttack, meterRelease;
    bool autoThreshold;
};

// The recursive state of a lane group, held in locals for the length of a block.
template <typename V>
struct GroupState {
    SectionState<V> reductionHighPass, reductionBandPass, levelHighPass, sidechainHighPass;
    V levelEnvelope, holdVoltage, controlVoltage, meterVoltage;
};

// One sample of the circuit for every lane: x in, the crossfaded loop output back. Always inlined, so
// that the state stays in registers across the sample loop.
template <typename V>
[[gnu::always_inline]] inline V channelStep(V x, GroupState<V>& s, const Circuit& c, V reductionRatio,
                                            V activeMix) {
    const V zero{};
    const V rail = splat<V>(c.railLimit);
    const V negativeRail = splat<V>(c.negativeRail);

    // Parts of the two feedback filters' next outputs that do not depend on the next input.
    const V eA = s.reductionHighPass.s0;
    const V eB = s.reductionBandPass.s0; // also the side-chain signal

    // Programme level: half-wave rectifying stage limited at the rail, then a peak detector.
    const V g = runFirstOrder(x, s.levelHighPass, c.levelHighPass, true);
    const V v = lowerOf(rail, higherOf(zero, g * c.levelGain + c.levelOffset));
    s.levelEnvelope = s.levelEnvelope + (higherOf(v - s.levelEnvelope, zero) * c.levelAttack -
                                         s.levelEnvelope * c.levelRelease);

    // Side-chain level through the S-Reduction pot, measured against the reference.
    const V w = runFirstOrder(eB * reductionRatio, s.sidechainHighPass, c.sidechainHighPass, true);
    const V r = higherOf(c.autoThreshold ? s.levelEnvelope : splat<V>(c.fixedReference), splat<V>(1e-6));
    const V d = lowerOf(rail, higherOf(zero, w * c.detectorGain / r));

    // Summing stage, hold detector and control voltage.
    const V u = lowerOf(rail, higherOf(-rail, d * c.summingGain + c.summingOffset));
    const V charge = u - c.diodeDrop;
    s.holdVoltage = higherOf(charge, s.holdVoltage - (s.holdVoltage - c.negativeRail) * c.holdDecay);
    // The constant-current release runs only once the hold detector has fallen below its threshold.
    V cv = splat<V>(c.holdThreshold) > s.holdVoltage ? s.controlVoltage - c.dischargeStep : s.controlVoltage;
    cv = higherOf(negativeRail, cv);
    cv = cv + (c.chargeCoefficient * higherOf(charge - cv, zero) - (cv - c.leakTarget) * c.leakCoefficient);
    s.controlVoltage = cv;

    // Meter detector.
    const V pm = cv * c.meterDividerGain + c.meterDividerOffset;
    s.meterVoltage = s.meterVoltage + (c.meterAttack * higherOf(pm - c.diodeDrop - s.meterVoltage, zero) -
                                       c.meterRelease * s.meterVoltage);

    // Drive of the gain element and the delay-free solution of the feedback loop.
    const V k = higherOf(cv * c.vcaGain + c.vcaOffset, zero);
    const V y = (x + k * (c.bandPassWeight * eB + c.highPassWeight * eA)) / (1.0 + k * c.loopB0);
    const V minusY = -y;
    runFirstOrder(minusY, s.reductionHighPass, c.reductionHighPass, true);
    runBiquad(minusY, s.reductionBandPass, c.reductionBandPass, true);
    return x + (y - x) * activeMix;
}

} // namespace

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

    // Overload indicator: a lit state dims after a quarter second (counted in whole blocks).
    int32_t counter = clipCounter.load(std::memory_order_relaxed) + frames;
    if (counter >= clipHoldSamples) {
        if (clipState.load(std::memory_order_relaxed) != 0) clipState.store(1, std::memory_order_relaxed);
        counter = 0;
    }
    clipCounter.store(counter, std::memory_order_relaxed);

    if (channels >= 1 && frames > 0) {
        if (activeMix > 1e-6 || activeTarget > 0.5) {
            switch (channels) {
            case 1: runProcessed<Sample, 1>(inputs, outputs, frames); break;
            case 2: runProcessed<Sample, 2>(inputs, outputs, frames); break;
            case 3: runProcessed<Sample, 3>(inputs, outputs, frames); break;
            case 4: runProcessed<Sample, 4>(inputs, outputs, frames); break;
            case 5: runProcessed<Sample, 5>(inputs, outputs, frames); break;
            case 6: runProcessed<Sample, 6>(inputs, outputs, frames); break;
            case 7: runProcessed<Sample, 7>(inputs, outputs, frames); break;
            default: runProcessed<Sample, 8>(inputs, outputs, frames); break;
            }
        } else {
            passThrough(inputs, outputs, frames, channels);
        }
    }
    smoother.flushDenormals();
    guardState(channels);
}

template <typename Sample, int Channels>
void DeEsser::runProcessed(const Sample* const* inputs, Sample* const* outputs, int32_t frameCount) {
    constexpr int W = lanesFor(Channels);
    constexpr int G = (Channels + W - 1) / W;
    using V = typename LaneGroup<W>::type;

    Circuit c;
    c.reductionHighPass = reductionHighPass[0];
    c.reductionBandPass = reductionBandPass[0];
    c.levelHighPass = levelHighPass;
    c.sidechainHighPass = sidechainHighPass;
    c.loopB0 = bandPassWeight * c.reductionBandPass.b0 + highPassWeight * c.reductionHighPass.b0;
    c.bandPassWeight = bandPassWeight;
    c.highPassWeight = highPassWeight;
    c.levelGain = levelGain;
    c.levelOffset = levelOffset;
    c.levelAttack = levelAttack;
    c.levelRelease = levelRelease;
    c.fixedReference = fixedReference;
    c.detectorGain = detectorGain;
    c.railLimit = railLimit;
    c.vcaGain = vcaGain;
    c.vcaOffset = vcaOffset;
    c.diodeDrop = diodeDrop;
    c.summingGain = summingGain;
    c.summingOffset = summingOffset;
    c.holdDecay = holdDecay;
    c.negativeRail = negativeRail;
    c.holdThreshold = holdThreshold;
    c.dischargeStep = dischargeStep;
    c.chargeCoefficient = chargeCoefficient;
    c.leakCoefficient = leakCoefficient;
    c.leakTarget = leakTarget;
    c.meterDividerGain = meterDividerGain;
    c.meterDividerOffset = meterDividerOffset;
    c.meterAttack = meterAttack;
    c.meterRelease = meterRelease;
    c.autoThreshold = autoThreshold;
    const ModeMatrix m = modeMatrix;

    // Lanes beyond the channel count run from the rest state on silence and are never stored.
    GroupState<V> s[G];
    for (int lane = 0; lane < G * W; ++lane) {
        GroupState<V>& group = s[lane / W];
        const int l = lane % W;
        const bool used = lane < Channels;
        const auto load = [used, lane, l](SectionState<V>& to, const SectionStates& from) {
            setLane(to.s0, l, used ? from.s0[lane] : 0.0);
            setLane(to.s1, l, used ? from.s1[lane] : 0.0);
        };
        load(group.reductionHighPass, reductionHighPassState[0]);
        load(group.reductionBandPass, reductionBandPassState[0]);
        load(group.levelHighPass, levelHighPassState[0]);
        load(group.sidechainHighPass, sidechainHighPassState[0]);
        setLane(group.levelEnvelope, l, used ? levelEnvelope[0][lane] : 0.0);
        setLane(group.holdVoltage, l, used ? holdVoltage[0][lane] : negativeRail);
        setLane(group.controlVoltage, l, used ? controlVoltage[0][lane] : negativeRail);
        setLane(group.meterVoltage, l, used ? meterVoltage[0][lane].load(std::memory_order_relaxed) : 0.0);
    }

    bool overload = false;
    for (int32_t i = 0; i < frameCount; ++i) {
        smoother.tick();
        const V ratio = splat<V>(reductionRatio);
        const V mix = splat<V>(activeMix);

        double x[Channels];
        for (int ch = 0; ch < Channels; ++ch)
            x[ch] = static_cast<double>(inputs[ch][i]);
        double processed[G * W] = {};
        if constexpr (Channels == 2) {
            processed[0] = m.a * x[0] + m.b * x[1];
            processed[1] = m.c * x[0] + m.d * x[1];
        } else {
            for (int ch = 0; ch < Channels; ++ch)
                processed[ch] = x[ch];
        }
        for (int g = 0; g < G; ++g) {
            V in{};
            for (int l = 0; l < W; ++l)
                setLane(in, l, processed[g * W + l]);
            const V out = channelStep(in, s[g], c, ratio, mix);
            for (int l = 0; l < W; ++l)
                processed[g * W + l] = getLane(out, l);
        }

        double y[Channels];
        if constexpr (Channels == 2) {
            // Processed lanes back to left and right; the dry mid or side fills in what was not processed.
            const double mid = (x[0] + x[1]) * 0.5, side = (x[0] - x[1]) * 0.5;
            const double p = m.a + m.b, q = m.c - m.d;
            y[0] = p * processed[0] + 2.0 * m.c * processed[1] + (1.0 - p * p) * mid + (1.0 - q * q) * side;
            y[1] = 2.0 * m.b * processed[0] - q * processed[1] + (1.0 - p * p) * mid - (1.0 - q * q) * side;
        } else {
            for (int ch = 0; ch < Channels; ++ch)
                y[ch] = processed[ch];
        }
        for (int ch = 0; ch < Channels; ++ch) {
            outputs[ch][i] = static_cast<Sample>(y[ch]);
            overload |= std::fabs(y[ch]) >= 1.0;
        }
    }

    const auto store = [](const SectionState<V>& from, SectionStates& to, int lane, int l) {
        to.s0[lane] = getLane(from.s0, l);
        to.s1[lane] = getLane(from.s1, l);
    };
    for (int ch = 0; ch < Channels; ++ch) {
        const GroupState<V>& group = s[ch / W];
        const int l = ch % W;
        store(group.reductionHighPass, reductionHighPassState[0], ch, l);
        store(group.reductionBandPass, reductionBandPassState[0], ch, l);
        store(group.levelHighPass, levelHighPassState[0], ch, l);
        store(group.sidechainHighPass, sidechainHighPassState[0], ch, l);
        levelEnvelope[0][ch] = getLane(group.levelEnvelope, l);
        holdVoltage[0][ch] = getLane(group.holdVoltage, l);
        controlVoltage[0][ch] = getLane(group.controlVoltage, l);
        meterVoltage[0][ch].store(getLane(group.meterVoltage, l), std::memory_order_relaxed);
    }
    if (overload) {
        clipState.store(2, std::memory_order_relaxed);
        clipCounter.store(0, std::memory_order_relaxed);
    }
}

template <typename Sample>
void DeEsser::passThrough(const Sample* const* inputs, Sample* const* outputs, int32_t frameCount,
                          int32_t channels) {
    bool overload = false;
    for (int32_t ch = 0; ch < channels; ++ch) {
        const Sample* in = inputs[ch];
        Sample* out = outputs[ch];
        for (int32_t i = 0; i < frameCount; ++i) {
            const Sample value = in[i];
            out[i] = value;
            overload |= std::fabs(static_cast<double>(value)) >= 1.0;
        }
    }
    if (overload) {
        clipState.store(2, std::memory_order_relaxed);
        clipCounter.store(0, std::memory_order_relaxed);
    }
}

// Once per block: a channel whose state is no longer finite (a NaN or infinity came in) returns to
// its rest state, so that finite input gives finite output again; then tiny values are flushed.
void DeEsser::guardState(int32_t channels) {
    for (int32_t ch = 0; ch < channels; ++ch) {
        SectionStates* const sections[] = {&reductionHighPassState[0], &reductionBandPassState[0],
                                           &levelHighPassState[0], &sidechainHighPassState[0]};
        double meter = meterVoltage[0][ch].load(std::memory_order_relaxed);
        bool finite = std::isfinite(levelEnvelope[0][ch]) && std::isfinite(holdVoltage[0][ch]) &&
                      std::isfinite(controlVoltage[0][ch]) && std::isfinite(meter);
        for (SectionStates* states : sections)
            finite = finite && std::isfinite(states->s0[ch]) && std::isfinite(states->s1[ch]);
        if (!finite) {
            restChannel(ch);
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
