// The circuit written out one channel and one step at a time, in its plainest form, on the probed
// fields of an effect: the yardstick the optimised kernel must match bit for bit.
#pragma once

#include "DeEsserProbe.h"
#include "Tables.h"

#include <algorithm>
#include <cmath>

namespace transcription {

// k * v of the channel matrices, where a weight of zero keeps a channel that takes no part out of
// the result even when it is no finite number (0 * inf would carry a NaN into the other channel).
inline double weighted(double k, double v) {
    return k == 0.0 && !std::isfinite(v) ? 0.0 : k * v;
}

// The stereo input matrix: x0, x1 become a x0 + b x1 and c x0 + d x1.
inline void inputMatrix(const DeEsser::ModeMatrix& m, double* x) {
    const double x0 = x[0], x1 = x[1];
    x[0] = weighted(m.a, x0) + weighted(m.b, x1);
    x[1] = weighted(m.c, x0) + weighted(m.d, x1);
}

// The stereo output matrix: the processed pair back to left and right, with the dry mid or side
// that the mode leaves unprocessed.
inline void outputMatrix(const DeEsser::ModeMatrix& m, const double* dry, double* x) {
    const double mid = (dry[0] + dry[1]) * 0.5, side = (dry[0] - dry[1]) * 0.5;
    const double pp = m.a + m.b, q = m.c - m.d;
    const double out0 =
        weighted(pp, x[0]) + weighted(2 * m.c, x[1]) + weighted(1 - pp * pp, mid) + weighted(1 - q * q, side);
    const double out1 =
        weighted(2 * m.b, x[0]) - weighted(q, x[1]) + weighted(1 - pp * pp, mid) - weighted(1 - q * q, side);
    x[0] = out0;
    x[1] = out1;
}

// One sample of channel ch: x in, the crossfaded loop output back; the channel's state advances.
inline double channelStep(DeEsserProbe& p, double x, int ch) {
    const DeEsserProbe::Constants k = p.constants();
    const FilterCoefficients A = p.e.getReductionHighPass(), B = p.e.getReductionBandPass();
    SectionState<double> hp{p.reductionHighPassState().s0[ch], p.reductionHighPassState().s1[ch]};
    SectionState<double> bp{p.reductionBandPassState().s0[ch], p.reductionBandPassState().s1[ch]};
    SectionState<double> lv{p.levelHighPassState().s0[ch], p.levelHighPassState().s1[ch]};
    SectionState<double> sc{p.sidechainHighPassState().s0[ch], p.sidechainHighPassState().s1[ch]};
    double& env = p.levelEnvelope(ch);
    double& hold = p.holdVoltage(ch);
    double& cv = p.controlVoltage(ch);

    const double eA = runFirstOrder(0.0, hp, A, false);
    const double eB = runBiquad(0.0, bp, B, false);
    const double g = runFirstOrder(x, lv, p.e.getLevelHighPass(), true);
    double v = g * k.levelGain + k.levelOffset;
    if (v > k.railLimit)
        v = k.railLimit;
    else if (v < 0)
        v = 0;
    env = env + (std::max(v - env, 0.0) * k.levelAttack - env * k.levelRelease);
    const double w = runFirstOrder(eB * p.reductionRatio(), sc, p.e.getSidechainHighPass(), true);
    double r = p.autoThreshold() ? env : k.fixedReference;
    if (!(r > 1e-6)) r = 1e-6;
    double d = w * k.detectorGain / r;
    if (d > k.railLimit)
        d = k.railLimit;
    else if (d < 0)
        d = 0;
    double u = d * k.summingGain + k.summingOffset;
    if (u > k.railLimit)
        u = k.railLimit;
    else if (u < -k.railLimit)
        u = -k.railLimit;
    hold = hold - (hold - k.negativeRail) * k.holdDecay;
    if (u - k.diodeDrop > hold) hold = u - k.diodeDrop;
    if (k.holdThreshold > hold) cv = cv - k.dischargeStep;
    if (cv < k.negativeRail) cv = k.negativeRail;
    cv = cv + (k.chargeCoefficient * std::max(u - k.diodeDrop - cv, 0.0) -
               (cv - k.leakTarget) * k.leakCoefficient);
    const double pm = cv * k.meterDividerGain + k.meterDividerOffset;
    double meter = p.meterVoltage(ch).load();
    meter = meter + (k.meterAttack * std::max(pm - k.diodeDrop - meter, 0.0) - k.meterRelease * meter);
    p.meterVoltage(ch).store(meter);
    double drive = cv * k.vcaGain + k.vcaOffset;
    if (drive <= 0) drive = 0;
    const double y = (x + drive * (k.bandPassWeight * eB + k.highPassWeight * eA)) /
                     (1 + drive * (k.bandPassWeight * B.b0 + k.highPassWeight * A.b0));
    runFirstOrder(-y, hp, A, true);
    runBiquad(-y, bp, B, true);
    p.reductionHighPassState().s0[ch] = hp.s0;
    p.reductionHighPassState().s1[ch] = hp.s1;
    p.reductionBandPassState().s0[ch] = bp.s0;
    p.reductionBandPassState().s1[ch] = bp.s1;
    p.levelHighPassState().s0[ch] = lv.s0;
    p.levelHighPassState().s1[ch] = lv.s1;
    p.sidechainHighPassState().s0[ch] = sc.s0;
    p.sidechainHighPassState().s1[ch] = sc.s1;
    return x + (y - x) * p.activeMix();
}

// The per-block denormal guard of channel ch.
inline void guardChannel(DeEsserProbe& p, int ch) {
    DeEsser::SectionStates* const sections[] = {&p.reductionHighPassState(), &p.reductionBandPassState(),
                                                &p.levelHighPassState(), &p.sidechainHighPassState()};
    // A channel whose state is no longer finite (after an infinite or NaN input) starts again from
    // rest.
    bool finite = std::isfinite(p.levelEnvelope(ch)) && std::isfinite(p.holdVoltage(ch)) &&
                  std::isfinite(p.controlVoltage(ch)) && std::isfinite(p.meterVoltage(ch).load());
    for (DeEsser::SectionStates* s : sections)
        finite = finite && std::isfinite(s->s0[ch]) && std::isfinite(s->s1[ch]);
    if (!finite) {
        for (DeEsser::SectionStates* s : sections)
            s->s0[ch] = s->s1[ch] = 0.0;
        p.levelEnvelope(ch) = 0.0;
        p.holdVoltage(ch) = p.controlVoltage(ch) = p.constants().negativeRail;
        p.meterVoltage(ch).store(0.0);
    }
    for (DeEsser::SectionStates* s : sections) {
        guardDenormal(s->s0[ch]);
        guardDenormal(s->s1[ch]);
    }
    guardDenormal(p.levelEnvelope(ch));
    guardDenormal(p.holdVoltage(ch));
    guardDenormal(p.controlVoltage(ch));
    double meter = p.meterVoltage(ch).load();
    guardDenormal(meter);
    p.meterVoltage(ch).store(meter);
}

} // namespace transcription
