// A configurable effect for adapter tests: the channel configurations it supports, its feature and
// category flags, its factory presets, a stricter state reader; it records transport, tempo, edit
// and process calls.
#pragma once

#include "TextHelpers.h"
#include "ZTEffect.h"

#include <functional>
#include <string>
#include <vector>

// Effect whose answers a test sets in advance and whose incoming calls it can read back
// afterwards. The options passed at construction drive the preset, flag, channel and state
// queries. Transport, tempo, edit and host-action calls append text to one shared list, so their
// relative order can be checked, while processing only raises counters. Both process methods add 1
// to the input, so silence comes out as 1.0 and a processed block is distinguishable from a plain
// copy.
class ProbeEffect : public ZTEffect {
public:
    struct Options {
        int32_t presets = 0;
        uint32_t features = kFeatureDoublePrecision;
        uint32_t category = 0;
        std::function<bool(int32_t, int32_t)> supports = [](int32_t in, int32_t out) {
            return in == out && in >= 1 && in <= 8;
        };
        // A reader stricter than the framework's: the records it takes besides refusing short ones.
        std::function<bool(const uint8_t*, int32_t)> accepts;
    };

    explicit ProbeEffect(Options options) : ZTEffect(2, 0, 1, 3, 1, 1), opts(std::move(options)) { reset(); }

    int32_t getFactoryPresetCount() override { return opts.presets; }
    int32_t getFactoryPreset(int32_t index, char* name, int32_t nameMaxLength, uint8_t* record,
                             int32_t capacity) override {
        // Asking with no buffer yields the record size, also returned when name or record is null
        // or capacity is too small; nothing is written then. With presets = 2, index 1 gives
        // "Preset 1" and index 2 returns 0.
        const int32_t size = writeState(nullptr, 0);
        if (index < 0 || index >= opts.presets) return 0;
        if (name && record && capacity >= size) {
            copyText(name, ("Preset " + std::to_string(index)).c_str(), nameMaxLength, 0, 0);
            writeState(record, capacity);
        }
        return size;
    }
    uint32_t getFeatureFlags() override { return opts.features; }
    uint32_t getCategoryFlags() override { return opts.category; }
    bool isChannelConfigSupported(int32_t in, int32_t out) override { return opts.supports(in, out); }
    bool acceptsState(const uint8_t* data, int32_t length) override {
        // The base check runs first, so the option can only narrow what is accepted.
        return ZTEffect::acceptsState(data, length) && (!opts.accepts || opts.accepts(data, length));
    }
    void transportStarted() override { calls.push_back("start"); }
    void transportStopped() override { calls.push_back("stop"); }
    // The cast drops the fraction: 120.9 is logged as "tempo 120".
    void setTempo(float bpm) override { calls.push_back("tempo " + std::to_string(static_cast<int>(bpm))); }
    void beginEdit(int32_t index) override { calls.push_back("effect begin " + std::to_string(index)); }
    void endEdit(int32_t index) override { calls.push_back("effect end " + std::to_string(index)); }
    void blockProcessed() override { ++blocks; }
    bool handleHostAction(int32_t action, int32_t index, float, intptr_t, int32_t) override {
        calls.push_back("action " + std::to_string(action) + " " + std::to_string(index));
        return true;
    }
    void processFloat(const float* const* inputs, float* const* outputs, int32_t frames) override {
        // Reads twice the input channel count, so the caller's array must hold that many pointers.
        lastInputs.assign(inputs, inputs + 2 * getInputChannelCount());
        for (int32_t c = 0; c < getOutputChannelCount(); ++c)
            for (int32_t n = 0; n < frames; ++n)
                outputs[c][n] = inputs[c][n] + 1.0f;
        ++floatBlocks;
    }
    // Leaves lastInputs as the last float block set it.
    void processDouble(const double* const* inputs, double* const* outputs, int32_t frames) override {
        for (int32_t c = 0; c < getOutputChannelCount(); ++c)
            for (int32_t n = 0; n < frames; ++n)
                outputs[c][n] = inputs[c][n] + 1.0;
        ++doubleBlocks;
    }

    Options opts;
    std::vector<std::string> calls;
    // Copied pointers, not samples; they dangle once the caller frees its buffers.
    std::vector<const float*> lastInputs;
    int blocks = 0;
    int floatBlocks = 0;
    int doubleBlocks = 0;
};
