// The processor's audio side: the program parameter, parameter changes at their sample offsets,
// the transport, and the blocks rendered between them on the host's main buses.
#include "Vst3Processor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace vst3;

namespace {

// The host's main bus buffers of one direction, clamped to what we declared.
struct BusView {
    int32_t channels = 0;
    void** pointers = nullptr;
};

// Clamps the host's channel count to 0..declared: 6 channels offered against 2 declared give 2, a
// negative count gives 0. No bus at all gives the empty view.
BusView mainBus(AudioBusBuffers* buses, int32_t count, int32_t declared) {
    BusView v;
    if (!buses || count < 1) return v;
    v.channels = std::clamp(buses[0].numChannels, 0, declared);
    v.pointers = reinterpret_cast<void**>(buses[0].channelBuffers32);
    // A count above 0 promises a pointer table, so users of the view may index it without another
    // check; single entries can still be null.
    if (!v.pointers) v.channels = 0;
    return v;
}

// Returns one bit per channel whose samples are all exactly zero: with two channels and only the
// second silent the result is 2. The scan stops at the first nonzero sample. Zero frames would
// count as silent, so the caller asks only when there are frames.
template <typename Sample>
uint64_t silenceOf(Sample* const* outputs, int32_t channels, int32_t frames) {
    uint64_t flags = 0;
    for (int32_t c = 0; c < channels; ++c) {
        const Sample* p = outputs[c];
        if (!p) continue;
        bool silent = true;
        for (int32_t i = 0; i < frames && silent; ++i)
            silent = p[i] == Sample(0);
        if (silent) flags |= uint64_t{1} << c;
    }
    return flags;
}

} // namespace

void Vst3Processor::selectProgram(int32_t program) {
    if (program < 0 || program >= programCount || program == currentProgram) return;
    // As the VST 2.4 plug-in: the edits made since stay in the program left.
    const int32_t size = effect->writeState(programs->bytes[currentProgram], kMaxRecordBytes);
    // A size of 0 marks a slot without a usable record; the check below then skips the read and
    // the effect keeps its present values.
    programs->sizes[currentProgram] = size > 0 && size <= kMaxRecordBytes ? size : 0;
    currentProgram = program;
    if (programs->sizes[program] > 0)
        effect->readState(programs->bytes[program], programs->sizes[program], false);
}

void Vst3Processor::applyChange(const Vst3Parameter& p, double value) {
    // NaN and infinity end here, before any conversion or comparison sees them.
    if (!std::isfinite(value)) return;
    switch (p.kind) {
    case Vst3Parameter::Effect:
        effect->setParameterNormalized(p.effectIndex, Vst3ParameterTable::toEffect(*effect, p, value), false,
                                       true);
        break;
    case Vst3Parameter::Bypass: {
        const bool on = value >= 0.5;
        // exchange returns the previous state, so the effect is told only when the switch really
        // flips: 0.7 followed by 0.9 calls setBypass at most once.
        if (bypass.exchange(on) != on) effect->setBypass(on);
        break;
    }
    case Vst3Parameter::Program: selectProgram(Vst3ParameterTable::stepOf(p, value)); break;
    }
}

void Vst3Processor::applyTransport(const ProcessContext* context) {
    // A host that gives no transport counts as playing.
    const bool playing = !context || (context->state & kPlaying);
    // Only an edge reaches the effect; blocks that repeat the same state call nothing.
    if (playing != transportPlaying) {
        transportPlaying = playing;
        if (playing)
            effect->transportStarted();
        else
            effect->transportStopped();
    }
    if (context && (context->state & kTempoValid)) {
        const auto tempo = static_cast<float>(context->tempo);
        // Compared after narrowing to float, the form in which it is stored. The finite test
        // matters for NaN, which differs from everything, itself included, and would otherwise be
        // sent again each block.
        if (std::isfinite(tempo) && tempo != lastTempo) {
            lastTempo = tempo;
            effect->setTempo(tempo);
        }
    }
}

// Runs frames samples from offset in pieces the effect accepts. With a block size of 256 and all
// channels present, 600 frames run as 256, 256 and 88.
template <typename Sample>
void Vst3Processor::render(Sample* const* inputs, Sample* const* outputs, int32_t inputCount,
                           int32_t outputCount, int32_t offset, int32_t frames) {
    const int32_t n = channels;
    bool complete = inputCount >= n && outputCount >= n;
    for (int32_t c = 0; c < n && complete; ++c)
        complete = inputs[c] && outputs[c];
    // A missing channel reads silence and writes into a discard area, in pieces the scratch holds;
    // every piece fits the block size the effect was prepared for.
    int32_t step = std::max(1, effect->getMaxBlockSize());
    if (!complete) step = std::min(step, kScratchFrames);
    // All missing inputs share this one area, which is only read here; missing outputs each get
    // their own lane of kScratchFrames samples in the discard area.
    auto* silence = reinterpret_cast<Sample*>(scratch);
    auto* discard = reinterpret_cast<Sample*>(scratch + kMaxChannels * kScratchFrames);
    for (int32_t done = 0; done < frames; done += step) {
        const int32_t piece = std::min(step, frames - done);
        const Sample* in[kMaxChannels];
        Sample* out[kMaxChannels];
        for (int32_t c = 0; c < n; ++c) {
            in[c] = c < inputCount && inputs[c] ? inputs[c] + offset + done : silence;
            out[c] =
                c < outputCount && outputs[c] ? outputs[c] + offset + done : discard + c * kScratchFrames;
        }
        // A refused piece is cleared rather than left with whatever the host's buffer held, and
        // the loop goes on with the next one.
        if (!effect->canProcess(piece)) {
            for (int32_t c = 0; c < outputCount; ++c)
                if (outputs[c])
                    std::memset(outputs[c] + offset + done, 0, static_cast<size_t>(piece) * sizeof(Sample));
            continue;
        }
        if constexpr (sizeof(Sample) == sizeof(float))
            effect->processFloat(in, out, piece);
        else
            effect->processDouble(in, out, piece);
        effect->blockProcessed();
    }
}

// Moves the cursor to its next readable point, skipping points the queue fails to deliver and
// raising negative offsets to 0. A null parameter marks the cursor as used up, which is what ends
// the loop in renderBlock.
bool Vst3Processor::nextPoint(Cursor& c) {
    while (c.next < c.points) {
        int32_t offset = 0;
        double value = 0.0;
        if (c.queue->getPoint(c.next++, &offset, &value) == kResultOk) {
            c.offset = std::max(offset, 0);
            c.value = value;
            return true;
        }
    }
    c.parameter = nullptr; // done
    return false;
}

template <typename Sample>
void Vst3Processor::renderBlock(ProcessData& data, Cursor* cursors, int32_t cursorCount) {
    const int32_t frames = std::max(data.numSamples, 0);
    const BusView in = mainBus(data.inputs, data.numInputs, channels);
    const BusView out = mainBus(data.outputs, data.numOutputs, channels);
    auto* const* inputs = reinterpret_cast<Sample* const*>(in.pointers);
    auto* const* outputs = reinterpret_cast<Sample* const*>(out.pointers);
    Sample* none[kMaxChannels] = {};
    if (!inputs) inputs = none;
    if (!outputs) outputs = none;

    // Every change at its own sample: the block is split there; changes at one sample go in rank
    // order (a program first, then "Setting", then the values, the bypass last).
    int32_t position = 0;
    for (;;) {
        Cursor* first = nullptr;
        for (int32_t i = 0; i < cursorCount; ++i) {
            Cursor& c = cursors[i];
            if (!c.parameter) continue;
            // Strict comparisons: with equal offset and rank the earlier cursor wins, so the order
            // is the host's queue order.
            if (!first || c.offset < first->offset ||
                (c.offset == first->offset && c.parameter->rank < first->parameter->rank))
                first = &c;
        }
        if (!first) break;
        // Never backwards and never past the block. In 512 frames, points at 100 and 300 render
        // 0-100, 100-300 and 300-512; a point at 600 is applied at 512, after all the audio. With
        // 0 frames nothing renders, but the changes still take effect.
        const int32_t at = std::clamp(first->offset, position, frames);
        if (at > position && out.channels > 0)
            render<Sample>(inputs, outputs, in.channels, out.channels, position, at - position);
        position = at;
        // Applied after the audio before it, so the sample at this position is the first to use
        // the new value.
        applyChange(*first->parameter, first->value);
        nextPoint(*first);
    }
    if (frames > position && out.channels > 0)
        render<Sample>(inputs, outputs, in.channels, out.channels, position, frames - position);

    if (data.outputs && data.numOutputs > 0) {
        AudioBusBuffers& bus = data.outputs[0];
        bus.silenceFlags = 0;
        if (frames > 0 && out.channels > 0)
            bus.silenceFlags = silenceOf<Sample>(outputs, out.channels, frames);
        // Channels beyond ours get silence: every output sample is written.
        if (bus.channelBuffers32)
            for (int32_t c = out.channels; c < bus.numChannels && c < 64; ++c) {
                auto* p = reinterpret_cast<Sample*>(reinterpret_cast<void**>(bus.channelBuffers32)[c]);
                if (!p) continue;
                std::memset(p, 0, static_cast<size_t>(frames) * sizeof(Sample));
                bus.silenceFlags |= uint64_t{1} << c;
            }
        for (int32_t b = 1; b < data.numOutputs; ++b)
            data.outputs[b].silenceFlags = 0;
    }
}

tresult Vst3Processor::process(ProcessData* data) {
    if (!data || !effect) return kInvalidArgument;
    takePendingState();
    // A call without samples only delivers parameters. Its missing context would otherwise count
    // as playing and could start the transport.
    if (data->numSamples > 0) applyTransport(data->processContext);

    Cursor cursors[kMaxQueues];
    int32_t cursorCount = 0;
    if (IParameterChanges* changes = data->inputParameterChanges) {
        const int32_t queues = changes->getParameterCount();
        // Queues with unknown parameters take no cursor, so they don't count towards kMaxQueues;
        // queues after the last free cursor are not read.
        for (int32_t q = 0; q < queues && cursorCount < kMaxQueues; ++q) {
            IParamValueQueue* queue = changes->getParameterData(q);
            if (!queue) continue;
            const Vst3Parameter* p = parameters.find(queue->getParameterId());
            if (!p) continue;
            Cursor& c = cursors[cursorCount];
            c = {queue, p, queue->getPointCount(), 0, 0, 0.0};
            // A queue without a readable point gives up its slot, which the next queue overwrites.
            if (nextPoint(c)) ++cursorCount;
        }
    }
    // Any size other than kSample64 is rendered as float.
    if (data->symbolicSampleSize == kSample64)
        renderBlock<double>(*data, cursors, cursorCount);
    else
        renderBlock<float>(*data, cursors, cursorCount);
    return kResultOk;
}
