/*
 * Generates the stereo test signal frame by frame as a chain of random segments. startSegment
 * draws the kind, length, level and settings of the next one; fill produces its samples and calls
 * startSegment again when it has run out. Phases and filter histories carry over from one segment
 * to the next. All draws come from a single generator, so the same seed repeats the signal only
 * with the same rate changes at the same frames.
 */
#include "Programme.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace soak {

void BandPass::tune(double frequency, double q, double rate) {
    // Holds the centre below half the sample rate, where the filter would stop making sense: 10000
    // Hz at a rate of 8000 becomes 3600 Hz.
    const double w0 = 2.0 * std::numbers::pi * std::min(frequency, 0.45 * rate) / rate;
    const double alpha = std::sin(w0) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    // Dividing by a0 here spares run() the division. The middle feedforward coefficient of this
    // band-pass is zero, which is why there is no b1.
    b0 = alpha / a0;
    b2 = -alpha / a0;
    a1 = -2.0 * std::cos(w0) / a0;
    a2 = (1.0 - alpha) / a0;
}

Programme::Programme(uint64_t seed) : rng(seed) {
    startSegment();
}

void Programme::setRate(double newRate) {
    rate = newRate;
    // Lengths, frequencies and filters are in seconds and hertz: a new segment starts at the new rate.
    startSegment();
}

void Programme::startSegment() {
    sampleInSegment = 0;
    // The + 1 gives a segment at least one frame at very low rates: 0.1 s at 1 Hz would otherwise
    // round down to none.
    remaining = static_cast<int64_t>(rng.range(0.1, 3.0) * rate) + 1;
    // Speech-like material most of the time: the de-esser's own material.
    const double pick = rng.uniform();
    current = pick < 0.45   ? Speech
              : pick < 0.65 ? Sine
              : pick < 0.75 ? Silence
              : pick < 0.85 ? Noise
                            : FullScale;
    // Levels from -60 dBFS to full scale, spread evenly in decibels.
    gain = std::pow(10.0, rng.range(-3.0, 0.0));
    const double top = std::min(18000.0, 0.45 * rate);
    switch (current) {
    case Speech:
        f0 = rng.range(90.0, 260.0);
        syllableRate = rng.range(2.5, 6.5);
        pan = rng.range(-0.6, 0.6);
        independentSides = rng.chance(0.3);
        for (int c = 0; c < 2; ++c) {
            formant[c].tune(rng.range(400.0, 1600.0), 5.0, rate);
            sibilant[c].tune(rng.range(4000.0, 10000.0), rng.range(1.0, 3.0), rate);
        }
        // Ends any hiss left from an earlier speech segment; the next one waits for a syllable to
        // finish.
        sibilanceLeft = 0;
        sibilance = 0;
        break;
    case Sine:
        for (int c = 0; c < 2; ++c) {
            // Drawn evenly in the logarithm, so each octave is equally likely. At rates below
            // about 89 Hz top lies under 40 Hz; range() copes with reversed ends.
            frequency[c] = std::exp(rng.range(std::log(40.0), std::log(top)));
            amplitude[c] = c == 1 && rng.chance(0.5) ? amplitude[0] : rng.range(0.1, 1.0);
        }
        if (rng.chance(0.5)) frequency[1] = frequency[0];
        // A glide sweeps over the segment by up to two octaves either way.
        glide = rng.chance(0.4) ? std::pow(2.0, rng.range(-2.0, 2.0) / static_cast<double>(remaining)) : 1.0;
        break;
    case FullScale:
        fullScaleForm = static_cast<int>(rng.below(4));
        // The period is in samples and stands for 40 to 2000 Hz: about 22 to 1102 samples at
        // 44100.
        fullScalePeriod = rng.range(rate / 2000.0, rate / 40.0);
        fullScaleSign[0] = 1.0;
        fullScaleSign[1] = rng.chance(0.3) ? -1.0 : 1.0; // anti-phase: all side, no mid
        // Replaces the random level drawn above, so that this material reaches exactly +-1.
        gain = 1.0;
        break;
    default: break;
    }
}

double Programme::speechSample(int channel) {
    // Voiced source: a pulse train at f0 through a formant resonance, shaped by syllables.
    double voiced = 0.0;
    // Channel 0 moves the clocks both sides share, so it must run first and once per frame.
    // Channel 1 then sees the same pulse and syllable through its own filters.
    if (channel == 0) {
        pulsePhase += f0 / rate;
        syllablePhase += syllableRate / rate;
        if (syllablePhase >= 1.0) {
            syllablePhase -= 1.0;
            // Each syllable may end in a sibilant: "s", "sh", "ts".
            if (sibilanceLeft <= 0 && rng.chance(0.45)) {
                sibilanceLeft = static_cast<int64_t>(rng.range(0.06, 0.25) * rate);
                sibilanceLevel = rng.range(0.2, 1.0);
            }
        }
        // The counter goes on falling below zero between sibilants, which is why the test for a
        // new one is <= 0.
        sibilanceTarget = sibilanceLeft-- > 0 ? sibilanceLevel : 0.0;
        // Eases the hiss in and out with a time constant of rate / 200 samples, about 5 ms,
        // instead of switching it with a click.
        sibilance += (sibilanceTarget - sibilance) * (200.0 / rate);
    }
    const double pulse = pulsePhase >= 1.0 ? 1.0 : 0.0;
    const double syllable = std::sin(std::numbers::pi * syllablePhase);
    voiced = formant[channel].run(pulse * 8.0) * syllable * syllable;
    const double noise = rng.range(-1.0, 1.0);
    const double hiss = sibilant[channel].run(noise) * sibilance * 2.5;
    return voiced + hiss;
}

void Programme::fill(double* left, double* right, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) {
        // The frame that finds the count used up starts the new segment and is already its first
        // sample, so a count of 3 set here gives 4 frames.
        if (remaining-- <= 0) startSegment();
        double l = 0.0, r = 0.0;
        switch (current) {
        case Speech: {
            const double s0 = speechSample(0);
            const double s1 = independentSides ? speechSample(1) : s0;
            // Wrapped only after both channels have run; done inside speechSample, it would hide
            // the pulse from channel 1.
            if (pulsePhase >= 1.0) pulsePhase -= 1.0;
            l = s0 * (1.0 - pan);
            r = s1 * (1.0 + pan);
            break;
        }
        case Sine:
            for (int c = 0; c < 2; ++c) {
                phase[c] += frequency[c] / rate;
                // floor() brings the phase back into 0 to 1 even if one step is longer than a
                // whole cycle.
                phase[c] -= std::floor(phase[c]);
                frequency[c] = std::min(frequency[c] * glide, 0.45 * rate);
            }
            l = amplitude[0] * std::sin(2.0 * std::numbers::pi * phase[0]);
            r = amplitude[1] * std::sin(2.0 * std::numbers::pi * phase[1]);
            break;
        case Noise:
            l = rng.range(-1.0, 1.0);
            r = rng.chance(0.5) ? l : rng.range(-1.0, 1.0);
            break;
        case FullScale: {
            const double n = static_cast<double>(sampleInSegment);
            double v = 0.0;
            switch (fullScaleForm) {
            case 0: v = std::fmod(n, fullScalePeriod) < fullScalePeriod * 0.5 ? 1.0 : -1.0; break; // square
            // True for one sample per period: with a period of 22.05, at n = 0, 23 and 45. The
            // sign of each peak is random.
            case 1: v = std::fmod(n, fullScalePeriod) < 1.0 ? (rng.chance(0.5) ? 1.0 : -1.0) : 0.0; break;
            // Noise four times too large is cut at full scale, so about three samples in four sit
            // exactly at +1 or -1.
            case 2: v = std::clamp(rng.range(-4.0, 4.0), -1.0, 1.0); break; // clipped noise
            default: v = 1.0; break;                                        // DC at full scale
            }
            l = v * fullScaleSign[0];
            r = v * fullScaleSign[1];
            break;
        }
        default: break;
        }
        ++sampleInSegment;
        // Needed for speech above all: pan alone can raise a side to 1.6 times, and the filters
        // add their own peaks.
        left[i] = std::clamp(l * gain, -1.0, 1.0);
        right[i] = std::clamp(r * gain, -1.0, 1.0);
    }
}

} // namespace soak
