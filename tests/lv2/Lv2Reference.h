// The reference the LV2 plug-in is held to: the effect itself, driven as a host adapter drives it
// (rate and block size, channels, parameters, prepareToProcess, then blocks), and the signals both
// render.
#pragma once

#include "DeEsser.h"
#include "ZTUserParameters.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using Channels = std::vector<std::vector<float>>;

// A sibilant-like test signal: a voiced tone, bursts of bright noise (the "s"), a quiet gap; the
// channels differ. level scales it (above 1 it overloads the output).
inline Channels sibilantSignal(int channels, int frames, double rate, float level = 0.5f) {
    Channels out(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
    uint32_t seed = 12345;
    double previous = 0.0;
    for (int n = 0; n < frames; ++n) {
        seed = seed * 1664525u + 1013904223u;
        const double white = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
        const double bright = white - previous; // a first difference: most energy high up
        previous = white;
        const double t = n / rate;
        const bool burst = std::fmod(t, 0.2) < 0.08;
        const double voiced =
            0.3 * std::sin(2.0 * M_PI * 180.0 * t) + 0.1 * std::sin(2.0 * M_PI * 2700.0 * t);
        for (int c = 0; c < channels; ++c) {
            const double s =
                voiced * (c == 0 ? 1.0 : 0.7) + (burst ? 0.45 * bright * (c == 0 ? 1.0 : -0.8) : 0.0);
            out[static_cast<size_t>(c)][static_cast<size_t>(n)] = static_cast<float>(level * s);
        }
    }
    return out;
}

// One effect parameter in user units, as a port carries it.
struct PortSetting {
    const char* symbol;
    float value;
};

inline int32_t parameterOfSymbol(ZTEffect& effect, const std::string& symbol) {
    for (int32_t i = 0; i < effect.getParameterCount(); ++i) {
        ZTUserParameter p;
        if (describeUserParameter(effect, i, p) && symbol == p.symbol) return i;
    }
    return -1;
}

class ReferenceEffect {
public:
    ReferenceEffect(int channels, double rate, int maxBlock = 4096) : effect(createDeEsser(2, 0)) {
        effect->setSampleRateAndBlockSize(static_cast<float>(rate), maxBlock);
        effect->setChannelConfig(channels, channels);
    }
    // Before start: the values the stream starts with; after: a change between two blocks.
    void set(const PortSetting& setting) {
        const int32_t index = parameterOfSymbol(*effect, setting.symbol);
        ZTUserParameter p;
        describeUserParameter(*effect, index, p);
        effect->setParameterNormalized(index, p.toNormalized(setting.value), false, true);
    }
    void start() {
        effect->prepareToProcess();
        effect->transportStarted();
    }
    void process(Channels& in, Channels& out, int offset, int frames) {
        const float* inputs[8];
        float* outputs[8];
        for (size_t c = 0; c < in.size(); ++c) {
            inputs[c] = in[c].data() + offset;
            outputs[c] = out[c].data() + offset;
        }
        effect->processFloat(inputs, outputs, frames);
        effect->blockProcessed();
    }
    ZTEffect& get() { return *effect; }

private:
    std::unique_ptr<ZTEffect> effect;
};
