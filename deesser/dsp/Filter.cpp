// Filter design of the analog model. The peaking filter is matched to its analog prototype at the
// Nyquist frequency, so that a boost near fs/2 keeps the prototype's shape instead of cramping.
#include "Filter.h"

#include <cmath>
#include <numbers>

double onePoleCoefficient(double fs, double T, double k) {
    if (T > 1e-14) return 1.0 - std::exp(-k / (T * fs));
    return 1.0;
}

void subtractUnity(FilterCoefficients& c) {
    c.b0 = c.b0 - 1.0;
    c.b1 = c.b1 - c.a1;
    c.b2 = c.b2 - c.a2;
}

namespace {

// Unnormalised numerator and denominator of a design, with the invert flag of a cut.
struct RawDesign {
    double B0 = 1.0, B1 = 0.0, B2 = 0.0;
    double A0 = 1.0, A1 = 0.0, A2 = 0.0;
    bool invert = false;
};

void designHighPass(RawDesign& r, double t, double g) {
    r.B0 = g / t;
    r.B1 = -g / t;
    r.A0 = 1.0 / t + 1.0;
    r.A1 = 1.0 - 1.0 / t;
}

void designPeaking(RawDesign& r, double fs, double w0, double t, double q, double g, double Gm) {
    const double w1 = w0 * (std::sqrt(1.0 + 1.0 / (4.0 * q * q)) - 1.0 / (2.0 * q)); // lower band edge
    const double dw = w0 / q;
    const double GB =
        std::sqrt(((Gm + 1.0) / 2.0) * ((Gm + 1.0) / 2.0) + ((Gm - 1.0) / 2.0) * ((Gm - 1.0) / 2.0));
    const double t1 = std::tan(w1 / (2.0 * fs));
    const double Gm2 = Gm * Gm;
    const double GB2 = GB * GB;
    const double Ba = dw * std::sqrt((GB2 - 1.0) / (Gm2 - GB2));
    const double N = std::numbers::pi * fs;
    const double N2 = N * N;
    const double dn = (N2 - w0 * w0) * (N2 - w0 * w0);
    const double G1 = std::sqrt((dn + Gm2 * Ba * Ba * N2) / (dn + Ba * Ba * N2)); // prototype gain at fs/2
    const double G12 = G1 * G1;
    const double W2 = t * t * std::sqrt((Gm2 - G12) / (Gm2 - 1.0));
    const double D = 2.0 * W2 * ((Gm2 - G1) - std::sqrt((Gm2 - 1.0) * (Gm2 - G12)));
    const double t12 = t1 * t1;
    const double A = std::sqrt((GB2 * (t12 - W2) * (t12 - W2) - (G1 * t12 - W2) * (G1 * t12 - W2) + t12 * D) /
                               ((Gm2 - GB2) * t12));
    const double B = std::sqrt(Gm2 * A * A - D);
    r.B0 = G1 + W2 + B;
    r.B1 = -2.0 * (G1 - W2);
    r.B2 = G1 - B + W2;
    r.A0 = 1.0 + W2 + A;
    r.A1 = -2.0 * (1.0 - W2);
    r.A2 = 1.0 + W2 - A;
    r.invert = g < 1.0; // a cut is the reciprocal of the boost by 1/g
}

} // namespace

void designFilter(FilterCoefficients& c, double fs, int32_t type, double f, double q, double g) {
    if (type == kHighPass) {
        designFilter(c, fs, kHighPassFirstOrder, f, q, g);
        return;
    }
    if (type == kBandPass) {
        designFilter(c, fs, kPeaking, f, q, 2.0); // peak 2 at f, so H - 1 peaks at 1
        subtractUnity(c);
        c.b0 *= g;
        c.b1 *= g;
        c.b2 *= g;
        return;
    }
    if (type == kHighPassFirstOrder || type == kPeaking) f = std::fmin(f, 0.9975 * fs / 2.0);
    const double w0 = 2.0 * std::numbers::pi * f;
    const double t = std::tan(w0 / (2.0 * fs));
    const double Gm = (g < 1.0 ? 1.0 / g : g) + 1e-6;

    RawDesign r;
    if (type == kHighPassFirstOrder)
        designHighPass(r, t, g);
    else if (type == kPeaking)
        designPeaking(r, fs, w0, t, q, g, Gm);

    if (!r.invert) {
        c.b0 = r.B0 / r.A0;
        c.b1 = r.B1 / r.A0;
        c.b2 = r.B2 / r.A0;
        c.a1 = r.A1 / r.A0;
        c.a2 = r.A2 / r.A0;
    } else {
        c.b0 = r.A0 / r.B0;
        c.b1 = r.A1 / r.B0;
        c.b2 = r.A2 / r.B0;
        c.a1 = r.B1 / r.B0;
        c.a2 = r.B2 / r.B0;
    }
}
