// Deterministic stereo programme material for the soak run: speech-like passages (a voiced source
// through a formant resonance with syllable envelopes, and sibilant noise bursts in the 4 to 10 kHz
// band), sines and glides from 40 Hz to near the top of the band, digital silence, noise, and
// full-scale material (square waves, single-sample peaks, clipped noise and DC at exactly +-1.0, in
// phase and in anti-phase). Segments of 0.1 to 3 s follow each other at random from a seed, so a run
// is repeatable; every sample lies within -1..+1 (the material never exceeds full scale).
#pragma once

#include <cstdint>

namespace soak {

// splitmix64: small, fast, good enough for test material and for choosing host actions.
class Rng {
public:
    explicit Rng(uint64_t seed) : state(seed) {}
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    // Uniform in [0, n).
    uint32_t below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(next() % n); }
    bool chance(double p) { return uniform() < p; }

private:
    uint64_t state;
};

// Band-pass biquad (constant 0 dB peak gain), direct form I.
struct BandPass {
    double b0 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    void tune(double frequency, double q, double rate);
    double run(double x) {
        const double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

class Programme {
public:
    enum Kind { Speech, Sine, Silence, Noise, FullScale, KindCount };

    explicit Programme(uint64_t seed);
    // The generator keeps going at the new rate (segment lengths and frequencies are in seconds and hertz).
    void setRate(double rate);
    void fill(double* left, double* right, int32_t frames);
    Kind kind() const { return current; }

private:
    void startSegment();
    double speechSample(int channel);

    Rng rng;
    double rate = 44100.0;
    int64_t remaining = 0;
    Kind current = Silence;
    double gain = 0.5;
    // sines and glides
    double phase[2] = {}, frequency[2] = {}, glide = 1.0, amplitude[2] = {};
    // speech
    double f0 = 120, pulsePhase = 0, syllablePhase = 0, syllableRate = 4, pan = 0;
    double sibilance = 0, sibilanceTarget = 0, sibilanceLevel = 0;
    int64_t sibilanceLeft = 0;
    bool independentSides = false;
    BandPass formant[2], sibilant[2];
    // full scale
    int fullScaleForm = 0;
    double fullScalePeriod = 100;
    double fullScaleSign[2] = {1, 1};
    int64_t sampleInSegment = 0;
};

} // namespace soak
