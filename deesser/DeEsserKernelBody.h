// The per-sample model of the circuit for a block of one to eight channels, written once for every
// path of the kernel: a path's file defines TZM_KERNEL_TARGET (the instruction set of its functions)
// and TZM_KERNEL_LANES (the channels per vector), opens a namespace of its own and includes this
// file in it. The channels of a sample run side by side as lanes of vectors of doubles (LaneOps.h),
// so that their loop-carried chains overlap; every lane performs exactly the arithmetic of the
// scalar formulas, so results depend neither on the channel count nor on the path. What limits the
// speed is the chain from one sample's feedback-filter state to the next one's (see loopStep): the
// side chain is taken off it wherever the outcome of a comparison lets it, with branches that the
// processor predicts, and the feedback-filter state keeps the registers (see runKernel).
//
// Every function here carries TZM_KERNEL_TARGET and has internal linkage, so that no code of a wider
// instruction set can stand in for a function of the shared headers or of another path.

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
// stream, the dry mid and side for the output matrix.
template <typename V, int G>
struct OffChain {
    SideState<V> group[G];
    double dryMid, drySide;
    V dry; // (mid, side) of a stereo pair in one group of two lanes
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
    V meterDividerGain, meterDividerOffset, meterAttack, meterRelease, idleCharge, restingBound;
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
        cv = cv - pickLanes<V, W>(releasing, c.releaseSteps);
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

// One frame of a stereo pair held as one group of two lanes, the channel matrix in lane form with
// the operations of the scalar one in each lane: (mid, side) is (x0 + x1, x0 + (-1 * x1)) * 0.5,
// and x0 + (-x1) is x0 - x1 bit for bit; the right output adds (-q) * lane 1 and (-drySide) * side,
// which is subtracting q * lane 1 and drySide * side bit for bit. Fewer instructions per frame let
// more frames overlap. Non-finite values take the scalar forms with their zero weights.
template <typename V, int G>
[[gnu::always_inline]] TZM_KERNEL_TARGET inline V stereoFrame(const double* x, FeedbackState<V>& f,
                                                              OffChain<V, G>* o, const Lanes<V>& l,
                                                              const Circuit<2>& c, V ratio, V mix) {
    const DeEsserCoefficients::ModeMatrix& m = c.modeMatrix;
    const V left = splat<V>(x[0]), right = splat<V>(x[1]);
    o->dry = (left + right * l.plusMinus) * l.half;
    V in;
    if (std::isfinite(x[0] + x[1])) [[likely]] {
        in = l.inputFromLeft * left + l.inputFromRight * right;
    } else {
        in = V{weighted(m.a, x[0]) + weighted(m.b, x[1]), weighted(m.c, x[0]) + weighted(m.d, x[1])};
    }
    const V r = referenceStep(in, o->group[0], l, c.autoThreshold);
    const V y = loopStep<true>(in, r, f, o->group[0], l, c, ratio);
    const V out = in + (y - in) * mix;

    // (p * o0, -q * o1) + (2c * o1, 2b * o0): the pair of products of each output in the scalar
    // order, up to the order of one addition's operands, which does not change its result.
    const V dry = o->dry;
    const V swapped = V{out[1], out[0]};
    const V fast =
        ((l.outputFromOwnLane * out + l.outputFromOtherLane * swapped) + l.outputFromMid * splat<V>(dry[0])) +
        l.outputFromSide * splat<V>(dry[1]);
    // Each output takes every one of the four values with a finite weight, so it is finite only if
    // they all are (a non-finite value gives an infinite or NaN product, 0 * inf included); with
    // finite values the scalar forms give exactly these results.
    if (std::isfinite(fast[0])) [[likely]]
        return fast;
    const OutputMatrix& w = c.outputMatrix;
    return V{weighted(w.p, out[0]) + weighted(w.twoC, out[1]) + weighted(w.dryMid, dry[0]) +
                 weighted(w.drySide, dry[1]),
             weighted(w.twoB, out[0]) - weighted(w.q, out[1]) + weighted(w.dryMid, dry[0]) -
                 weighted(w.drySide, dry[1])};
}

#if TZM_SSE2_LANES
// |v| in every lane (the sign bit cleared, as fabs does).
template <typename V>
[[gnu::always_inline]] TZM_KERNEL_TARGET inline V magnitudeOf(V v) {
    if constexpr (sizeof(V) == sizeof(__m128d))
        return __builtin_bit_cast(V, _mm_andnot_pd(_mm_set1_pd(-0.0), __builtin_bit_cast(__m128d, v)));
    else
        return __builtin_bit_cast(V, _mm256_andnot_pd(_mm256_set1_pd(-0.0), __builtin_bit_cast(__m256d, v)));
}
// The two lanes of a stereo frame to their channels, converted as static_cast converts each.
[[gnu::always_inline]] TZM_KERNEL_TARGET inline void storePair(laneops::LaneGroup<2>::type y, float* left,
                                                               float* right) {
    const __m128 pair = _mm_cvtpd_ps(std::bit_cast<__m128d>(y));
    _mm_store_ss(left, pair);
    _mm_store_ss(right, _mm_shuffle_ps(pair, pair, 1));
}
[[gnu::always_inline]] TZM_KERNEL_TARGET inline void storePair(laneops::LaneGroup<2>::type y, double* left,
                                                               double* right) {
    _mm_storel_pd(left, std::bit_cast<__m128d>(y));
    _mm_storeh_pd(right, std::bit_cast<__m128d>(y));
}

// The four lanes of group g of a frame from the channels' buffers, 0 beyond the channel count.
template <typename V, int Channels>
[[gnu::always_inline]] TZM_KERNEL_TARGET inline V loadGroup(const float* const* inputs, int g, int32_t i) {
    float v[4];
    for (int l = 0; l < 4; ++l)
        v[l] = g * 4 + l < Channels ? inputs[g * 4 + l][i] : 0.0f;
    return __builtin_bit_cast(V, _mm256_cvtps_pd(_mm_setr_ps(v[0], v[1], v[2], v[3])));
}
template <typename V, int Channels>
[[gnu::always_inline]] TZM_KERNEL_TARGET inline V loadGroup(const double* const* inputs, int g, int32_t i) {
    double v[4];
    for (int l = 0; l < 4; ++l)
        v[l] = g * 4 + l < Channels ? inputs[g * 4 + l][i] : 0.0;
    return __builtin_bit_cast(V, _mm256_setr_pd(v[0], v[1], v[2], v[3]));
}
// The lanes of group g that are channels, to their buffers.
template <int Channels, typename V>
[[gnu::always_inline]] TZM_KERNEL_TARGET inline void storeGroup(V out, float* const* outputs, int g,
                                                                int32_t i) {
    const __m128 f = _mm256_cvtpd_ps(__builtin_bit_cast(__m256d, out));
    const int n = Channels - g * 4;
    _mm_store_ss(outputs[g * 4] + i, f);
    if (n > 1) _mm_store_ss(outputs[g * 4 + 1] + i, _mm_movehdup_ps(f));
    if (n > 2) _mm_store_ss(outputs[g * 4 + 2] + i, _mm_movehl_ps(f, f));
    if (n > 3) _mm_store_ss(outputs[g * 4 + 3] + i, _mm_shuffle_ps(f, f, 3));
}
template <int Channels, typename V>
[[gnu::always_inline]] TZM_KERNEL_TARGET inline void storeGroup(V out, double* const* outputs, int g,
                                                                int32_t i) {
    const __m256d d = __builtin_bit_cast(__m256d, out);
    const __m128d low = _mm256_castpd256_pd128(d), high = _mm256_extractf128_pd(d, 1);
    const int n = Channels - g * 4;
    _mm_storel_pd(outputs[g * 4] + i, low);
    if (n > 1) _mm_storeh_pd(outputs[g * 4 + 1] + i, low);
    if (n > 2) _mm_storel_pd(outputs[g * 4 + 2] + i, high);
    if (n > 3) _mm_storeh_pd(outputs[g * 4 + 3] + i, high);
}
#endif

// The lanes of group g from per-channel values; lanes beyond the channel count get rest.
template <typename V, int W, int Channels, typename T>
[[gnu::always_inline]] TZM_KERNEL_TARGET inline V gather(const T* values, int g, double rest) {
    V v{};
    for (int l = 0; l < W; ++l) {
        const int ch = g * W + l;
        setLane(v, l, ch < Channels ? static_cast<double>(values[ch]) : rest);
    }
    return v;
}
template <typename V, int W, int Channels>
[[gnu::always_inline]] TZM_KERNEL_TARGET inline SectionState<V>
gatherSection(const DeEsser::SectionStates& from, int g) {
    return {gather<V, W, Channels>(from.s0, g, 0.0), gather<V, W, Channels>(from.s1, g, 0.0)};
}
template <typename V>
[[gnu::always_inline]] TZM_KERNEL_TARGET inline void
storeSection(const SectionState<V>& from, DeEsser::SectionStates& to, int channel, int lane) {
    to.s0[channel] = getLane(from.s0, lane);
    to.s1[channel] = getLane(from.s1, lane);
}

// One processed block of Channels channels in groups of W lanes; true when an output sample reached
// full scale. With SideInMemory the side-chain states go through memory every sample, behind an
// address the compiler cannot see through, so that the feedback-filter states and the loop's
// temporaries have the vector registers (on 16 registers the allocator otherwise spills the
// feedback filters, whose round trips then lie on the loop's chain).
template <typename Sample, int Channels, int W, bool SideInMemory>
TZM_KERNEL_TARGET bool runKernel(DeEsserKernelState& io, const DeEsserCoefficients& k,
                                 const Sample* const* inputs, Sample* const* outputs, int32_t frameCount) {
    constexpr int G = (Channels + W - 1) / W;
    using V = typename laneops::LaneGroup<W>::type;

    Circuit<W> c;
    setUpCircuit(c, k);
    const DeEsserCoefficients::ModeMatrix m = c.modeMatrix;
    Lanes<V> spread;
    spreadCircuit(spread, c);

    // Lanes beyond the channel count run from the rest state on silence and are never stored.
    FeedbackState<V> f[G];
    OffChain<V, G> off;
    double meters[G * W];
    for (int ch = 0; ch < G * W; ++ch)
        meters[ch] = ch < Channels ? io.meterVoltage[ch].load(std::memory_order_relaxed) : 0.0;
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g) {
        f[g].reductionHighPass = gatherSection<V, W, Channels>(io.reductionHighPass, g);
        f[g].reductionBandPass = gatherSection<V, W, Channels>(io.reductionBandPass, g);
        SideState<V>& side = off.group[g];
        side.levelHighPass = gatherSection<V, W, Channels>(io.levelHighPass, g);
        side.sidechainHighPass = gatherSection<V, W, Channels>(io.sidechainHighPass, g);
        side.levelEnvelope = gather<V, W, Channels>(io.levelEnvelope, g, 0.0);
        side.holdVoltage = gather<V, W, Channels>(io.holdVoltage, g, c.negativeRail);
        side.controlVoltage = gather<V, W, Channels>(io.controlVoltage, g, c.negativeRail);
        side.meterVoltage = gather<V, W, G * W>(meters, g, 0.0);
    }

    bool overload = false;
    decltype(V{} >= V{}) reached{}; // lanes of stereo frames that reached full scale (all bits set)
    // Groups of four: the same, and for each group 1 in the lanes of a channel and NaN in the others
    // (nothing compares at or above a NaN).
    decltype(V{} >= V{}) reached4{};
    V fullScale[G];
    for (int g = 0; g < G; ++g)
        for (int l = 0; l < W; ++l)
            setLane(fullScale[g], l, g * W + l < Channels ? 1.0 : std::numeric_limits<double>::quiet_NaN());
    // While the smoother glides, one sample at a time after its step; once it rests (and nothing new
    // has been published), the rest of the block with the controls as they are. A list published
    // during the block is then taken at the next block's start.
    for (int32_t i = 0; i < frameCount;) {
        const bool gliding = io.smoother.isGliding();
        if (gliding) io.smoother.tick();
        spread.reductionRatio = splat<V>(io.reductionRatio);
        spread.activeMix = splat<V>(io.activeMix);
        const int32_t end = gliding ? i + 1 : frameCount;
        for (; i < end; ++i) {
            // An opaque copy of the address each sample (on x86_64, see TZM_HIDE_ADDRESS): the compiler
            // cannot keep the spread coefficients in registers across the loop (on 16 registers there are not
            // enough for them and the state), so they stay memory operands and the recursive state keeps the
            // registers. A path with 32 registers lets the compiler keep what fits.
            const Lanes<V>* lanesOf = &spread;
            if constexpr (kernelHidesCoefficients) TZM_HIDE_ADDRESS(lanesOf);
            OffChain<V, G>* o = &off;
            if constexpr (SideInMemory) TZM_HIDE_ADDRESS(o);

#if TZM_SSE2_LANES
            if constexpr (W == 4) {
                // Groups of four channels straight from and to the channels' buffers, converted four
                // at a time (float to double is exact; double to float rounds each lane as a
                // static_cast does).
#pragma GCC unroll 8
                for (int g = 0; g < G; ++g) {
                    // Hidden again for each group: every group reads the coefficients from where
                    // they are, instead of the compiler copying them to the stack for the next one.
                    const Lanes<V>* ln = lanesOf;
                    if constexpr (kernelHidesCoefficients) TZM_HIDE_ADDRESS(ln);
                    const V in = loadGroup<V, Channels>(inputs, g, i);
                    const V r = referenceStep(in, o->group[g], *ln, c.autoThreshold);
                    const V y = loopStep<true>(in, r, f[g], o->group[g], *ln, c, ln->reductionRatio);
                    const V out = in + (y - in) * ln->activeMix;
                    storeGroup<Channels>(out, outputs, g, i);
                    reached4 = reached4 | (magnitudeOf(out) >= fullScale[g]);
                }
                continue;
            }
#endif
            double x[Channels];
            for (int ch = 0; ch < Channels; ++ch)
                x[ch] = static_cast<double>(inputs[ch][i]);
            if constexpr (Channels == 2 && W == 2) {
                const V y = stereoFrame(x, f[0], o, *lanesOf, c, lanesOf->reductionRatio, lanesOf->activeMix);
                storePair(y, outputs[0] + i, outputs[1] + i);
                reached = reached | (magnitudeOf(y) >= lanesOf->one);
                continue;
            }
            double processed[G * W] = {};
            if constexpr (Channels == 2) {
                // The dry mid and side wait for the output matrix off the registers.
                o->dryMid = (x[0] + x[1]) * 0.5;
                o->drySide = (x[0] - x[1]) * 0.5;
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
#pragma GCC unroll 8
            for (int g = 0; g < G; ++g) {
                V in{};
                for (int l = 0; l < W; ++l)
                    setLane(in, l, processed[g * W + l]);
                const V r = referenceStep(in, o->group[g], *lanesOf, c.autoThreshold);
                const V y = loopStep<true>(in, r, f[g], o->group[g], *lanesOf, c, lanesOf->reductionRatio);
                const V out = in + (y - in) * lanesOf->activeMix;
                for (int l = 0; l < W; ++l)
                    processed[g * W + l] = getLane(out, l);
            }

            double y[Channels];
            if constexpr (Channels == 2) {
                // Processed lanes back to left and right; the dry mid or side fills in what was not
                // processed.
                const double mid = o->dryMid, side = o->drySide;
                const OutputMatrix& w = c.outputMatrix;
                if (std::isfinite(processed[0] + processed[1] + mid + side)) [[likely]] {
                    y[0] = w.p * processed[0] + w.twoC * processed[1] + w.dryMid * mid + w.drySide * side;
                    y[1] = w.twoB * processed[0] - w.q * processed[1] + w.dryMid * mid - w.drySide * side;
                } else {
                    y[0] = weighted(w.p, processed[0]) + weighted(w.twoC, processed[1]) +
                           weighted(w.dryMid, mid) + weighted(w.drySide, side);
                    y[1] = weighted(w.twoB, processed[0]) - weighted(w.q, processed[1]) +
                           weighted(w.dryMid, mid) - weighted(w.drySide, side);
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
    }

    if constexpr (Channels == 2 && W == 2) overload = laneBits(reached) != 0;
    if constexpr (W == 4) overload = laneBits(reached4) != 0;

        // Unrolled, as every loop over groups and lanes here: with constant indexes the groups' states
        // are plain values that can live in registers, not an array in memory.
#pragma GCC unroll 8
    for (int ch = 0; ch < Channels; ++ch) {
        const int g = ch / W, l = ch % W;
        storeSection(f[g].reductionHighPass, io.reductionHighPass, ch, l);
        storeSection(f[g].reductionBandPass, io.reductionBandPass, ch, l);
        const SideState<V>& side = off.group[g];
        storeSection(side.levelHighPass, io.levelHighPass, ch, l);
        storeSection(side.sidechainHighPass, io.sidechainHighPass, ch, l);
        io.levelEnvelope[ch] = getLane(side.levelEnvelope, l);
        io.holdVoltage[ch] = getLane(side.holdVoltage, l);
        io.controlVoltage[ch] = getLane(side.controlVoltage, l);
        io.meterVoltage[ch].store(getLane(side.meterVoltage, l), std::memory_order_relaxed);
    }
    return overload;
}

// The runs of a path for one to eight channels: the path's file gives kernelLanes(n), the group
// width for n channels, kernelSideInMemory(n), whether their side-chain states go through memory,
// and kernelHidesCoefficients, whether the coefficients stay memory operands.
template <typename Sample, int... N>
constexpr std::array<DeEsserKernelRun<Sample>, sizeof...(N)> kernelRuns(std::integer_sequence<int, N...>) {
    return {&runKernel<Sample, N + 1, kernelLanes(N + 1), kernelSideInMemory(N + 1)>...};
}

constexpr DeEsserKernelTable kernelTable() {
    constexpr auto channels = std::make_integer_sequence<int, DeEsser::kMaxChannels>{};
    return {kernelRuns<float>(channels), kernelRuns<double>(channels)};
}
