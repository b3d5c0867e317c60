// The LV2 adapter's run on the audio thread: a restored record taken, the control ports applied in
// the effect's order, the audio in pieces the effect was set up for, then the meter, indicator and
// playing outputs and the notice to the panel.
#include "LV2Adapter.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

uint32_t bitsOf(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A pattern no host writes into a port (a signalling NaN with a payload), so that the first run
// sees every port as changed.
constexpr uint32_t kNoValueBits = LV2Adapter::kNoValue;

} // namespace

bool LV2Adapter::takeRestoredRecord(uint32_t* seen, bool* adopt) {
    const Record& record = restored.read();
    if (record.serial == appliedRestoreSerial) return false;
    appliedRestoreSerial = record.serial;
    effect->readState(record.bytes, record.size, false);
    takenRestoreSerial.store(record.serial, std::memory_order_release);
    ++noticeGeneration;
    // The ports hold what the host stored beside the record. One that shows the value the saved
    // state reflected is taken as seen (the record holds its parameter); one the host changed after
    // that, or whose saved value is not known while the record came without them, applies.
    for (int32_t k = 0; k < layout.controlCount; ++k) {
        const bool known = record.hasSeenPorts && record.seenPorts[k] != kNoValueBits;
        if (!record.hasSeenPorts) {
            adopt[k] = true;
        } else if (known) {
            adopt[k] = controlPorts[k] && bitsOf(*controlPorts[k]) == record.seenPorts[k];
            if (!adopt[k]) seen[k] = record.seenPorts[k];
        } else {
            adopt[k] = false;
            seen[k] = kNoValueBits;
        }
    }
    return true;
}

namespace {

// The user value a port's value stands for (clamped to the range, steps whole), false for none.
bool portUserValue(const ZTUserParameter& parameter, float value, float& user) {
    if (!std::isfinite(value)) return false;
    user = value < parameter.minimum ? parameter.minimum : value;
    if (user > parameter.maximum) user = parameter.maximum;
    if (parameter.steps > 1) user = std::floor(user + 0.5f);
    return true;
}

// Applies a port's value to effect unless the effect already holds it: the stored value's exact
// bits then stay (user units cannot carry every normalised value). True when it changed the effect.
bool applyUserValue(ZTEffect& effect, const ZTUserParameter& parameter, float user) {
    if (user == parameter.toUser(effect.getParameterNormalized(parameter.index))) return false;
    effect.setParameterNormalized(parameter.index, parameter.toNormalized(user), false, true);
    return true;
}

} // namespace

bool LV2Adapter::applyPorts(const bool* adopt, uint32_t* seen) {
    bool changed = false;
    for (int32_t n = 0; n < layout.controlCount; ++n) {
        const int32_t k = applyOrder[n];
        const float* port = controlPorts[k];
        if (!port) continue;
        const float value = *port;
        const uint32_t bits = bitsOf(value);
        if (bits == seen[k]) continue;
        seen[k] = bits;
        // After a restore the record holds the state: the ports then hold what the host stored
        // beside it and are taken as seen, not applied over it.
        float user = 0.0f;
        if (adopt[k] || !portUserValue(layout.parameters[k], value, user)) continue;
        changed |= applyUserValue(*effect, layout.parameters[k], user);
    }
    if (enabledPort) {
        const uint32_t bits = bitsOf(*enabledPort);
        if (bits != lastEnabledBits) {
            lastEnabledBits = bits;
            const float value = *enabledPort;
            if (std::isfinite(value)) {
                const bool bypass = !(value > 0.5f);
                if (bypass != effect->isBypassed()) effect->setBypass(bypass);
            }
        }
    }
    return changed;
}

void LV2Adapter::publishState() {
    noticeRecord.size = effect->writeState(noticeRecord.bytes, kRecordCapacity);
    noticeRecord.serial = noticeRecord.serial + 1;
    snapshot.publish(noticeRecord);
}

void LV2Adapter::run(uint32_t frames) {
    uint32_t seen[lv2desc::kMaxControls] = {};
    bool adopt[lv2desc::kMaxControls] = {};
    for (int32_t k = 0; k < layout.controlCount; ++k)
        seen[k] = lastBits[k].load(std::memory_order_relaxed);
    const bool restoredNow = takeRestoredRecord(seen, adopt);
    const bool changed = applyPorts(adopt, seen) || restoredNow;
    if (changed) publishState();
    // After the state they led to is published: save reads these first, then the state.
    for (int32_t k = 0; k < layout.controlCount; ++k)
        lastBits[k].store(seen[k], std::memory_order_release);
    if (streamStarting) {
        // The stream starts with the values the host set for it, at once rather than gliding
        // there from the previous ones, as when a host sets them before processing starts.
        effect->prepareToProcess();
        effect->transportStarted();
        streamStarting = false;
    }
    processAudio(frames);
    writeOutputs(frames);
}

void LV2Adapter::processAudio(uint32_t frames) {
    const int32_t channels = layout.channels;
    for (int32_t c = 0; c < channels; ++c)
        if (!audioIn[c] || !audioOut[c]) {
            for (int32_t k = 0; k < channels; ++k)
                if (audioOut[k]) std::memset(audioOut[k], 0, sizeof(float) * frames);
            return;
        }
    const auto largest = static_cast<uint32_t>(effect->getMaxBlockSize());
    for (uint32_t offset = 0; offset < frames;) {
        const uint32_t piece = frames - offset < largest ? frames - offset : largest;
        const float* inputs[2] = {audioIn[0] + offset, channels > 1 ? audioIn[1] + offset : nullptr};
        float* outputs[2] = {audioOut[0] + offset, channels > 1 ? audioOut[1] + offset : nullptr};
        if (effect->canProcess(static_cast<int32_t>(piece))) {
            effect->processFloat(inputs, outputs, static_cast<int32_t>(piece));
        } else {
            for (int32_t c = 0; c < channels; ++c)
                if (outputs[c] != inputs[c]) std::memmove(outputs[c], inputs[c], sizeof(float) * piece);
        }
        effect->blockProcessed();
        offset += piece;
    }
}

void LV2Adapter::writeOutputs(uint32_t frames) {
    if (meterPort) {
        // getMeterValue is the gain the meter shows (1 at rest); the port shows the reduction in dB.
        const float gain = effect->getMeterValue(0);
        float decibels = gain > 0.0f ? -20.0f * std::log10(gain) : lv2desc::kMeterMaximum;
        if (!(decibels > 0.0f)) decibels = 0.0f;
        if (decibels > lv2desc::kMeterMaximum) decibels = lv2desc::kMeterMaximum;
        *meterPort = decibels;
    }
    if (indicatorPort) *indicatorPort = static_cast<float>(effect->getIndicatorState(0));
    // The values in force, in the input ports' units: after a switch of "Setting" they are the new
    // setting's, whatever the host still shows in the input ports.
    for (int32_t k = 0; k < layout.controlCount; ++k)
        if (float* port = playingPorts[k]) {
            const ZTUserParameter& parameter = layout.parameters[k];
            *port = parameter.toUser(effect->getParameterNormalized(parameter.index));
        }

    if (!notifyPort) return;
    auto* sequence = static_cast<LV2_Atom_Sequence*>(notifyPort);
    // The host hands over the atom's header and, in its size, the room behind it: nothing is
    // written past that room, not even the sequence's own header when the room is smaller.
    const uint32_t capacity = sequence->atom.size;
    if (!map || capacity < sizeof(LV2_Atom_Sequence_Body)) {
        sequence->atom.size = 0; // nothing to say: no types' numbers, or no room
        return;
    }
    sequence->atom.type = sequenceType;
    sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
    sequence->body.unit = 0;
    sequence->body.pad = 0;
    const uint64_t since = uint64_t{framesSinceNotice} + frames;
    framesSinceNotice = since < noticePeriodFrames ? static_cast<uint32_t>(since) : noticePeriodFrames;
    const bool due = noticeRecord.serial != sentNoticeSerial || framesSinceNotice >= noticePeriodFrames;
    const auto bodySize = static_cast<uint32_t>(sizeof(uint32_t) + static_cast<uint32_t>(noticeRecord.size));
    const uint32_t needed = static_cast<uint32_t>(sizeof(LV2_Atom_Sequence_Body) + sizeof(LV2_Atom_Event)) +
                            lv2_atom_pad_size(bodySize);
    if (!due || capacity < needed) return;
    auto* event = reinterpret_cast<LV2_Atom_Event*>(reinterpret_cast<uint8_t*>(&sequence->body) +
                                                    sizeof(LV2_Atom_Sequence_Body));
    event->time.frames = 0;
    event->body.type = noticeType;
    event->body.size = bodySize;
    auto* body = reinterpret_cast<uint8_t*>(event + 1);
    std::memcpy(body, &noticeGeneration, sizeof noticeGeneration);
    std::memcpy(body + sizeof noticeGeneration, noticeRecord.bytes, static_cast<size_t>(noticeRecord.size));
    sequence->atom.size += static_cast<uint32_t>(sizeof(LV2_Atom_Event)) + lv2_atom_pad_size(bodySize);
    sentNoticeSerial = noticeRecord.serial;
    framesSinceNotice = 0;
}
