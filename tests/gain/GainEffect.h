// A second, trivial effect for the format adapters' tests: a gain of 0 to 2 and, on two channels
// only, a swap of left and right. It builds as a CLAP and an LV2 module from the same adapters as the
// de-esser, so that those adapters are seen to know no effect of their own.
#pragma once

#include "TextHelpers.h"
#include "ZTEffect.h"

#include <cstdio>

class GainEffect : public ZTEffect {
public:
    static constexpr int32_t kGain = 0;
    static constexpr int32_t kSwap = 1;
    static constexpr int32_t kGainId = 0x4761696E; // 'Gain'
    static constexpr int32_t kSwapId = 0x53776170; // 'Swap'
    static constexpr float kMaximumGain = 2.0f;

    GainEffect() : ZTEffect(1, 0, 1, 2, 1, 1) { reset(); }

    int32_t getParameterId(int32_t index) override { return index == kGain ? kGainId : kSwapId; }
    int32_t getParameterStepCount(int32_t index) override { return index == kSwap ? 2 : 1; }
    float getParameterDefault(int32_t index) override { return index == kGain ? 0.5f : 0.0f; }
    void getParameterName(int32_t index, char* buffer, int32_t maxLength) override {
        copyText(buffer, index == kGain ? "Gain" : "Swap", maxLength, 0, 0);
    }
    bool normalizedToText(int32_t index, char* buffer, int32_t maxLength, float value) override {
        if (!buffer || maxLength <= 0) return false;
        char text[32];
        if (index == kSwap)
            std::snprintf(text, sizeof text, "%s", value >= 0.5f ? "On" : "Off");
        else
            std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value * kMaximumGain));
        copyText(buffer, text, maxLength, 0, 0);
        return true;
    }
    bool isChannelConfigSupported(int32_t inputs, int32_t outputs) override {
        return inputs == outputs && inputs >= 1 && inputs <= 2;
    }
    // Swapping needs two channels.
    bool hasParameterForChannels(int32_t index, int32_t channels) override {
        return index != kSwap || channels >= 2;
    }

    void processFloat(const float* const* in, float* const* out, int32_t frames) override {
        run(in, out, frames);
    }
    void processDouble(const double* const* in, double* const* out, int32_t frames) override {
        run(in, out, frames);
    }

private:
    template <typename Sample>
    void run(const Sample* const* in, Sample* const* out, int32_t frames) {
        const auto gain = static_cast<Sample>(getParameterNormalized(kGain) * kMaximumGain);
        const bool swap = getInputChannelCount() == 2 && getParameterNormalized(kSwap) >= 0.5f;
        if (getInputChannelCount() == 2) {
            for (int32_t n = 0; n < frames; ++n) {
                const Sample left = in[0][n], right = in[1][n]; // both read first: in place
                out[0][n] = (swap ? right : left) * gain;
                out[1][n] = (swap ? left : right) * gain;
            }
        } else {
            for (int32_t n = 0; n < frames; ++n)
                out[0][n] = in[0][n] * gain;
        }
    }
};
