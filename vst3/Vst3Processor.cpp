#include "Vst3Processor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

using namespace vst3;

namespace {

constexpr double kMinSampleRate = 1000.0;
constexpr double kMaxSampleRate = 2000000.0;

// The host's main bus buffers of one direction, clamped to what we declared.
struct BusView {
    int32_t channels = 0;
    void** pointers = nullptr;
};

BusView mainBus(AudioBusBuffers* buses, int32_t count, int32_t declared) {
    BusView v;
    if (!buses || count < 1) return v;
    v.channels = std::clamp(buses[0].numChannels, 0, declared);
    v.pointers = reinterpret_cast<void**>(buses[0].channelBuffers32);
    if (!v.pointers) v.channels = 0;
    return v;
}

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

Vst3Processor::Vst3Processor(const Vst3ModuleInfo& moduleIn, const Vst3ClassEntry& entryIn)
    : module(moduleIn), entry(entryIn), channels(std::clamp(entryIn.channels, 1, kMaxChannels)) {}

Vst3Processor::~Vst3Processor() {
    terminate();
}

tresult Vst3Processor::queryInterface(const char* iid, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (sameUid(iid, iid::FUnknown) || sameUid(iid, iid::IPluginBase) || sameUid(iid, iid::IComponent))
        *obj = static_cast<IComponent*>(this);
    else if (sameUid(iid, iid::IAudioProcessor))
        *obj = static_cast<IAudioProcessor*>(this);
    else if (sameUid(iid, iid::IProcessContextRequirements))
        *obj = static_cast<IProcessContextRequirements*>(this);
    else if (sameUid(iid, iid::IConnectionPoint))
        *obj = static_cast<IConnectionPoint*>(this);
    else
        return kNoInterface;
    addRef();
    return kResultOk;
}

uint32_t Vst3Processor::addRef() {
    return references.fetch_add(1) + 1;
}

uint32_t Vst3Processor::release() {
    const uint32_t left = references.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
}

// ---------------------------------------------------------------------------------------------
// Life cycle

tresult Vst3Processor::initialize(FUnknown*) {
    if (effect) return kResultFalse;
    effect = module.makeEffect ? module.makeEffect() : nullptr;
    view = module.makeEffect ? module.makeEffect() : nullptr;
    pendingStates = new (std::nothrow) TripleBuffer<StateSlot>();
    programs = new (std::nothrow) ProgramTable();
    scratch = new (std::nothrow) double[static_cast<size_t>(2 * kMaxChannels * kScratchFrames)]();
    if (!effect || !view || !pendingStates || !programs || !scratch ||
        !effect->setChannelConfig(channels, channels) || !view->setChannelConfig(channels, channels)) {
        terminate();
        return kInternalError;
    }
    viewBank = new (std::nothrow) ZTProgramBank(*view);
    if (!viewBank || !viewBank->build(ZTProgramBank::programCountFor(*view))) {
        terminate();
        return kInternalError;
    }
    // The program parameter lists "Default" and the factory presets.
    programCount =
        std::clamp(view->getFactoryPresetCount() + 1, 1, std::min(kMaxPrograms, viewBank->getCount()));
    for (int32_t i = 0; i < programCount; ++i) {
        int32_t size = 0;
        const uint8_t* data = viewBank->getData(i, size);
        programs->sizes[i] = data && size > 0 && size <= kMaxRecordBytes ? size : 0;
        if (programs->sizes[i]) std::memcpy(programs->bytes[i], data, static_cast<size_t>(size));
    }
    parameters.build(*effect, channels, programCount);
    effect->setSampleRateAndBlockSize(static_cast<float>(sampleRate), maxBlock);
    return kResultOk;
}

tresult Vst3Processor::terminate() {
    disconnect(peer);
    delete viewBank;
    viewBank = nullptr;
    delete effect;
    effect = nullptr;
    delete view;
    view = nullptr;
    delete pendingStates;
    pendingStates = nullptr;
    delete programs;
    programs = nullptr;
    delete[] scratch;
    scratch = nullptr;
    active = false;
    processing.store(false);
    return kResultOk;
}

tresult Vst3Processor::getControllerClassId(char* classId) {
    if (!classId) return kInvalidArgument;
    std::memcpy(classId, entry.pairedCid.bytes, 16);
    return kResultOk;
}

tresult Vst3Processor::setIoMode(int32_t) {
    return kNotImplemented;
}

int32_t Vst3Processor::getBusCount(int32_t type, int32_t dir) {
    return type == kAudio && (dir == kInput || dir == kOutput) ? 1 : 0;
}

tresult Vst3Processor::getBusInfo(int32_t type, int32_t dir, int32_t index, BusInfo* bus) {
    if (!bus || type != kAudio || index != 0 || (dir != kInput && dir != kOutput)) return kInvalidArgument;
    std::memset(bus, 0, sizeof *bus);
    bus->mediaType = kAudio;
    bus->direction = dir;
    bus->channelCount = channels;
    toString128(dir == kInput ? "Input" : "Output", bus->name);
    bus->busType = kMain;
    bus->flags = kDefaultActive;
    return kResultOk;
}

tresult Vst3Processor::getRoutingInfo(RoutingInfo*, RoutingInfo*) {
    return kNotImplemented;
}

tresult Vst3Processor::activateBus(int32_t type, int32_t dir, int32_t index, TBool) {
    // Both buses are always there: an inactive one is processed from silence or into the discard area.
    return type == kAudio && index == 0 && (dir == kInput || dir == kOutput) ? kResultOk : kInvalidArgument;
}

tresult Vst3Processor::setActive(TBool state) {
    if (!effect) return kNotInitialized;
    if (state && !active) {
        takePendingState(); // before the smoothers settle, so that nothing glides into it
        effect->setSampleRateAndBlockSize(static_cast<float>(sampleRate), maxBlock);
        effect->prepareToProcess();
        transportPlaying = false;
        lastTempo = 0.0f;
    }
    active = state != 0;
    if (!active) processing.store(false);
    return kResultOk;
}

tresult Vst3Processor::setProcessing(TBool state) {
    if (!effect) return kNotInitialized;
    processing.store(active && state);
    return kResultOk;
}

// ---------------------------------------------------------------------------------------------
// Buses and setup

tresult Vst3Processor::setBusArrangements(SpeakerArrangement* inputs, int32_t numIns,
                                          SpeakerArrangement* outputs, int32_t numOuts) {
    const SpeakerArrangement ours = channels == 2 ? kArrStereo : kArrMono;
    // The one arrangement offered stays in force whatever was asked.
    if (numIns == 1 && numOuts == 1 && inputs && outputs && inputs[0] == ours && outputs[0] == ours)
        return kResultTrue;
    return kResultFalse;
}

tresult Vst3Processor::getBusArrangement(int32_t dir, int32_t index, SpeakerArrangement* arr) {
    if (!arr || index != 0 || (dir != kInput && dir != kOutput)) return kInvalidArgument;
    *arr = channels == 2 ? kArrStereo : kArrMono;
    return kResultOk;
}

tresult Vst3Processor::canProcessSampleSize(int32_t size) {
    if (size == kSample32) return kResultTrue;
    if (size == kSample64 && effect && (effect->getFeatureFlags() & kFeatureDoublePrecision))
        return kResultTrue;
    return kResultFalse;
}

uint32_t Vst3Processor::getLatencySamples() {
    return effect ? static_cast<uint32_t>(std::max(effect->getLatency(), 0)) : 0;
}

uint32_t Vst3Processor::getTailSamples() {
    return kNoTail;
}

uint32_t Vst3Processor::getProcessContextRequirements() {
    return 0x400 | 0x40; // transport state and tempo, which the effect follows
}

tresult Vst3Processor::setupProcessing(ProcessSetup* setup) {
    if (!setup || !effect) return kInvalidArgument;
    if (active) return kResultFalse;
    const double rate = setup->sampleRate;
    if (!std::isfinite(rate) || rate < kMinSampleRate || rate > kMaxSampleRate ||
        setup->maxSamplesPerBlock < 1)
        return kInvalidArgument;
    if (setup->symbolicSampleSize != kSample32 &&
        canProcessSampleSize(setup->symbolicSampleSize) != kResultTrue)
        return kInvalidArgument;
    sampleRate = rate;
    maxBlock = setup->maxSamplesPerBlock;
    sampleSize = setup->symbolicSampleSize;
    effect->setSampleRateAndBlockSize(static_cast<float>(sampleRate), maxBlock);
    return kResultOk;
}

// ---------------------------------------------------------------------------------------------
// State

bool Vst3Processor::statePending() const {
    return loadSerial != appliedSerial.load(std::memory_order_acquire);
}

tresult Vst3Processor::getState(IBStream* stream) {
    if (!effect || !stream) return kInvalidArgument;
    const bool pending = statePending();
    return Vst3StateReader::write(stream, pending ? *view : *effect, pending ? pendingBypass : bypass.load())
               ? kResultOk
               : kResultFalse;
}

tresult Vst3Processor::setState(IBStream* stream) {
    if (!effect || !stream) return kInvalidArgument;
    Vst3LoadedState loaded;
    if (!reader.read(stream, loaded)) return kResultFalse;
    // The view starts from the state in force: the load the audio side has not taken yet, or the
    // effect's own (its values are atomics, read while the audio side may change them).
    if (!statePending()) {
        uint8_t current[kMaxRecordBytes];
        const int32_t size = effect->writeState(current, kMaxRecordBytes);
        if (size <= 0 || size > kMaxRecordBytes) return kInternalError;
        view->readState(current, size, false);
    }
    uint8_t before[kMaxRecordBytes];
    const int32_t beforeSize = view->writeState(before, kMaxRecordBytes);
    const tresult r = publishLoad(loaded);
    if (r != kResultOk) view->readState(before, beforeSize, false);
    return r;
}

tresult Vst3Processor::publishLoad(const Vst3LoadedState& loaded) {
    if (!Vst3StateReader::apply(loaded, *viewBank)) return kResultFalse;
    StateSlot& slot = pendingStates->back();
    slot.size = view->writeState(slot.record, kMaxRecordBytes);
    if (slot.size <= 0 || slot.size > kMaxRecordBytes) return kInternalError;
    slot.bypass = loaded.bypass;
    slot.hasPrograms = loaded.isBank;
    if (loaded.isBank) {
        for (int32_t i = 0; i < programCount; ++i) {
            int32_t size = 0;
            const uint8_t* data = viewBank->getData(i, size);
            slot.programs.sizes[i] = data && size > 0 && size <= kMaxRecordBytes ? size : 0;
            if (slot.programs.sizes[i]) std::memcpy(slot.programs.bytes[i], data, static_cast<size_t>(size));
        }
    }
    slot.serial = loadSerial + 1;
    pendingStates->publish();
    loadSerial = slot.serial;
    pendingBypass = loaded.bypass;
    publishedSerial.store(loadSerial, std::memory_order_release);
    return kResultOk;
}

tresult Vst3Processor::connect(IConnectionPoint* other) {
    if (!other) return kInvalidArgument;
    if (peer) return kResultFalse;
    other->addRef();
    peer = other;
    return kResultOk;
}

tresult Vst3Processor::disconnect(IConnectionPoint* other) {
    if (!peer || other != peer) return kResultFalse;
    peer->release();
    peer = nullptr;
    return kResultOk;
}

tresult Vst3Processor::notify(IMessage* message) {
    if (!message || !effect) return kInvalidArgument;
    const char* id = message->getMessageID();
    if (!id || std::strcmp(id, kVst3StateMessage) != 0) return kResultFalse;
    // While the host processes, its edits reach us through process, and so does its automation,
    // which the controller may not have seen yet: its state is not taken then.
    if (processing.load()) return kResultOk;
    IAttributeList* attributes = message->getAttributes();
    const void* data = nullptr;
    uint32_t size = 0;
    int64_t bypassed = 0;
    if (!attributes || attributes->getBinary(kVst3StateRecordKey, &data, &size) != kResultOk ||
        attributes->getInt(kVst3StateBypassKey, &bypassed) != kResultOk ||
        !Vst3StateReader::isCompleteRecord(static_cast<const uint8_t*>(data), static_cast<int32_t>(size)))
        return kResultFalse;
    Vst3LoadedState loaded{static_cast<const uint8_t*>(data), static_cast<int32_t>(size), false,
                           bypassed != 0};
    if (!statePending()) {
        uint8_t current[kMaxRecordBytes];
        const int32_t currentSize = effect->writeState(current, kMaxRecordBytes);
        if (currentSize <= 0 || currentSize > kMaxRecordBytes) return kInternalError;
        view->readState(current, currentSize, false);
    }
    return publishLoad(loaded);
}

void Vst3Processor::takePendingState() {
    if (publishedSerial.load(std::memory_order_acquire) == appliedSerial.load(std::memory_order_relaxed))
        return;
    const StateSlot& slot = pendingStates->read();
    effect->readState(slot.record, slot.size, false);
    if (slot.hasPrograms) {
        std::memcpy(programs, &slot.programs, sizeof *programs);
        currentProgram = 0;
    } else if (currentProgram < programCount) {
        std::memcpy(programs->bytes[currentProgram], slot.record, static_cast<size_t>(slot.size));
        programs->sizes[currentProgram] = slot.size;
    }
    if (bypass.exchange(slot.bypass) != slot.bypass || effect->isBypassed() != slot.bypass)
        effect->setBypass(slot.bypass);
    appliedSerial.store(slot.serial, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------------
// Processing

void Vst3Processor::selectProgram(int32_t program) {
    if (program < 0 || program >= programCount || program == currentProgram) return;
    // As the VST 2.4 plug-in: the edits made since stay in the program left.
    const int32_t size = effect->writeState(programs->bytes[currentProgram], kMaxRecordBytes);
    programs->sizes[currentProgram] = size > 0 && size <= kMaxRecordBytes ? size : 0;
    currentProgram = program;
    if (programs->sizes[program] > 0)
        effect->readState(programs->bytes[program], programs->sizes[program], false);
}

void Vst3Processor::applyChange(const Vst3Parameter& p, double value) {
    if (!std::isfinite(value)) return;
    switch (p.kind) {
    case Vst3Parameter::Effect:
        effect->setParameterNormalized(p.effectIndex, Vst3ParameterTable::toEffect(*effect, p, value), false,
                                       true);
        break;
    case Vst3Parameter::Bypass: {
        const bool on = value >= 0.5;
        if (bypass.exchange(on) != on) effect->setBypass(on);
        break;
    }
    case Vst3Parameter::Program: selectProgram(Vst3ParameterTable::stepOf(p, value)); break;
    }
}

void Vst3Processor::applyTransport(const ProcessContext* context) {
    // A host that gives no transport counts as playing.
    const bool playing = !context || (context->state & kPlaying);
    if (playing != transportPlaying) {
        transportPlaying = playing;
        if (playing)
            effect->transportStarted();
        else
            effect->transportStopped();
    }
    if (context && (context->state & kTempoValid)) {
        const auto tempo = static_cast<float>(context->tempo);
        if (std::isfinite(tempo) && tempo != lastTempo) {
            lastTempo = tempo;
            effect->setTempo(tempo);
        }
    }
}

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
            if (!first || c.offset < first->offset ||
                (c.offset == first->offset && c.parameter->rank < first->parameter->rank))
                first = &c;
        }
        if (!first) break;
        const int32_t at = std::clamp(first->offset, position, frames);
        if (at > position && out.channels > 0)
            render<Sample>(inputs, outputs, in.channels, out.channels, position, at - position);
        position = at;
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
    if (data->numSamples > 0) applyTransport(data->processContext);

    Cursor cursors[kMaxQueues];
    int32_t cursorCount = 0;
    if (IParameterChanges* changes = data->inputParameterChanges) {
        const int32_t queues = changes->getParameterCount();
        for (int32_t q = 0; q < queues && cursorCount < kMaxQueues; ++q) {
            IParamValueQueue* queue = changes->getParameterData(q);
            if (!queue) continue;
            const Vst3Parameter* p = parameters.find(queue->getParameterId());
            if (!p) continue;
            Cursor& c = cursors[cursorCount];
            c = {queue, p, queue->getPointCount(), 0, 0, 0.0};
            if (nextPoint(c)) ++cursorCount;
        }
    }
    if (data->symbolicSampleSize == kSample64)
        renderBlock<double>(*data, cursors, cursorCount);
    else
        renderBlock<float>(*data, cursors, cursorCount);
    return kResultOk;
}
