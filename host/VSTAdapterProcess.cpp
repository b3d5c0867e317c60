// The VST 2.4 adapter's stream: sample rate and block size, suspend and resume with the pins' connection,
// the transport, the three process calls (blocks beyond the announced size in pieces of it), the bypass and
// the speaker arrangements.
#include "VSTAdapter.h"

#include <algorithm>
#include <cstring>

namespace {

// Asks for a valid tempo as well as the play state; the callers still test kVstTempoValid in the
// answer, since a host may leave the tempo out.
constexpr VstInt32 kTimeFilterTempo = kVstTempoValid | kVstTransportPlaying;

} // namespace

// ---------------------------------------------------------------------------------------------
// Stream

void VSTAdapter::setSampleRate(float rate) {
    // The effect takes rate and block size in one call, so the size it already holds is handed
    // back unchanged.
    effect->setSampleRateAndBlockSize(rate, effect->getMaxBlockSize());
}

void VSTAdapter::setBlockSize(VstInt32 frames) {
    effect->setSampleRateAndBlockSize(effect->getSampleRate(), frames);
    // Prepared from the size the effect reports after the call, not from frames, so the router's
    // buffers match the limit runBlock later cuts pieces to.
    router.prepareBlockSize(effect->getMaxBlockSize());
}

float VSTAdapter::getSampleRate() {
    return effect->getSampleRate();
}

VstInt32 VSTAdapter::getBlockSize() {
    return effect->getMaxBlockSize();
}

void VSTAdapter::suspend() {
    // The exchange reports a stop only if the transport was running, so a second suspend sends
    // none.
    if (transportPlaying.exchange(false)) effect->transportStopped();
    effect->prepareToProcess();
}

void VSTAdapter::resume() {
    bool inputs[kMaxInputPins] = {};
    bool outputs[kMaxOutputPins] = {};
    // arrangedInputs has no upper bound of its own, so the count is capped here to stay inside
    // inputs[]; arrangedOutputs is already clamped to the size of outputs[].
    const int32_t inputCount = std::min(arrangedInputs(), kMaxInputPins);
    const int32_t outputCount = arrangedOutputs();
    for (int32_t i = 0; i < inputCount; ++i)
        inputs[i] = isInputConnected(i);
    for (int32_t k = 0; k < outputCount; ++k)
        outputs[k] = isOutputConnected(k);
    router.setConnected(inputs, inputCount, outputs, outputCount);
    effect->prepareToProcess();
    AudioEffectX::resume();
}

void VSTAdapter::applyTransport(bool playing) {
    if (playing) {
        // Called for every block, but the effect hears of a start or stop only when the flag
        // flips.
        if (!transportPlaying.exchange(true)) effect->transportStarted();
    } else {
        if (transportPlaying.exchange(false)) effect->transportStopped();
    }
}

void VSTAdapter::updateTransport(VstInt32 filter, bool passTempo) {
    // A host that gives no time info counts as playing, so the effect is still started.
    bool playing = true;
    if (const VstTimeInfo* time = getTimeInfo(filter)) {
        playing = (time->flags & kVstTransportPlaying) != 0;
        if (passTempo && (time->flags & kVstTempoValid)) {
            const double tempo = time->tempo;
            // setTempo runs only on a change: with 120 stored, blocks at 120, 120 and 125 lead to
            // one call, for 125.
            if (lastTempo.exchange(tempo) != tempo) effect->setTempo(static_cast<float>(tempo));
        }
    }
    applyTransport(playing);
}

// Does the transport and tempo work without audio. Unlike updateTransport, it leaves the transport
// as it was when the host gives no time info.
void VSTAdapter::idleRefresh() {
    if (const VstTimeInfo* time = getTimeInfo(kTimeFilterTempo)) {
        applyTransport((time->flags & kVstTransportPlaying) != 0);
        if (time->flags & kVstTempoValid) {
            const double tempo = time->tempo;
            if (lastTempo.exchange(tempo) != tempo) effect->setTempo(static_cast<float>(tempo));
        }
    }
    effect->blockProcessed();
}

// Counts the host's whole input record, side-chain channels included; zero before an arrangement
// exists or for a negative count.
int32_t VSTAdapter::arrangedInputs() const {
    return inputArrangement ? std::max(inputArrangement->numChannels, 0) : 0;
}

int32_t VSTAdapter::arrangedOutputs() const {
    return outputArrangement ? std::clamp(outputArrangement->numChannels, 0, kMaxOutputPins) : 0;
}

// A block longer than the host announced with setBlockSize (a host that breaks its word) runs in
// pieces of the announced size, which the effect and the router's buffers were set up for, instead
// of leaving the host's buffers as they were.
template <typename Sample>
bool VSTAdapter::runBlock(Sample* const* inputs, Sample* const* outputs, VstInt32 frames) {
    // At least 1, because a step of 0 would keep the loop below from ever ending.
    const int32_t largest = std::max(effect->getMaxBlockSize(), 1);
    if (frames <= largest) {
        const bool processed =
            router.run<Sample>(inputs, outputs, frames, arrangedInputs(), arrangedOutputs());
        effect->blockProcessed();
        return processed;
    }
    const int32_t inputCount = inputs ? std::min(arrangedInputs(), kMaxInputPins) : 0;
    const int32_t outputCount = outputs ? std::min(arrangedOutputs(), kMaxOutputPins) : 0;
    Sample* pieceInputs[kMaxInputPins] = {};
    Sample* pieceOutputs[kMaxOutputPins] = {};
    bool processed = true;
    // With 1100 frames and a largest of 512, the pieces are 512, 512 and 76 frames at offsets 0,
    // 512 and 1024.
    for (int32_t offset = 0; offset < frames; offset += largest) {
        const int32_t piece = std::min(frames - offset, largest);
        // A null pin stays null in every piece; adding the offset would turn it into a bad pointer
        // that looks connected.
        for (int32_t c = 0; c < inputCount; ++c)
            pieceInputs[c] = inputs[c] ? inputs[c] + offset : nullptr;
        for (int32_t c = 0; c < outputCount; ++c)
            pieceOutputs[c] = outputs[c] ? outputs[c] + offset : nullptr;
        // The run stands left of the &&, so a failed piece makes the result false without skipping
        // the pieces after it.
        processed = router.run<Sample>(inputs ? pieceInputs : nullptr, outputs ? pieceOutputs : nullptr,
                                       piece, arrangedInputs(), arrangedOutputs()) &&
                    processed;
        effect->blockProcessed();
    }
    return processed;
}

bool VSTAdapter::runFloat(float* const* inputs, float* const* outputs, VstInt32 frames) {
    // Comes before the audio, so a new tempo or a start already holds for this block.
    updateTransport(kTimeFilterTempo, true);
    return runBlock<float>(inputs, outputs, frames);
}

void VSTAdapter::processReplacing(float** inputs, float** outputs, VstInt32 frames) {
    runFloat(inputs, outputs, frames);
}

void VSTAdapter::processDoubleReplacing(double** inputs, double** outputs, VstInt32 frames) {
    // Follows the play state only; tempo and lastTempo stay untouched on this path.
    updateTransport(0, false);
    runBlock<double>(inputs, outputs, frames);
}

// The router calls back into runFloat, so the transport is looked up again per callback; the
// exchanges keep repeated values from reaching the effect.
void VSTAdapter::process(float** inputs, float** outputs, VstInt32 frames) {
    router.accumulate(inputs, outputs, frames, arrangedInputs(), arrangedOutputs(),
                      [this](float* const* pieceInputs, float* const* pieceOutputs, int32_t piece) {
                          return runFloat(pieceInputs, pieceOutputs, piece);
                      });
}

bool VSTAdapter::setBypass(bool onOff) {
    if (effect->getFeatureFlags() & kFeatureNoSoftBypass) return false;
    effect->setBypass(onOff);
    return true;
}

bool VSTAdapter::setSpeakerArrangement(VstSpeakerArrangement* pluginInput,
                                       VstSpeakerArrangement* pluginOutput) {
    if (!pluginInput || !pluginOutput) return false;
    int32_t a = pluginInput->numChannels;
    const int32_t b = pluginOutput->numChannels;
    if (a < 0 || b < 0) return false;
    // An even count above maxInputs is read as main plus side-chain: with maxInputs 2, 4 becomes
    // 2, while 3 stays 3 and is refused below.
    if (sidechainInput && a > maxInputs && a % 2 == 0) a /= 2;
    if (a > maxInputs || b > maxOutputs) return false;
    // The host's input record may carry side-chain channels beyond the ones the effect runs.
    if (pluginInput->numChannels > kMaxInputPins) return false;
    const bool direct = effect->setChannelConfig(a, b);
    // If the effect refuses a to b, a whole multiple of the inputs may run as a to a: 1 to 2 is
    // tried as 1 to 1, 2 to 4 as 2 to 2, but 2 to 3 fails. Testing a > 0 first avoids a division
    // by zero.
    if (!direct && !(a > 0 && b > a && b % a == 0 && effect->setChannelConfig(a, a))) return false;
    // Stored only once the effect has accepted, and with the host's own counts, not the halved a,
    // so arrangedInputs still covers the side-chain pins.
    matchArrangement(&inputArrangement, pluginInput);
    matchArrangement(&outputArrangement, pluginOutput);
    return true;
}

bool VSTAdapter::getSpeakerArrangement(VstSpeakerArrangement** pluginInput,
                                       VstSpeakerArrangement** pluginOutput) {
    if (!inputArrangement || !outputArrangement) return false;
    if (inputArrangement->type == kSpeakerArrEmpty || outputArrangement->type == kSpeakerArrEmpty)
        return false;
    // The host gets pointers to separate records, not to the ones the process calls take their
    // channel counts from.
    if (!matchArrangement(&reportedInputArrangement, inputArrangement) ||
        !matchArrangement(&reportedOutputArrangement, outputArrangement))
        return false;
    *pluginInput = reportedInputArrangement;
    *pluginOutput = reportedOutputArrangement;
    return true;
}
