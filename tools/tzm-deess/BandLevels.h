// Level in the sibilance band, for the report: the signal of all channels through a band-pass
// (two second-order high-passes at the lower edge, two second-order low-passes at the upper edge),
// as RMS over consecutive 10 ms windows, in dBFS (a full-scale sine in the band reads about -3).
#pragma once

#include <vector>

class BandLevels {
public:
    static constexpr double kWindowSeconds = 0.010;
    static constexpr double kFloorDb = -120.0;

    BandLevels(double sampleRate, int channels);
    void add(const float* const* channels, int frames);
    void add(const double* const* channels, int frames);
    // Closes the last, partial window.
    void finish();

    double lowHz() const { return low; }
    double highHz() const { return high; }
    int windowFrames() const { return window; }
    const std::vector<float>& levelsDb() const { return levels; }

private:
    struct Biquad {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };
    struct State {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };
    static constexpr int kStages = 4;

    template <typename Sample>
    void addSamples(const Sample* const* channels, int frames);
    void closeWindow();

    int channelCount;
    double low;
    double high;
    int window;
    Biquad stages[kStages];
    std::vector<State> states; // kStages per channel
    double sumOfSquares = 0;
    int framesInWindow = 0;
    std::vector<float> levels;
};
