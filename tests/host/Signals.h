// Test signals: a stereo block of a voiced tone with bursts of high-frequency noise, the kind of
// sound a de-esser reacts to.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

struct StereoSignal {
    std::vector<float> left, right;
    std::vector<double> leftD, rightD;
};

inline StereoSignal sibilantSignal(int frames, double rate = 44100.0, uint32_t seed = 7) {
    StereoSignal s;
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    double hp = 0.0, previous = 0.0;
    for (int n = 0; n < frames; ++n) {
        const double t = n / rate;
        const double tone = 0.3 * std::sin(2.0 * M_PI * 180.0 * t) + 0.1 * std::sin(2.0 * M_PI * 720.0 * t);
        const double white = noise(random);
        hp = 0.9 * (hp + white - previous); // crude high-pass: the hiss of an "s"
        previous = white;
        const bool burst = (n / 4410) % 3 == 1;
        const double l = tone + (burst ? 0.4 * hp : 0.01 * hp);
        const double r = 0.8 * tone + (burst ? 0.3 * hp : 0.0);
        s.leftD.push_back(l);
        s.rightD.push_back(r);
        s.left.push_back(static_cast<float>(l));
        s.right.push_back(static_cast<float>(r));
    }
    return s;
}
