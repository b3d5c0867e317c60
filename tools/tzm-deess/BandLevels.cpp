// Butterworth sections from the bilinear transform (cookbook form), run in double precision.
#include "BandLevels.h"

#include <algorithm>
#include <cmath>

namespace {

// Measures how loud a signal is between two edge frequencies, one level per fixed window. The
// constructor designs four filter sections, addSamples runs every channel through them and adds
// the squared output to one running sum, and closeWindow turns that sum into a dB value. Filter
// states, sum and frame count outlive a call, so the block sizes a caller picks do not shift the
// windows. finish belongs after the last add.
constexpr double kPi = 3.14159265358979323846;
constexpr double kButterworthQ = 0.70710678118654752;

} // namespace

BandLevels::BandLevels(double sampleRate, int channels)
    : channelCount(channels), states(static_cast<size_t>(kStages) * static_cast<size_t>(channels)) {
    // 4 to 10 kHz where the rate allows; at low rates the band moves down below the Nyquist limit.
    high = std::min(10000.0, 0.45 * sampleRate);
    // At 44100 Hz the band is 4000 to 10000 Hz; at 16000 Hz high is 7200 and low becomes 2880, so
    // low stays below high.
    low = std::min(4000.0, 0.4 * high);
    window = std::max(1, static_cast<int>(std::lround(sampleRate * kWindowSeconds)));
    for (int s = 0; s < kStages; ++s) {
        const bool highPass = s < 2;
        const double w = 2.0 * kPi * (highPass ? low : high) / sampleRate;
        const double alpha = std::sin(w) / (2.0 * kButterworthQ);
        const double c = std::cos(w);
        const double a0 = 1.0 + alpha;
        Biquad& q = stages[s];
        if (highPass) {
            q.b0 = (1.0 + c) / 2.0 / a0;
            q.b1 = -(1.0 + c) / a0;
        } else {
            q.b0 = (1.0 - c) / 2.0 / a0;
            q.b1 = (1.0 - c) / a0;
        }
        q.b2 = q.b0;
        q.a1 = -2.0 * c / a0;
        q.a2 = (1.0 - alpha) / a0;
    }
}

template <typename Sample>
void BandLevels::addSamples(const Sample* const* channels, int frames) {
    for (int i = 0; i < frames; ++i) {
        for (int ch = 0; ch < channelCount; ++ch) {
            double x = static_cast<double>(channels[ch][i]);
            for (int s = 0; s < kStages; ++s) {
                const Biquad& q = stages[s];
                State& z = states[static_cast<size_t>(ch * kStages + s)];
                const double y = q.b0 * x + q.b1 * z.x1 + q.b2 * z.x2 - q.a1 * z.y1 - q.a2 * z.y2;
                z.x2 = z.x1;
                z.x1 = x;
                z.y2 = z.y1;
                z.y1 = y;
                // The sections run in series: the output of one stage is the input of the next.
                x = y;
            }
            sumOfSquares += x * x;
        }
        if (++framesInWindow == window) closeWindow();
    }
}

void BandLevels::add(const float* const* channels, int frames) {
    addSamples(channels, frames);
}
void BandLevels::add(const double* const* channels, int frames) {
    addSamples(channels, frames);
}

void BandLevels::finish() {
    // An empty window would divide zero by zero in closeWindow; the test also makes a second
    // finish add no level.
    if (framesInWindow > 0) closeWindow();
}

void BandLevels::closeWindow() {
    const double meanSquare = sumOfSquares / (static_cast<double>(framesInWindow) * channelCount);
    // Digital silence has no finite logarithm and takes the floor directly; the max below lifts
    // anything quieter than -120 dB to the same floor.
    const double db = meanSquare > 0.0 ? 10.0 * std::log10(meanSquare) : kFloorDb;
    levels.push_back(static_cast<float>(std::max(kFloorDb, db)));
    sumOfSquares = 0;
    framesInWindow = 0;
}
