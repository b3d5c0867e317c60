// The calibration between sample values and circuit voltages: a sample value of 1.0 is the peak of
// a sine at +8 dBu (0 dBu being sqrt(0.6) V), so a voltage V of the circuit is the sample value V/G.
#pragma once

// 10^0.4 * sqrt(2) * sqrt(0.6) volts, the value the product computes with.
constexpr double fullScaleVoltage = 2.7516337208579054;
