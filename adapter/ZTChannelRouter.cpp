/*
 * Finds the channel widths an effect supports and owns the two buffers that the audio calls work
 * with. The scan is static and needs only the effect. The other methods are setup steps that
 * allocate memory and record the connected pins before the run and accumulate templates use them.
 */
#include "ZTChannelRouter.h"

#include <cstdlib>

ZTChannelRouter::Layout ZTChannelRouter::scan(ZTEffect& effect, bool stereoOnly) {
    bool symmetricOnly = true;
    for (int32_t in = 1; in <= kMaxChannels && symmetricOnly; ++in)
        for (int32_t out = 1; out <= kMaxChannels; ++out)
            if (in != out && effect.isChannelConfigSupported(in, out)) {
                // One supported pair with unequal counts settles the question; the break leaves
                // the inner loop and the cleared flag ends the outer one.
                symmetricOnly = false;
                break;
            }
    int32_t limit = kMaxChannels;
    if ((symmetricOnly && !(effect.getFeatureFlags() & kFeatureManyEqualChannels)) || stereoOnly) limit = 2;

    Layout layout;
    for (int32_t in = 1; in <= limit; ++in)
        for (int32_t out = 1; out <= limit; ++out) {
            if (!effect.isChannelConfigSupported(in, out)) continue;
            layout.maxInputs = std::max(layout.maxInputs, in);
            layout.maxOutputs = std::max(layout.maxOutputs, out);
            // The strict comparison keeps the first of equal totals: if 1 in/2 out and 2 in/1 out
            // are both supported, each totals 3 and 1/2 stays.
            if (in + out > layout.bestInputs + layout.bestOutputs) {
                layout.bestInputs = in;
                layout.bestOutputs = out;
            }
        }
    return layout;
}

ZTChannelRouter::ZTChannelRouter(ZTEffect& effectIn) : effect(effectIn) {}

ZTChannelRouter::~ZTChannelRouter() {
    std::free(accumulateScratch);
    std::free(silenceBuffer);
}

bool ZTChannelRouter::allocateScratch() {
    if (!accumulateScratch)
        accumulateScratch =
            static_cast<float*>(std::calloc(kMaxOutputPins * kAccumulateFrames, sizeof(float)));
    return accumulateScratch != nullptr;
}

bool ZTChannelRouter::prepareBlockSize(int32_t frames) {
    if (frames <= silenceFrames) return true;
    // The first half is silence and the second the discard area, which starts at silenceFrames.
    // Sized in doubles, each half also has room for as many floats.
    auto* grown = static_cast<double*>(std::calloc(2 * static_cast<size_t>(frames), sizeof(double)));
    if (!grown) return false;
    std::free(silenceBuffer);
    silenceBuffer = grown;
    silenceFrames = frames;
    return true;
}

void ZTChannelRouter::setConnected(const bool* inputs, int32_t inputCount, const bool* outputs,
                                   int32_t outputCount) {
    // Every flag is rewritten, so pins beyond the count, or all pins for a null list, become
    // unconnected.
    for (int32_t i = 0; i < kMaxInputPins; ++i)
        inputConnected[i] = inputs && i < inputCount && inputs[i];
    for (int32_t k = 0; k < kMaxOutputPins; ++k)
        outputConnected[k] = outputs && k < outputCount && outputs[k];
}
