// Filter sections of the analog model: the normalised coefficient record, the first-order and the
// transposed direct form II second-order section, the RC one-pole coefficient and the design routine
// for the four filter types the de-esser uses. Sections run on double or on a vector of doubles (one
// lane per channel), with exactly the same arithmetic in every lane.
#pragma once

#include <cstdint>

// b0, b1, a1, b2, a2 in this order; a0 = 1 is not stored.
struct FilterCoefficients {
    double b0 = 0.0;
    double b1 = 0.0;
    double a1 = 0.0;
    double b2 = 0.0;
    double a2 = 0.0;
};

// The state of one section for one channel (or one lane group); a first-order section uses s0 only.
template <typename T>
struct SectionState {
    T s0{};
    T s1{};
};

// y = b0*x + s0; with update: s0 = b1*x - a1*y. With x = 0 and no update it peeks at s0: the part
// of the next output that does not depend on the next input.
template <typename T>
inline T runFirstOrder(T x, SectionState<T>& s, const FilterCoefficients& c, bool update) {
    const T y = c.b0 * x + s.s0;
    if (update) s.s0 = c.b1 * x - c.a1 * y;
    return y;
}

// Transposed direct form II: y = b0*x + s0; with update s0 = b1*x - a1*y + s1, s1 = b2*x - a2*y.
template <typename T>
inline T runBiquad(T x, SectionState<T>& s, const FilterCoefficients& c, bool update) {
    const T y = c.b0 * x + s.s0;
    if (update) {
        s.s0 = c.b1 * x - c.a1 * y + s.s1;
        s.s1 = c.b2 * x - c.a2 * y;
    }
    return y;
}

// 1 - exp(-k / (T * fs)) per sample; 1.0 (an instant follower) for T <= 1e-14 s. With k = 1, T is an
// RC time constant; with k = 2.2 it is the 10 % to 90 % rise time.
double onePoleCoefficient(double fs, double T, double k);

// Filter types of designFilter.
enum FilterType : int32_t {
    kHighPassFirstOrder = 2, // first-order high-pass, pass-band gain g
    kHighPass = 15,          // the same as type 2
    kBandPass = 22,          // band-pass of peak gain g, zero gain far from f
    kPeaking = 23,           // peaking filter of gain g at f, unity far from f, Nyquist-matched
};

// Fills c for sample rate fs (Hz), filter type, frequency f (Hz), quality q and gain g.
// Other type codes leave a pass-through section (b0 = 1).
void designFilter(FilterCoefficients& c, double fs, int32_t type, double f, double q, double g);

// Turns H(z) into H(z) - 1 (numerator minus denominator).
void subtractUnity(FilterCoefficients& c);
