// The per-sample model of the circuit for a block of one to eight channels, written once for every
// path of the kernel: a path's file defines TZM_KERNEL_TARGET (the instruction set of its functions),
// kernelLanes(n) (the channels per vector for n channels), kernelSideInMemory(n) and
// kernelHidesCoefficients (see runKernel), opens a namespace of its own and includes this file in
// it. The channels of a sample run side by side as lanes of vectors of doubles (LaneOps.h), so that
// their loop-carried chains overlap; every lane performs exactly the arithmetic of the scalar
// formulas, so results depend neither on the channel count nor on the path. What limits the speed
// is the chain from one sample's feedback-filter state to the next one's (see loopStep in
// DeEsserKernelCircuit.h): the side chain is taken off it wherever the outcome of a comparison lets
// it, with branches that the processor predicts, and the feedback-filter state keeps the registers
// (see runKernel).
//
// Every function here carries TZM_KERNEL_TARGET and has internal linkage, so that no code of a wider
// instruction set can stand in for a function of the shared headers or of another path.

#include "DeEsserKernelCircuit.h"

// One frame of a stereo pair held as one group of two lanes, the channel matrix in lane form with
// the operations of the scalar one in each lane: (mid, side) is (x0 + x1, x0 + (-1 * x1)) * 0.5,
// and x0 + (-x1) is x0 - x1 bit for bit; the right output adds (-q) * lane 1 and (-drySide) * side,
// which is subtracting q * lane 1 and drySide * side bit for bit. Fewer instructions per frame let
// more frames overlap. Non-finite values take the scalar forms with their zero weights.
//
// In "Left/Right" each lane is its own channel: the matrix gives a lane's own value plus products
// of zero weights, signed zeros whatever the other values are (a non-finite one too, whose weighted
// product is +0), and v + (+-0) is v for every v that is not zero itself. So an input or output
// pair without a zero lane is the matrix's result as it stands, and only a pair with a zero lane
// (whose sign the other products decide) goes through the matrix.
template <typename V, int G>
[[gnu::always_inline]] TZM_KERNEL_TARGET inline V stereoFrame(const double* x, FeedbackState<V>& f,
                                                              OffChain<V, G>* o, const Lanes<V>& l,
                                                              const Circuit<2>& c, V ratio, V mix) {
    const DeEsserCoefficients::ModeMatrix& m = c.modeMatrix;
    const V zero{};
    const V pair = V{x[0], x[1]};
    V in;
    if (c.identityMatrix && laneBits(pair == zero) == 0) [[likely]] {
        in = pair;
    } else {
        const V left = splat<V>(x[0]), right = splat<V>(x[1]);
        if (std::isfinite(x[0] + x[1])) [[likely]] {
            in = l.inputFromLeft * left + l.inputFromRight * right;
        } else {
            in = V{weighted(m.a, x[0]) + weighted(m.b, x[1]), weighted(m.c, x[0]) + weighted(m.d, x[1])};
        }
    }
    const V r = referenceStep(in, o->group[0], l, c.autoThreshold);
    const V y = loopStep<true>(in, r, f, o->group[0], l, c, ratio);
    const V out = in + (y - in) * mix;
    if (c.identityMatrix && laneBits(out == zero) == 0) [[likely]]
        return out;

    // (p * o0, -q * o1) + (2c * o1, 2b * o0): the pair of products of each output in the scalar
    // order, up to the order of one addition's operands, which does not change its result.
    const V dry = (splat<V>(x[0]) + splat<V>(x[1]) * l.plusMinus) * l.half;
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
    // Where a stereo pair or a group of four is stored as a whole: the lanes that reached full scale
    // (all bits set), against 1 in the lanes of a channel and NaN in the others (nothing compares at
    // or above a NaN).
    constexpr bool wholeGroups = W == 4 || (Channels == 2 && W == 2);
    decltype(V{} >= V{}) reached{};
    V fullScale[G];
    for (int g = 0; g < G; ++g)
        for (int l = 0; l < W; ++l)
            setLane(fullScale[g], l, g * W + l < Channels ? 1.0 : std::numeric_limits<double>::quiet_NaN());
    // While the smoother glides, one sample at a time after its step; once it rests, the samples with
    // the controls as they are until the block ends or a list is published, which the next sample
    // takes as it would while gliding.
    for (int32_t i = 0; i < frameCount;) {
        const bool gliding = io.smoother.isGliding();
        if (gliding) io.smoother.tick();
        spread.reductionRatio = splat<V>(io.reductionRatio);
        spread.activeMix = splat<V>(io.activeMix);
        const int32_t end = gliding ? i + 1 : frameCount;
        for (; i < end; ++i) {
            if (!gliding && io.smoother.hasPublished()) [[unlikely]]
                break;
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
                    reached = reached | (magnitudeOf(out) >= fullScale[g]);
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
                reached = reached | (magnitudeOf(y) >= fullScale[0]);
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

    if constexpr (wholeGroups) overload = laneBits(reached) != 0;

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
