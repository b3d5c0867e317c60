// Block processing: the channel matrix, the per-sample model of the circuit and the per-block
// denormal guard. The channels of a sample run side by side, on x86_64 two to a vector of doubles
// (LaneOps.h), so that their loop-carried chains overlap; every lane performs exactly the arithmetic
// of the scalar formulas, so results depend neither on the channel count nor on the processor. What
// limits the speed is the chain from one sample's feedback-filter state to the next one's (see
// loopStep): the kernel takes the side chain off it wherever the outcome of a comparison lets it,
// with branches that the processor predicts, and keeps the recursive state in registers (see
// runProcessed).
#include "DeEsser.h"

#include "LaneOps.h"
#include "Tables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using namespace laneops;

// k * v of the channel matrix, where a weight of zero keeps a channel that does not take part out
// of the result even when it is no finite number (0 * NaN would carry a NaN in the left input over
// to the right output in "Left/Right" mode). For finite v it is exactly k * v.
inline double weighted(double k, double v) {
    return k == 0.0 && !std::isfinite(v) ? 0.0 : k * v;
}

// The weights of the stereo output matrix, from a, b, c, d of the mode matrix: p = a + b, q = c - d,
// 2c, 2b, and the shares of the dry mid and side, 1 - p^2 and 1 - q^2.
struct OutputMatrix {
    double p, q, twoC, twoB, dryMid, drySide;
};

OutputMatrix outputMatrixOf(const DeEsserCoefficients::ModeMatrix& m) {
    const double p = m.a + m.b, q = m.c - m.d;
    return {p, q, 2.0 * m.c, 2.0 * m.b, 1.0 - p * p, 1.0 - q * q};
}

// The coefficients of one block, copied once, with the constants that the branches of loopStep use.
struct Circuit : DeEsserCoefficients {
    OutputMatrix outputMatrix;
    double loopB0; // bandPassWeight * b0 of the band-pass + highPassWeight * b0 of the high-pass
    // chargeCoefficient * 0: the charge term while no lane's summing stage is above the control voltage.
    double idleCharge;
    // 1 + 0 * loopB0 is exactly 1 (loopB0 finite): with the drive 0 the loop output is its numerator.
    bool unitIdleDenominator;
    // A detector numerator at or below reference * restingBound puts the summing stage at -railLimit,
    // where u - diodeDrop is restingCharge (see setRestingBound).
    double restingBound, restingCharge;
    bool restingBoundValid;
    // Per pattern of lane bits (bit l for lane l): dischargeStep in the lanes of the pattern and +0 in
    // the others; restingCharge in the lanes of the pattern and -infinity in the others.
    double releaseSteps[1 << kMaxLanes][kMaxLanes];
    double restingCharges[1 << kMaxLanes][kMaxLanes];
};

// The bound below which the summing stage sits at its lower rail. For a detector output d at or below
// dMax (95 % of the rail crossing), d * summingGain + summingOffset is below -railLimit, and since every
// rounding is monotonic the computed sum is, too; the test at dMax below checks just that. A numerator
// n at or below the rounded r * restingBound is then below r * dMax (restingBound keeps dMax a factor
// 1 - 2^-20 away from any rounding), so the rounded n / r cannot exceed dMax.
void setRestingBound(Circuit& c) {
    c.restingCharge = -c.railLimit - c.diodeDrop;
    c.restingBound = 0.0;
    c.restingBoundValid = false;
    if (!(c.summingGain > 0.0 && c.railLimit > 0.0 && std::isfinite(c.summingGain) &&
          std::isfinite(c.railLimit) && std::isfinite(c.summingOffset)))
        return;
    const double dMax = 0.95 * ((-c.railLimit - c.summingOffset) / c.summingGain);
    if (!(dMax >= 1e-3 && dMax <= c.railLimit)) return;
    if (!(-c.railLimit > dMax * c.summingGain + c.summingOffset)) return;
    c.restingBound = dMax * (1.0 - 0x1p-20);
    c.restingBoundValid = true;
}

void setLanePatterns(Circuit& c) {
    for (int bits = 0; bits < (1 << kMaxLanes); ++bits) {
        for (int l = 0; l < kMaxLanes; ++l) {
            const bool in = (bits >> l) & 1;
            c.releaseSteps[bits][l] = in ? c.dischargeStep : 0.0;
            c.restingCharges[bits][l] = in ? c.restingCharge : -std::numeric_limits<double>::infinity();
        }
    }
}

// The lanes of table[bits], picked by branches: each case loads from a fixed place, so the vector
// does not wait for the comparison that gave the bits while the branch is predicted.
template <typename V>
[[gnu::always_inline]] inline V pickLanes(int bits, const double (*table)[kMaxLanes]) {
    V v;
    if constexpr (kMaxLanes == 2) {
        switch (bits) {
        case 0: std::memcpy(&v, table[0], sizeof v); break;
        case 1: std::memcpy(&v, table[1], sizeof v); break;
        case 2: std::memcpy(&v, table[2], sizeof v); break;
        default: std::memcpy(&v, table[3], sizeof v); break;
        }
    } else {
        std::memcpy(&v, table[bits], sizeof v);
    }
    return v;
}

// The recursive state of a lane group, held in locals for the length of a block.
template <typename V>
struct GroupState {
    SectionState<V> reductionHighPass, reductionBandPass, levelHighPass, sidechainHighPass;
    V levelEnvelope, holdVoltage, controlVoltage, meterVoltage;
};

// The coefficients of a block once more, each spread over the lanes of a group, together with the
// two filter sections in lane form (the arithmetic of runFirstOrder and runBiquad). The sample loop
// reads them from memory, as operands of the instructions that use them, so that the registers stay
// free for the recursive state (see runProcessed).
template <typename V>
struct LaneSection {
    V b0, b1, a1, b2, a2;
};
template <typename V>
struct Lanes {
    // The two feedback filters run on -y, so their b coefficients are kept negated: (-b) * y is
    // b * (-y) bit for bit (a product's sign is the exclusive or of its operands' signs, and rounding
    // is symmetric), and the negation of y leaves the loop's chain.
    LaneSection<V> negatedReductionHighPass, negatedReductionBandPass, levelHighPass, sidechainHighPass;
    V one, loopB0, bandPassWeight, highPassWeight;
    V levelGain, levelOffset, levelAttack, levelRelease, fixedReference, referenceFloor;
    V detectorGain, railLimit, lowerRail, vcaGain, vcaOffset, diodeDrop, summingGain, summingOffset;
    V holdDecay, negativeRail, holdThreshold, dischargeStep, chargeCoefficient, leakCoefficient, leakTarget;
    V meterDividerGain, meterDividerOffset, meterAttack, meterRelease, idleCharge, restingBound;
};

template <typename V>
LaneSection<V> spreadSection(const FilterCoefficients& f) {
    return {splat<V>(f.b0), splat<V>(f.b1), splat<V>(f.a1), splat<V>(f.b2), splat<V>(f.a2)};
}

template <typename V>
LaneSection<V> spreadNegatedSection(const FilterCoefficients& f) {
    return {splat<V>(-f.b0), splat<V>(-f.b1), splat<V>(f.a1), splat<V>(-f.b2), splat<V>(f.a2)};
}

template <typename V>
void spreadCircuit(Lanes<V>& l, const Circuit& c) {
    l.negatedReductionHighPass = spreadNegatedSection<V>(c.reductionHighPass);
    l.negatedReductionBandPass = spreadNegatedSection<V>(c.reductionBandPass);
    l.levelHighPass = spreadSection<V>(c.levelHighPass);
    l.sidechainHighPass = spreadSection<V>(c.sidechainHighPass);
    l.one = splat<V>(1.0);
    l.loopB0 = splat<V>(c.loopB0);
    l.bandPassWeight = splat<V>(c.bandPassWeight);
    l.highPassWeight = splat<V>(c.highPassWeight);
    l.levelGain = splat<V>(c.levelGain);
    l.levelOffset = splat<V>(c.levelOffset);
    l.levelAttack = splat<V>(c.levelAttack);
    l.levelRelease = splat<V>(c.levelRelease);
    l.fixedReference = splat<V>(c.fixedReference);
    l.referenceFloor = splat<V>(1e-6);
    l.detectorGain = splat<V>(c.detectorGain);
    l.railLimit = splat<V>(c.railLimit);
    l.lowerRail = -splat<V>(c.railLimit);
    l.vcaGain = splat<V>(c.vcaGain);
    l.vcaOffset = splat<V>(c.vcaOffset);
    l.diodeDrop = splat<V>(c.diodeDrop);
    l.summingGain = splat<V>(c.summingGain);
    l.summingOffset = splat<V>(c.summingOffset);
    l.holdDecay = splat<V>(c.holdDecay);
    l.negativeRail = splat<V>(c.negativeRail);
    l.holdThreshold = splat<V>(c.holdThreshold);
    l.dischargeStep = splat<V>(c.dischargeStep);
    l.chargeCoefficient = splat<V>(c.chargeCoefficient);
    l.leakCoefficient = splat<V>(c.leakCoefficient);
    l.leakTarget = splat<V>(c.leakTarget);
    l.meterDividerGain = splat<V>(c.meterDividerGain);
    l.meterDividerOffset = splat<V>(c.meterDividerOffset);
    l.meterAttack = splat<V>(c.meterAttack);
    l.meterRelease = splat<V>(c.meterRelease);
    l.idleCharge = splat<V>(c.idleCharge);
    l.restingBound = splat<V>(c.restingBound);
}

// y = b0*x + s0, s0 = b1*x - a1*y (runFirstOrder with update).
template <typename V>
[[gnu::always_inline]] inline V firstOrderStep(V x, SectionState<V>& s, const LaneSection<V>& f) {
    const V y = f.b0 * x + s.s0;
    s.s0 = f.b1 * x - f.a1 * y;
    return y;
}
// y = b0*x + s0, s0 = b1*x - a1*y + s1, s1 = b2*x - a2*y (runBiquad with update).
template <typename V>
[[gnu::always_inline]] inline V biquadStep(V x, SectionState<V>& s, const LaneSection<V>& f) {
    const V y = f.b0 * x + s.s0;
    s.s0 = f.b1 * x - f.a1 * y + s.s1;
    s.s1 = f.b2 * x - f.a2 * y;
    return y;
}

// The programme-level path of one sample (it depends on the input alone): the half-wave rectifying
// stage limited at the rail, the peak detector, and from them the reference of the detector.
template <typename V>
[[gnu::always_inline]] inline V referenceStep(V x, GroupState<V>& s, const Lanes<V>& l, bool autoThreshold) {
    const V zero{};
    const V g = firstOrderStep(x, s.levelHighPass, l.levelHighPass);
    const V v = lowerOf(l.railLimit, higherOf(zero, g * l.levelGain + l.levelOffset));
    s.levelEnvelope = s.levelEnvelope + (higherOf(v - s.levelEnvelope, zero) * l.levelAttack -
                                         s.levelEnvelope * l.levelRelease);
    return higherOf(autoThreshold ? s.levelEnvelope : l.fixedReference, l.referenceFloor);
}

// The feedback loop of one sample for every lane, with the reference r from referenceStep: x in,
// the loop output y back (before the crossfade). Always inlined, so that the state stays in registers
// across the sample loop.
//
// The side chain (band-pass output, detector division, summing stage) is the long part of the loop,
// and most of the time it cannot change the control voltage: the hold detector stays on one side of
// its threshold, and the summing stage stays below the control voltage, so nothing charges. The lane
// bits of those two comparisons are branches, each followed by exactly the arithmetic of the general
// case for its outcome (a lane that holds subtracts +0, a lane that does not charge adds
// chargeCoefficient * 0). While they are predicted the control voltage and the drive do not wait
// for the side chain, and the loop that remains is the loop division and the two feedback filters.
// With RestingLanes, a lane that charges from its summing stage at the lower rail (a lane at rest,
// or processing the silence of "Mid" or "Side") counts as predicted, too: its charge is a constant.
template <bool RestingLanes, typename V>
[[gnu::always_inline]] inline V loopStep(V x, V r, GroupState<V>& s, const Lanes<V>& l, const Circuit& c,
                                         V reductionRatio) {
    constexpr int lanes = static_cast<int>(sizeof(V) / sizeof(double));
    constexpr int allLanes = (1 << lanes) - 1;
    const V zero{};

    // Parts of the two feedback filters' next outputs that do not depend on the next input.
    const V eA = s.reductionHighPass.s0;
    const V eB = s.reductionBandPass.s0; // also the side-chain signal

    // Side-chain level through the S-Reduction pot, measured against the reference.
    const V w = firstOrderStep(eB * reductionRatio, s.sidechainHighPass, l.sidechainHighPass);
    const V d = lowerOf(l.railLimit, higherOf(zero, w * l.detectorGain / r));

    // Summing stage, hold detector and control voltage.
    const V u = lowerOf(l.railLimit, higherOf(l.lowerRail, d * l.summingGain + l.summingOffset));
    const V charge = u - l.diodeDrop;
    s.holdVoltage = higherOf(charge, s.holdVoltage - (s.holdVoltage - l.negativeRail) * l.holdDecay);
    // The constant-current release runs only once the hold detector has fallen below its threshold.
    V cv = s.controlVoltage;
    const int releasing = laneBits(l.holdThreshold > s.holdVoltage);
    if (releasing == allLanes)
        cv = cv - l.dischargeStep;
    else if (releasing != 0) // cv - 0 is cv: the lanes that hold lose nothing
        cv = cv - pickLanes<V>(releasing, c.releaseSteps);
    cv = higherOf(l.negativeRail, cv);
    const V headroom = charge - cv;
    const V leak = (cv - l.leakTarget) * l.leakCoefficient;
    const int charging = laneBits(headroom > zero);
    if (charging == 0) {
        cv = cv + (l.idleCharge - leak); // cc * max(charge - cv, 0) is cc * 0 in every lane
    } else if (RestingLanes && c.restingBoundValid &&
               (charging & ~laneBits(w * l.detectorGain <= r * l.restingBound)) == 0) {
        // Every charging lane's summing stage sits at its lower rail, as in a lane that processes
        // silence (the circuit at rest charges from there): their charge is the constant
        // restingCharge, and the other lanes get -infinity (max(-inf - cv, 0) is 0, as for them
        // before), so the control voltage does not wait for the side chain.
        cv =
            cv + (l.chargeCoefficient * higherOf(pickLanes<V>(charging, c.restingCharges) - cv, zero) - leak);
    } else {
        cv = cv + (l.chargeCoefficient * higherOf(headroom, zero) - leak);
    }
    s.controlVoltage = cv;

    // Meter detector.
    const V pm = cv * l.meterDividerGain + l.meterDividerOffset;
    s.meterVoltage = s.meterVoltage + (l.meterAttack * higherOf(pm - l.diodeDrop - s.meterVoltage, zero) -
                                       l.meterRelease * s.meterVoltage);

    // Drive of the gain element and the delay-free solution of the feedback loop.
    const V k = higherOf(cv * l.vcaGain + l.vcaOffset, zero);
    const V feedback = l.bandPassWeight * eB + l.highPassWeight * eA;
    V y;
    if (c.unitIdleDenominator && laneBits(k > zero) == 0)
        y = x + zero * feedback; // k is +0 in every lane and the denominator exactly 1
    else
        y = (x + k * feedback) / (l.one + k * l.loopB0);
    // Both feedback filters advance with -y (through their negated b coefficients).
    firstOrderStep(y, s.reductionHighPass, l.negatedReductionHighPass);
    biquadStep(y, s.reductionBandPass, l.negatedReductionBandPass);
    return y;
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
            switch (channels) {
            case 1: runProcessed<Sample, 1>(k, inputs, outputs, frames); break;
            case 2: runProcessed<Sample, 2>(k, inputs, outputs, frames); break;
            case 3: runProcessed<Sample, 3>(k, inputs, outputs, frames); break;
            case 4: runProcessed<Sample, 4>(k, inputs, outputs, frames); break;
            case 5: runProcessed<Sample, 5>(k, inputs, outputs, frames); break;
            case 6: runProcessed<Sample, 6>(k, inputs, outputs, frames); break;
            case 7: runProcessed<Sample, 7>(k, inputs, outputs, frames); break;
            default: runProcessed<Sample, 8>(k, inputs, outputs, frames); break;
            }
        } else {
            passThrough(inputs, outputs, frames, channels);
        }
    }
    smoother.flushDenormals();
    guardState(channels, k.negativeRail);
}

template <typename Sample, int Channels>
void DeEsser::runProcessed(const DeEsserCoefficients& k, const Sample* const* inputs, Sample* const* outputs,
                           int32_t frameCount) {
    constexpr int W = lanesFor(Channels);
    constexpr int G = (Channels + W - 1) / W;
    using V = typename LaneGroup<W>::type;

    Circuit c;
    static_cast<DeEsserCoefficients&>(c) = k;
    c.loopB0 = c.bandPassWeight * c.reductionBandPass.b0 + c.highPassWeight * c.reductionHighPass.b0;
    c.idleCharge = c.chargeCoefficient * 0.0;
    c.unitIdleDenominator = 1.0 + 0.0 * c.loopB0 == 1.0;
    c.outputMatrix = outputMatrixOf(c.modeMatrix);
    setRestingBound(c);
    setLanePatterns(c);
    const ModeMatrix m = c.modeMatrix;
    Lanes<V> spread;
    spreadCircuit(spread, c);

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
        setLane(group.holdVoltage, l, used ? holdVoltage[0][lane] : c.negativeRail);
        setLane(group.controlVoltage, l, used ? controlVoltage[0][lane] : c.negativeRail);
        setLane(group.meterVoltage, l, used ? meterVoltage[0][lane].load(std::memory_order_relaxed) : 0.0);
    }

    bool overload = false;
    for (int32_t i = 0; i < frameCount; ++i) {
        smoother.tick();
        // An opaque copy of the address each sample (on x86_64, see TZM_HIDE_ADDRESS): the compiler cannot
        // keep the spread coefficients in registers across the loop (there are not enough for them and the
        // state), so they stay memory operands and the recursive state keeps the registers.
        const Lanes<V>* lanesOf = &spread;
        TZM_HIDE_ADDRESS(lanesOf);
        const V ratio = splat<V>(reductionRatio);
        const V mix = splat<V>(activeMix);

        double x[Channels];
        for (int ch = 0; ch < Channels; ++ch)
            x[ch] = static_cast<double>(inputs[ch][i]);
        double processed[G * W] = {};
        if constexpr (Channels == 2) {
            if (std::isfinite(x[0] + x[1])) [[likely]] {
                processed[0] = m.a * x[0] + m.b * x[1];
                processed[1] = m.c * x[0] + m.d * x[1];
            } else {
                processed[0] = weighted(m.a, x[0]) + weighted(m.b, x[1]);
                processed[1] = weighted(m.c, x[0]) + weighted(m.d, x[1]);
            }
        } else {
            for (int ch = 0; ch < Channels; ++ch)
                processed[ch] = x[ch];
        }
        for (int g = 0; g < G; ++g) {
            V in{};
            for (int l = 0; l < W; ++l)
                setLane(in, l, processed[g * W + l]);
            const V r = referenceStep(in, s[g], *lanesOf, c.autoThreshold);
            // A lone lane runs without the resting-lane branch: its compiled form gains nothing by it.
            const V y = loopStep<(W > 1)>(in, r, s[g], *lanesOf, c, ratio);
            const V out = in + (y - in) * mix;
            for (int l = 0; l < W; ++l)
                processed[g * W + l] = getLane(out, l);
        }

        double y[Channels];
        if constexpr (Channels == 2) {
            // Processed lanes back to left and right; the dry mid or side fills in what was not processed.
            const double mid = (x[0] + x[1]) * 0.5, side = (x[0] - x[1]) * 0.5;
            const OutputMatrix& o = c.outputMatrix;
            if (std::isfinite(processed[0] + processed[1] + mid + side)) [[likely]] {
                y[0] = o.p * processed[0] + o.twoC * processed[1] + o.dryMid * mid + o.drySide * side;
                y[1] = o.twoB * processed[0] - o.q * processed[1] + o.dryMid * mid - o.drySide * side;
            } else {
                y[0] = weighted(o.p, processed[0]) + weighted(o.twoC, processed[1]) +
                       weighted(o.dryMid, mid) + weighted(o.drySide, side);
                y[1] = weighted(o.twoB, processed[0]) - weighted(o.q, processed[1]) +
                       weighted(o.dryMid, mid) - weighted(o.drySide, side);
            }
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
