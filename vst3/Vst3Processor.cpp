// The processor's life cycle, buses, processing setup, state and messages with the controller (the
// audio side: Vst3ProcessorAudio.cpp).
#include "Vst3Processor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

using namespace vst3;

namespace {

// setupProcessing refuses rates outside these limits; the limits themselves are accepted.
constexpr double kMinSampleRate = 1000.0;
constexpr double kMaxSampleRate = 2000000.0;

} // namespace

// Limiting the channels to 1 or 2 here keeps later sizes within the scratch area and makes "2 or
// else mono" a complete choice.
Vst3Processor::Vst3Processor(const Vst3ModuleInfo& moduleIn, const Vst3ClassEntry& entryIn)
    : module(moduleIn), entry(entryIn), channels(std::clamp(entryIn.channels, 1, kMaxChannels)) {}

Vst3Processor::~Vst3Processor() {
    // Covers a release without a terminate; after one, the pointers are null and a second pass
    // changes nothing.
    terminate();
}

// Each interface has its own base subobject, so the cast decides which pointer the host gets.
// FUnknown goes through IComponent each time, which keeps the object's identity the same for every
// caller.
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
    // Kept in a local, since the object is gone after the delete.
    const uint32_t left = references.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
}

// ---------------------------------------------------------------------------------------------
// Life cycle

tresult Vst3Processor::initialize(FUnknown*) {
    // A second initialize without a terminate is refused, or the objects of the first would leak.
    if (effect) return kResultFalse;
    // Two instances of the same effect: this one for the audio side, the next to decode and hold
    // states on the main thread without disturbing it.
    effect = module.makeEffect ? module.makeEffect() : nullptr;
    view = module.makeEffect ? module.makeEffect() : nullptr;
    pendingStates = new (std::nothrow) TripleBuffer<StateSlot>();
    programs = new (std::nothrow) ProgramTable();
    // Holds 2 * 2 * 4096 = 16384 samples, a silent and a discard area for two channels each. The
    // empty parentheses set them to zero, which the silent part needs.
    scratch = new (std::nothrow) double[static_cast<size_t>(2 * kMaxChannels * kScratchFrames)]();
    // All allocations are checked together; terminate copes with those that are still null.
    if (!effect || !view || !pendingStates || !programs || !scratch ||
        !effect->setChannelConfig(channels, channels) || !view->setChannelConfig(channels, channels)) {
        terminate();
        return kInternalError;
    }
    // The bank works on the view, so loading programs through it leaves the audio side's effect
    // alone.
    viewBank = new (std::nothrow) ZTProgramBank(*view);
    if (!viewBank || !viewBank->build(ZTProgramBank::programCountFor(*view))) {
        terminate();
        return kInternalError;
    }
    // The program parameter lists "Default" and the factory presets.
    programCount =
        std::clamp(view->getFactoryPresetCount() + 1, 1, std::min(kMaxPrograms, viewBank->getCount()));
    // A size of 0 marks a program without a usable record. The count is limited to 16 and to what
    // the bank holds: 5 presets give 6 programs, 20 give at most 16.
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
    // Passing the peer itself makes disconnect accept it; without a peer it returns at once.
    disconnect(peer);
    // Deleted before the view it was built on.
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
    // Zeroed first, so that fields not set below have a defined value.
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

// Activation catches up with a load that came while inactive, then prepares the effect afresh and
// forgets the last transport and tempo. Activating twice does not prepare twice.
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
    // Deactivation ends processing too, so that notify takes the controller's states again even if
    // the host left out setProcessing(false).
    if (!active) processing.store(false);
    return kResultOk;
}

tresult Vst3Processor::setProcessing(TBool state) {
    if (!effect) return kNotInitialized;
    // Processing cannot be switched on while inactive.
    processing.store(active && state);
    return kResultOk;
}

// ---------------------------------------------------------------------------------------------
// Buses and setup

tresult Vst3Processor::setBusArrangements(SpeakerArrangement* inputs, int32_t numIns,
                                          SpeakerArrangement* outputs, int32_t numOuts) {
    // The comparison needs exactly one bus each way in this arrangement. On false, a host can ask
    // getBusArrangement for the one in force.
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
    // 64-bit samples depend on the effect's feature flags, so before initialize just 32-bit is
    // offered.
    if (size == kSample64 && effect && (effect->getFeatureFlags() & kFeatureDoublePrecision))
        return kResultTrue;
    return kResultFalse;
}

uint32_t Vst3Processor::getLatencySamples() {
    // A negative latency would turn into a huge unsigned number, so it is raised to 0 first.
    return effect ? static_cast<uint32_t>(std::max(effect->getLatency(), 0)) : 0;
}

uint32_t Vst3Processor::getTailSamples() {
    return kNoTail;
}

uint32_t Vst3Processor::getProcessContextRequirements() {
    return 0x400 | 0x40; // transport state and tempo, which the effect follows
}

// Everything is checked before anything is stored, so a refused setup leaves the previous one in
// force. setActive hands the stored values to the effect once more.
tresult Vst3Processor::setupProcessing(ProcessSetup* setup) {
    if (!setup || !effect) return kInvalidArgument;
    // The effect must not change its rate or block size while it may be processing.
    if (active) return kResultFalse;
    const double rate = setup->sampleRate;
    // The finite test is needed for NaN, which would slip through both comparisons.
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
    // Each load gets the next serial and the audio side stores it back once taken. Unequal means
    // the view holds the newer state. Testing for inequality also holds when the counter wraps.
    return loadSerial != appliedSerial.load(std::memory_order_acquire);
}

tresult Vst3Processor::getState(IBStream* stream) {
    if (!effect || !stream) return kInvalidArgument;
    // Read once, so that the record and the bypass come from the same side even if the audio side
    // takes the load in the meantime.
    const bool pending = statePending();
    return Vst3StateReader::write(stream, pending ? *view : *effect, pending ? pendingBypass : bypass.load())
               ? kResultOk
               : kResultFalse;
}

tresult Vst3Processor::setState(IBStream* stream) {
    if (!effect || !stream) return kInvalidArgument;
    Vst3LoadedState loaded;
    // A stream that cannot be read is refused before the view is touched.
    if (!reader.read(stream, loaded)) return kResultFalse;
    // The view starts from the state in force: the load the audio side has not taken yet, or the
    // effect's own (its values are atomics, read while the audio side may change them).
    if (!statePending()) {
        uint8_t current[kMaxRecordBytes];
        const int32_t size = effect->writeState(current, kMaxRecordBytes);
        if (size <= 0 || size > kMaxRecordBytes) return kInternalError;
        view->readState(current, size, false);
    }
    // Applying can fail after the view has changed, so its record is saved and put back; otherwise
    // a refused load would show up in a later getState.
    uint8_t before[kMaxRecordBytes];
    const int32_t beforeSize = view->writeState(before, kMaxRecordBytes);
    const tresult r = publishLoad(loaded);
    if (r != kResultOk) view->readState(before, beforeSize, false);
    return r;
}

// Applies the load to the view, copies the result into the back slot and publishes it whole. The
// serials move on after that, so a failure on the way leaves nothing for the audio side to take.
tresult Vst3Processor::publishLoad(const Vst3LoadedState& loaded) {
    if (!Vst3StateReader::apply(loaded, *viewBank)) return kResultFalse;
    StateSlot& slot = pendingStates->back();
    slot.size = view->writeState(slot.record, kMaxRecordBytes);
    if (slot.size <= 0 || slot.size > kMaxRecordBytes) return kInternalError;
    slot.bypass = loaded.bypass;
    slot.hasPrograms = loaded.isBank;
    // A bank replaces each program, so all records travel with the slot; a single state leaves the
    // table there unused.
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
    // Stored with release after the publish: an audio side that sees this serial also sees the
    // finished slot.
    publishedSerial.store(loadSerial, std::memory_order_release);
    return kResultOk;
}

tresult Vst3Processor::connect(IConnectionPoint* other) {
    if (!other) return kInvalidArgument;
    // One peer at a time; its reference is held until disconnect or terminate.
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
    // The record must be complete before it is used, and a message without the bypass value is
    // refused as well.
    if (!attributes || attributes->getBinary(kVst3StateRecordKey, &data, &size) != kResultOk ||
        attributes->getInt(kVst3StateBypassKey, &bypassed) != kResultOk ||
        !Vst3StateReader::isCompleteRecord(static_cast<const uint8_t*>(data), static_cast<int32_t>(size)))
        return kResultFalse;
    // Marked as a single state, not a bank, so the audio side replaces just its current program.
    Vst3LoadedState loaded{static_cast<const uint8_t*>(data), static_cast<int32_t>(size), false,
                           bypassed != 0};
    // As in setState, the view first catches up with the effect, unless it already holds a newer
    // load.
    if (!statePending()) {
        uint8_t current[kMaxRecordBytes];
        const int32_t currentSize = effect->writeState(current, kMaxRecordBytes);
        if (currentSize <= 0 || currentSize > kMaxRecordBytes) return kInternalError;
        view->readState(current, currentSize, false);
    }
    return publishLoad(loaded);
}

// Runs on the audio side: it copies from a slot that is already decoded, with no allocation.
// Several loads published in between collapse into the newest.
void Vst3Processor::takePendingState() {
    if (publishedSerial.load(std::memory_order_acquire) == appliedSerial.load(std::memory_order_relaxed))
        return;
    const StateSlot& slot = pendingStates->read();
    effect->readState(slot.record, slot.size, false);
    // A bank replaces the whole table and makes program 0 current. A single state is written into
    // the current program's record, so that selecting it later brings back the loaded values.
    if (slot.hasPrograms) {
        std::memcpy(programs, &slot.programs, sizeof *programs);
        currentProgram = 0;
    } else if (currentProgram < programCount) {
        std::memcpy(programs->bytes[currentProgram], slot.record, static_cast<size_t>(slot.size));
        programs->sizes[currentProgram] = slot.size;
    }
    // The effect is also told when the flag was already right but the effect disagrees, since
    // reading the record may have changed its own bypass.
    if (bypass.exchange(slot.bypass) != slot.bypass || effect->isBypassed() != slot.bypass)
        effect->setBypass(slot.bypass);
    // Stored last, with release: a main thread that finds the serials equal may read the effect
    // and gets the state just loaded.
    appliedSerial.store(slot.serial, std::memory_order_release);
}
