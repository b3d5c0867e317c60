// The channel work of a plug-in format adapter: the scan of the effect's channel configurations, the
// routing of the host's pins (main inputs, side-chain inputs behind them, outputs), the buffers that
// stand in for unconnected pins, and the accumulating call that adds processed pieces into the
// host's outputs. Free of any plug-in format's types.
#pragma once

#include "ZTEffect.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

class ZTChannelRouter {
public:
    static constexpr int32_t kMaxChannels = 8;
    static constexpr int32_t kMaxInputPins = 16; // 8 main + 8 side-chain
    static constexpr int32_t kMaxOutputPins = 8;
    static constexpr int32_t kAccumulateFrames = 1024;

    // What the scan of an effect's channel configurations found.
    struct Layout {
        int32_t maxInputs = 0, maxOutputs = 0;   // the widest configurations, each way
        int32_t bestInputs = 0, bestOutputs = 0; // the one with the most channels in all
    };
    // [param] Configurations up to 8 channels each way, or up to 2 when the effect takes only equal
    // counts without kFeatureManyEqualChannels, or when stereoOnly (a host with a channel handling
    // of its own).
    static Layout scan(ZTEffect& effect, bool stereoOnly);

    explicit ZTChannelRouter(ZTEffect& effect);
    ~ZTChannelRouter();
    ZTChannelRouter(const ZTChannelRouter&) = delete;
    ZTChannelRouter& operator=(const ZTChannelRouter&) = delete;

    // [param] Allocates the accumulating call's scratch (at construction, so that the audio thread
    // never allocates); false when it could not.
    bool allocateScratch();
    // [param] Grows the buffer of unconnected pins to frames (zeros for inputs, as many frames of
    // its own for outputs' writes, so that those never feed an input). False when it could not grow:
    // a block longer than the buffer then is refused where an unconnected pin needs it.
    bool prepareBlockSize(int32_t frames);
    // [param] Which of the host's pins carry buffers (all unconnected until set).
    void setConnected(const bool* inputs, int32_t inputCount, const bool* outputs, int32_t outputCount);

    // [audio] One block through the effect: an unconnected or missing input pin reads silence and a
    // missing output pin writes to the discard buffer; side-chain inputs follow the main ones.
    // arrangedInputs / arrangedOutputs are the host's pin counts; output pins beyond the effect's
    // outputs repeat them (or get silence). True when the effect processed the block.
    template <typename Sample>
    bool run(Sample* const* inputs, Sample* const* outputs, int32_t frames, int32_t arrangedInputs,
             int32_t arrangedOutputs);

    // [audio] The accumulating call: the block in pieces of at most kAccumulateFrames through
    // runPiece(inputs, scratch, frames) (which answers whether the piece was processed), each
    // processed piece added into the host's outputs.
    template <typename RunPiece>
    void accumulate(float* const* inputs, float* const* outputs, int32_t frames, int32_t arrangedInputs,
                    int32_t arrangedOutputs, RunPiece&& runPiece);

private:
    ZTEffect& effect;
    bool inputConnected[kMaxInputPins] = {};
    bool outputConnected[kMaxOutputPins] = {};
    float* accumulateScratch = nullptr;
    // Zeros for unconnected inputs, followed by as many frames of its own where the effect's
    // writes to unconnected outputs go.
    double* silenceBuffer = nullptr;
    int32_t silenceFrames = -1;
};

template <typename Sample>
bool ZTChannelRouter::run(Sample* const* inputs, Sample* const* outputs, int32_t frames, int32_t arrangedIn,
                          int32_t arrangedOut) {
    auto* silence = reinterpret_cast<Sample*>(silenceBuffer);
    auto* discard = silenceBuffer ? reinterpret_cast<Sample*>(silenceBuffer + silenceFrames) : nullptr;
    const int32_t nIn = std::clamp(effect.getInputChannelCount(), 0, kMaxChannels);
    const int32_t nOut = std::clamp(effect.getOutputChannelCount(), 0, kMaxChannels);
    arrangedOut = std::min(arrangedOut, kMaxOutputPins);
    const Sample* inputList[kMaxInputPins];
    Sample* outputList[kMaxOutputPins];
    for (int32_t i = 0; i < nIn; ++i) {
        const Sample* main = inputs && inputConnected[i] ? inputs[i] : nullptr;
        const int32_t side = nIn + i;
        const Sample* paired = inputs && side < arrangedIn && inputConnected[side] ? inputs[side] : nullptr;
        inputList[i] = main ? main : silence;
        inputList[side] = paired ? paired : silence;
    }
    for (int32_t k = 0; k < nOut; ++k) {
        Sample* out = outputs && outputConnected[k] ? outputs[k] : nullptr;
        outputList[k] = out ? out : discard;
    }
    // An unconnected pin needs the silence buffer, and the buffer must hold the block (a block size
    // whose buffer could not be allocated leaves it smaller than the effect's maximum).
    const bool silenceHoldsBlock = silence && frames <= silenceFrames;
    bool complete = true;
    for (int32_t i = 0; i < 2 * nIn; ++i)
        complete = complete && inputList[i] && (inputList[i] != silence || silenceHoldsBlock);
    for (int32_t k = 0; k < nOut; ++k)
        complete = complete && outputList[k] && (outputList[k] != discard || silenceHoldsBlock);
    const bool processed = complete && effect.canProcess(frames);
    if (processed) {
        if constexpr (sizeof(Sample) == sizeof(float))
            effect.processFloat(inputList, outputList, frames);
        else
            effect.processDouble(inputList, outputList, frames);
    }
    if (nOut > 0 && outputs && frames > 0) {
        for (int32_t k = nOut; k < arrangedOut; ++k) {
            if (!outputs[k]) continue;
            const Sample* source = outputList[k % nOut];
            const bool internal = source == discard || !source;
            if (internal && frames > silenceFrames)
                std::memset(outputs[k], 0, static_cast<size_t>(frames) * sizeof(Sample));
            else if (source != outputs[k])
                std::memmove(outputs[k], source, static_cast<size_t>(frames) * sizeof(Sample));
        }
    }
    return processed;
}

template <typename RunPiece>
void ZTChannelRouter::accumulate(float* const* inputs, float* const* outputs, int32_t frames,
                                 int32_t arrangedIn, int32_t arrangedOut, RunPiece&& runPiece) {
    if (!accumulateScratch || !outputs || frames <= 0) return;
    arrangedIn = std::min(arrangedIn, kMaxInputPins);
    arrangedOut = std::min(arrangedOut, kMaxOutputPins);
    float* scratch[kMaxOutputPins];
    for (int32_t c = 0; c < kMaxOutputPins; ++c)
        scratch[c] = accumulateScratch + c * kAccumulateFrames;
    float* pieceInputs[kMaxInputPins] = {};
    for (int32_t offset = 0; offset < frames;) {
        const int32_t piece = std::min(frames - offset, kAccumulateFrames);
        for (int32_t c = 0; c < arrangedIn; ++c)
            pieceInputs[c] = inputs && inputs[c] ? inputs[c] + offset : nullptr;
        if (runPiece(static_cast<float* const*>(pieceInputs), static_cast<float* const*>(scratch), piece)) {
            for (int32_t c = 0; c < arrangedOut; ++c) {
                if (!outputs[c]) continue;
                float* out = outputs[c] + offset;
                for (int32_t n = 0; n < piece; ++n)
                    out[n] += scratch[c][n];
            }
        }
        offset += piece;
    }
}
