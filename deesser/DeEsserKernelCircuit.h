// The circuit of the kernel for a group of W lanes: the coefficients of a block spread over the
// lanes, the filter sections, the programme-level reference and the feedback loop of one sample.
// Included by DeEsserKernelBody.h, inside the namespace of a path, with TZM_KERNEL_TARGET defined
// by the path's file; every function here carries it and has internal linkage.

using laneops::higherOf;
using laneops::laneBits;
using laneops::lowerOf;

// k * v of the channel matrix, where a weight of zero keeps a channel that does not take part out
// of the result even when it is no finite number (0 * NaN would carry a NaN in the left input over
// to the right output in "Left/Right" mode). For finite v it is exactly k * v.
TZM_KERNEL_TARGET inline double weighted(double k, double v) {
    return k == 0.0 && !std::isfinite(v) ? 0.0 : k * v;
}

// Lanes of a group: a plain double for one lane, a GCC vector otherwise.
template <typename V>
[[gnu::always_inline]] TZM_KERNEL_TARGET inline void setLane(V& v, int lane, double x) {
    if constexpr (sizeof(V) == sizeof(double))
        v = x;
    else
        v[lane] = x;
}
template <typename V>
[[gnu::always_inline]] TZM_KERNEL_TARGET inline double getLane(const V& v, int lane) {
    if constexpr (sizeof(V) == sizeof(double))
        return v;
    else
        return v[lane];
}
template <typename V>
[[gnu::always_inline]] TZM_KERNEL_TARGET inline V splat(double x) {
    V v{};
    for (int i = 0; i < static_cast<int>(sizeof(V) / sizeof(double)); ++i)
        setLane(v, i, x);
    return v;
}

// The weights of the stereo output matrix, from a, b, c, d of the mode matrix: p = a + b, q = c - d,
// 2c, 2b, and the shares of the dry mid and side, 1 - p^2 and 1 - q^2.
struct OutputMatrix {
    double p, q, twoC, twoB, dryMid, drySide;
};

TZM_KERNEL_TARGET inline OutputMatrix outputMatrixOf(const DeEsserCoefficients::ModeMatrix& m) {
    const double p = m.a + m.b, q = m.c - m.d;
    return {p, q, 2.0 * m.c, 2.0 * m.b, 1.0 - p * p, 1.0 - q * q};
}

// The coefficients of one block, copied once, with the constants that the branches of loopStep use,
// for groups of W lanes.
template <int W>
struct Circuit : DeEsserCoefficients {
    OutputMatrix outputMatrix;
    // The mode matrix is {1, 0, 0, 1} ("Left/Right"; a zero weight of either sign).
    bool identityMatrix;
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
    double releaseSteps[1 << W][W];
    double restingCharges[1 << W][W];
};

// The bound below which the summing stage sits at its lower rail. For a detector output d at or below
// dMax (95 % of the rail crossing), d * summingGain + summingOffset is below -railLimit, and since every
// rounding is monotonic the computed sum is, too; the test at dMax below checks just that. A numerator
// n at or below the rounded r * restingBound is then below r * dMax (restingBound keeps dMax a factor
// 1 - 2^-20 away from any rounding), so the rounded n / r cannot exceed dMax.
template <int W>
TZM_KERNEL_TARGET void setRestingBound(Circuit<W>& c) {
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

template <int W>
TZM_KERNEL_TARGET void setUpCircuit(Circuit<W>& c, const DeEsserCoefficients& k) {
    static_cast<DeEsserCoefficients&>(c) = k;
    c.outputMatrix = outputMatrixOf(c.modeMatrix);
    c.identityMatrix =
        c.modeMatrix.a == 1.0 && c.modeMatrix.b == 0.0 && c.modeMatrix.c == 0.0 && c.modeMatrix.d == 1.0;
    c.loopB0 = c.bandPassWeight * c.reductionBandPass.b0 + c.highPassWeight * c.reductionHighPass.b0;
    c.idleCharge = c.chargeCoefficient * 0.0;
    c.unitIdleDenominator = 1.0 + 0.0 * c.loopB0 == 1.0;
    setRestingBound(c);
    for (int bits = 0; bits < (1 << W); ++bits) {
        for (int l = 0; l < W; ++l) {
            const bool in = (bits >> l) & 1;
            c.releaseSteps[bits][l] = in ? c.dischargeStep : 0.0;
            c.restingCharges[bits][l] = in ? c.restingCharge : -std::numeric_limits<double>::infinity();
        }
    }
}

// The lanes of table[bits], picked by branches: each case loads from a fixed place, so the vector
// does not wait for the comparison that gave the bits while the branch is predicted.
template <typename V, int W>
[[gnu::always_inline]] TZM_KERNEL_TARGET inline V pickLanes(int bits, const double (*table)[W]) {
    V v;
    if constexpr (W == 4) {
        switch (bits) {
        case 0: std::memcpy(&v, table[0], sizeof v); break;
        case 1: std::memcpy(&v, table[1], sizeof v); break;
        case 2: std::memcpy(&v, table[2], sizeof v); break;
        case 3: std::memcpy(&v, table[3], sizeof v); break;
        case 4: std::memcpy(&v, table[4], sizeof v); break;
        case 5: std::memcpy(&v, table[5], sizeof v); break;
        case 6: std::memcpy(&v, table[6], sizeof v); break;
        case 7: std::memcpy(&v, table[7], sizeof v); break;
        case 8: std::memcpy(&v, table[8], sizeof v); break;
        case 9: std::memcpy(&v, table[9], sizeof v); break;
        case 10: std::memcpy(&v, table[10], sizeof v); break;
        case 11: std::memcpy(&v, table[11], sizeof v); break;
        case 12: std::memcpy(&v, table[12], sizeof v); break;
        case 13: std::memcpy(&v, table[13], sizeof v); break;
        case 14: std::memcpy(&v, table[14], sizeof v); break;
        default: std::memcpy(&v, table[15], sizeof v); break;
        }
    } else if constexpr (W == 2) {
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

// The recursive state of a lane group, held for the length of a block in two parts: the two feedback
// filters, whose states are on the loop's chain, and the states of the side chain, each of which
// has slack for a round trip through memory (see runKernel).
template <typename V>
struct FeedbackState {
    SectionState<V> reductionHighPass, reductionBandPass;
};
template <typename V>
struct SideState {
    SectionState<V> levelHighPass, sidechainHighPass;
    V levelEnvelope, holdVoltage, controlVoltage, meterVoltage;
};

// What a sample keeps off the loop's chain: the side-chain states of every group and, in a stereo
// stream of lanes one to a channel, the dry mid and side for the output matrix.

template <typename V, int G>
struct OffChain {
    SideState<V> group[G];
    double dryMid, drySide;
};

// The coefficients of a block once more, each spread over the lanes of a group, together with the
// two filter sections in lane form (the arithmetic of runFirstOrder and runBiquad). The sample loop
// reads them from memory, as operands of the instructions that use them, so that the registers stay
// free for the recursive state (see runKernel).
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
    V meterDividerGain, meterDividerOffset, meterAttack, meterRelease, idleCharge, restingBound,
        restingCharge;
    // The glided controls, spread again whenever the smoother moves them.
    V reductionRatio, activeMix;
    // A stereo pair as one group of two lanes: the channel matrix in lane form (see stereoFrame).
    V inputFromLeft, inputFromRight, plusMinus, half, outputFromOwnLane, outputFromOtherLane, outputFromMid,
        outputFromSide;
};

template <typename V>
TZM_KERNEL_TARGET LaneSection<V> spreadSection(const FilterCoefficients& f) {
    return {splat<V>(f.b0), splat<V>(f.b1), splat<V>(f.a1), splat<V>(f.b2), splat<V>(f.a2)};
}
template <typename V>
TZM_KERNEL_TARGET LaneSection<V> spreadNegatedSection(const FilterCoefficients& f) {
    return {splat<V>(-f.b0), splat<V>(-f.b1), splat<V>(f.a1), splat<V>(-f.b2), splat<V>(f.a2)};
}

template <typename V, int W>
TZM_KERNEL_TARGET void spreadCircuit(Lanes<V>& l, const Circuit<W>& c) {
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
    l.lowerRail = splat<V>(-c.railLimit);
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
    l.restingCharge = splat<V>(c.restingCharge);
    if constexpr (W == 2) {
        const DeEsserCoefficients::ModeMatrix& m = c.modeMatrix;
        const OutputMatrix& o = c.outputMatrix;
        l.inputFromLeft = V{m.a, m.c};
        l.inputFromRight = V{m.b, m.d};
        l.plusMinus = V{1.0, -1.0};
        l.half = V{0.5, 0.5};
        l.outputFromOwnLane = V{o.p, -o.q};
        l.outputFromOtherLane = V{o.twoC, o.twoB};
        l.outputFromMid = V{o.dryMid, o.dryMid};
        l.outputFromSide = V{o.drySide, -o.drySide};
    }
}

// y = b0*x + s0, s0 = b1*x - a1*y (runFirstOrder with update).
template <typename V>
[[gnu::always_inline]] TZM_KERNEL_TARGET inline V firstOrderStep(V x, SectionState<V>& s,
                                                                 const LaneSection<V>& f) {
    const V y = f.b0 * x + s.s0;
    s.s0 = f.b1 * x - f.a1 * y;
    return y;
}
// y = b0*x + s0, s0 = b1*x - a1*y + s1, s1 = b2*x - a2*y (runBiquad with update).
template <typename V>
[[gnu::always_inline]] TZM_KERNEL_TARGET inline V biquadStep(V x, SectionState<V>& s,
                                                             const LaneSection<V>& f) {
    const V y = f.b0 * x + s.s0;
    s.s0 = f.b1 * x - f.a1 * y + s.s1;
    s.s1 = f.b2 * x - f.a2 * y;
    return y;
}

// The programme-level path of one sample (it depends on the input alone): the half-wave rectifying
// stage limited at the rail, the peak detector, and from them the reference of the detector.
template <typename V>
[[gnu::always_inline]] TZM_KERNEL_TARGET inline V referenceStep(V x, SideState<V>& s, const Lanes<V>& l,
                                                                bool autoThreshold) {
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
// Every group, a lone lane included, runs with it: the control voltage of a channel at rest then
// does not wait for the detector's division, so the instructions of a sample retire sooner and
// more samples overlap (mono on silence: 56 against 63 cycles per frame here).
template <bool RestingLanes, typename V, int W>
[[gnu::always_inline]] TZM_KERNEL_TARGET inline V loopStep(V x, V r, FeedbackState<V>& f, SideState<V>& s,
                                                           const Lanes<V>& l, const Circuit<W>& c,
                                                           V reductionRatio) {
    constexpr int allLanes = (1 << W) - 1;
    const V zero{};

    // Parts of the two feedback filters' next outputs that do not depend on the next input.
    const V eA = f.reductionHighPass.s0;
    const V eB = f.reductionBandPass.s0; // also the side-chain signal

    // Side-chain level through the S-Reduction pot, measured against the reference.
    const V w = firstOrderStep(eB * reductionRatio, s.sidechainHighPass, l.sidechainHighPass);
    const V numerator = w * l.detectorGain;
    // The lanes whose detector numerator is at or below reference * restingBound: their summing
    // stage sits at its lower rail (see setRestingBound), so their charge is restingCharge.
    const int resting = c.restingBoundValid ? laneBits(numerator <= r * l.restingBound) : 0;

    // Summing stage, hold detector and control voltage. With every lane resting the charge is the
    // constant, which the detector's division and the summing stage would give bit for bit; the
    // hold detector and the control voltage then do not wait for the division.
    V charge;
    if (resting == allLanes) {
        charge = l.restingCharge;
    } else {
        const V d = lowerOf(l.railLimit, higherOf(zero, numerator / r));
        const V u = lowerOf(l.railLimit, higherOf(l.lowerRail, d * l.summingGain + l.summingOffset));
        charge = u - l.diodeDrop;
    }
    s.holdVoltage = higherOf(charge, s.holdVoltage - (s.holdVoltage - l.negativeRail) * l.holdDecay);
    // The constant-current release runs only once the hold detector has fallen below its threshold.
    V cv = s.controlVoltage;
    const int releasing = laneBits(l.holdThreshold > s.holdVoltage);
    if (releasing == allLanes)
        cv = cv - l.dischargeStep;
    else if (releasing != 0) // cv - 0 is cv: the lanes that hold lose nothing
        cv = cv - pickLanes<V, W>(releasing, c.releaseSteps);
    cv = higherOf(l.negativeRail, cv);
    const V headroom = charge - cv;
    const V leak = (cv - l.leakTarget) * l.leakCoefficient;
    const int charging = laneBits(headroom > zero);
    if (charging == 0) {
        cv = cv + (l.idleCharge - leak); // cc * max(charge - cv, 0) is cc * 0 in every lane
    } else if (RestingLanes && (charging & ~resting) == 0) {
        // Every charging lane's summing stage sits at its lower rail, as in a lane that processes
        // silence (the circuit at rest charges from there): their charge is the constant
        // restingCharge, and the other lanes get -infinity (max(-inf - cv, 0) is 0, as for them
        // before), so the control voltage does not wait for the side chain.
        cv = cv +
             (l.chargeCoefficient * higherOf(pickLanes<V, W>(charging, c.restingCharges) - cv, zero) - leak);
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
    firstOrderStep(y, f.reductionHighPass, l.negatedReductionHighPass);
    biquadStep(y, f.reductionBandPass, l.negatedReductionBandPass);
    return y;
}
