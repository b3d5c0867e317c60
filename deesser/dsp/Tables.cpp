// Table lookups and the taper: plain piecewise-linear maps, run on parameter and meter requests.
#include "Tables.h"

// Scales x to table steps and blends the two neighbours: with n = 5, x = 0.6 gives a = 2.4, so the
// result is t[2] plus 0.4 of the step to t[3].
double lookupTable(const double* t, int32_t n, double x) {
    const double a = (n - 1) * x;
    // Compared before converting, so that positions far outside 0..1 cannot overflow the conversion.
    if (!(a > -1.0)) return t[0];
    if (a >= n - 1) return t[n - 1];
    const int32_t i = static_cast<int32_t>(a);
    if (i < 0) return t[0];
    if (i >= n - 1) return t[n - 1];
    return t[i] + (t[i + 1] - t[i]) * (a - i);
}

// The end values alone decide whether the table counts as rising or falling. For x = 20, {0, 10,
// 30} gives (1 + 10/20) / 2 = 0.75 and {30, 10, 0} gives 0.25.
double inverseLookupTable(const double* t, int32_t n, double x) {
    if (n <= 0) return 0.0;
    const int32_t L = n - 1;
    if (t[L] >= t[0]) {
        if (x >= t[L]) return 1.0;
        for (int32_t i = L - 1; i >= 0; --i) {
            if (t[i] <= x) {
                const double d = t[i + 1] - t[i];
                return d > 0.0 ? (i + (x - t[i]) / d) / L : static_cast<double>(i) / L;
            }
        }
        return 0.0;
    }
    if (x >= t[0]) return 0.0;
    for (int32_t i = 1; i <= L; ++i) {
        if (t[i] <= x) {
            const double d = t[i - 1] - t[i];
            return d > 0.0 ? (i - (x - t[i]) / d) / L : static_cast<double>(i) / L;
        }
    }
    return 1.0;
}

double centreTaper(double x, double m, double w) {
    const double k = 1.0 / m;
    const double d = x - 0.5;
    double h = (1.0 - w) / 2.0;
    // A middle steeper than 1 would otherwise take more output than its share: with m = 0.5 and w
    // = 0.5, h drops from 0.25 to 0.125 and k * h is 0.25.
    if (k > 1.0) h = h / k;
    double r;
    if (d > h)
        r = ((2.0 * k * h - 1.0) * d - (k - 1.0) * h) / (2.0 * h - 1.0);
    else if (d < -h)
        r = ((2.0 * k * h - 1.0) * d + (k - 1.0) * h) / (2.0 * h - 1.0);
    else
        r = k * d;
    return r + 0.5;
}
