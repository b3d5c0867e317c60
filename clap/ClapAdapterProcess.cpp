// The CLAP adapter's audio thread: the transport, the block cut at every event's frame and into
// pieces the effect was set up for, missing channels read as silence and written to a discard area.
#include "ClapAdapter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Processing

void ClapAdapter::applyTransport(const clap_event_transport* transport) {
    // A host without a transport counts as playing, as in the VST build.
    const bool playing = !transport || (transport->flags & CLAP_TRANSPORT_IS_PLAYING);
    if (playing != transportPlaying) {
        transportPlaying = playing;
        if (playing)
            effect->transportStarted();
        else
            effect->transportStopped();
    }
    if (transport && (transport->flags & CLAP_TRANSPORT_HAS_TEMPO)) {
        const auto tempo = static_cast<float>(transport->tempo);
        if (tempo != lastTempo) {
            lastTempo = tempo;
            effect->setTempo(tempo);
        }
    }
}

template <typename Sample>
bool ClapAdapter::renderPiece(Sample* const* inputs, Sample* const* outputs, uint32_t inputChannels,
                              uint32_t outputChannels, uint32_t offset, uint32_t frames) {
    const auto n = static_cast<uint32_t>(channels);
    // A missing channel (beyond the host's count, or a null pointer) reads silence and writes into a
    // discard area, in pieces the scratch holds. A block longer than the activation's maximum (a
    // host that breaks its word) runs in pieces of that maximum, which the effect was set up for.
    bool complete = inputChannels >= n && outputChannels >= n;
    for (uint32_t c = 0; c < n && complete; ++c)
        complete = inputs[c] && outputs[c];
    const auto largest = static_cast<uint32_t>(std::max(effect->getMaxBlockSize(), 1));
    uint32_t step = std::min(frames, largest);
    if (!complete) step = std::min<uint32_t>(step, kScratchFrames);
    auto* silence = reinterpret_cast<Sample*>(scratch);
    auto* discard = reinterpret_cast<Sample*>(scratch + kMaxChannels * kScratchFrames);
    bool processed = true;
    for (uint32_t done = 0; done < frames; done += step) {
        const uint32_t piece = std::min(step, frames - done);
        const Sample* in[kMaxChannels];
        Sample* out[kMaxChannels];
        for (uint32_t c = 0; c < n; ++c) {
            in[c] = c < inputChannels && inputs[c] ? inputs[c] + offset + done : silence;
            out[c] =
                c < outputChannels && outputs[c] ? outputs[c] + offset + done : discard + c * kScratchFrames;
        }
        if (!effect->canProcess(static_cast<int32_t>(piece))) {
            for (uint32_t c = 0; c < outputChannels; ++c)
                if (outputs[c]) std::memset(outputs[c] + offset + done, 0, piece * sizeof(Sample));
            processed = false;
            continue;
        }
        if constexpr (sizeof(Sample) == sizeof(float))
            effect->processFloat(in, out, static_cast<int32_t>(piece));
        else
            effect->processDouble(in, out, static_cast<int32_t>(piece));
        effect->blockProcessed();
    }
    return processed;
}

clap_process_status ClapAdapter::process(const clap_process* p) {
    if (!p || !active || !effect) return CLAP_PROCESS_ERROR;
    takeMainChanges();
    // Until the first block nothing has sounded: what arrived before it (a state, the panel's edits,
    // the host's values through flush) takes effect at once, as in a renderer that sets everything up
    // before its first block, instead of gliding there from the values of the activation.
    if (!soundStarted) {
        effect->prepareToProcess();
        soundStarted = true;
    }
    report(p->out_events);
    applyTransport(p->transport);

    const uint32_t frames = p->frames_count;
    const clap_audio_buffer* in =
        p->audio_inputs && p->audio_inputs_count > 0 ? &p->audio_inputs[0] : nullptr;
    const clap_audio_buffer* out =
        p->audio_outputs && p->audio_outputs_count > 0 ? &p->audio_outputs[0] : nullptr;
    const bool useDouble = out && !out->data32 && out->data64;
    const uint32_t outChannels = out ? std::min<uint32_t>(out->channel_count, kMaxChannels) : 0;
    uint32_t inChannels = in ? std::min<uint32_t>(in->channel_count, kMaxChannels) : 0;
    float* in32[kMaxChannels] = {};
    float* out32[kMaxChannels] = {};
    double* in64[kMaxChannels] = {};
    double* out64[kMaxChannels] = {};
    for (uint32_t c = 0; c < inChannels; ++c) {
        if (useDouble)
            in64[c] = in->data64 ? in->data64[c] : nullptr;
        else
            in32[c] = in->data32 ? in->data32[c] : nullptr;
    }
    for (uint32_t c = 0; c < outChannels; ++c) {
        if (useDouble)
            out64[c] = out->data64[c];
        else
            out32[c] = out->data32 ? out->data32[c] : nullptr;
    }

    // The block is split at every event's frame, so that each change sounds from its own sample on.
    bool ok = true;
    const auto render = [&](uint32_t from, uint32_t to) {
        if (to <= from || outChannels == 0) return;
        ok = (useDouble ? renderPiece<double>(in64, out64, inChannels, outChannels, from, to - from)
                        : renderPiece<float>(in32, out32, inChannels, outChannels, from, to - from)) &&
             ok;
    };
    uint32_t position = 0;
    const uint32_t eventCount = p->in_events && p->in_events->size ? p->in_events->size(p->in_events) : 0;
    for (uint32_t i = 0; i < eventCount; ++i) {
        const clap_event_header* event = p->in_events->get(p->in_events, i);
        if (!event) continue;
        const uint32_t time = std::min(event->time, frames);
        if (time > position) {
            render(position, time);
            position = time;
        }
        applyEvent(event);
    }
    render(position, frames);
    askForCallback();

    // Channels beyond the effect's get silence: every output sample is written.
    for (uint32_t c = static_cast<uint32_t>(channels); c < outChannels; ++c) {
        if (useDouble && out64[c]) std::memset(out64[c], 0, frames * sizeof(double));
        if (!useDouble && out32[c]) std::memset(out32[c], 0, frames * sizeof(float));
    }
    return ok ? CLAP_PROCESS_CONTINUE : CLAP_PROCESS_ERROR;
}
