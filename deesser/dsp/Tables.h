// Small numeric tools of the analog model: the denormal guard, the piecewise-linear table lookup and
// its inverse, and the centre-weighted taper of the S-Reduction control.
#pragma once

#include <cstdint>

// v + 1e-18 - 1e-18 in two stored steps: magnitudes below half a unit in the last place of 1e-18
// (about 9.6e-35) become exactly zero, everything larger keeps its value to within that unit.
// Run once per block over recursive state; it keeps denormal numbers out of the sample loop.
inline void guardDenormal(double& v) {
    v = v + 1e-18;
    v = v - 1e-18;
}

// Linear interpolation in a table of n values spread evenly over x = 0..1; ends held.
double lookupTable(const double* t, int32_t n, double x);

// The position 0..1 at which a rising or falling table of n values reaches x; ends held.
double inverseLookupTable(const double* t, int32_t n, double x);

// Piecewise-linear curve through (0, 0), (0.5 - h, 0.5 - h/m), (0.5 + h, 0.5 + h/m), (1, 1): slope
// 1/m in the middle, with w the share of the output range left to the two outer segments.
double centreTaper(double x, double m, double w);
