#include "VSTAdapter.h"

#include "AEffEditor.h"
#include "TextHelpers.h"
#include "VSTAdapterProgram.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kBankMagic = 0x5A544261;  // "ZTBa"
constexpr uint32_t kProgramTag = 0x50726F67; // "Prog"
constexpr uint32_t kNameTag = 0x4E616D65;    // "Name"
constexpr uint32_t kDataTag = 0x44617461;    // "Data"
constexpr VstInt32 kTimeFilterTempo = kVstTempoValid | kVstTransportPlaying;
constexpr int32_t kMaxChannels = 8;

// Category flags of the effect that map onto a host category, first match wins.
constexpr uint32_t kCategoryRoom = 0x8 | 0x20;
constexpr uint32_t kCategorySpatial = 0x200;
constexpr uint32_t kCategoryGenerator = 0x400;
constexpr uint32_t kCategoryAnalysis = 0x800;
constexpr uint32_t kCategoryRestoration = 0x1000;
constexpr uint32_t kCategoryMastering = 0x2000;

// The vendor, product and version of the one host family with a channel handling of its own.
bool isLimitedHost(const char* vendor, const char* product, VstInt32 version) {
    return std::strcmp(vendor, "Adobe Systems") == 0 && std::strcmp(product, "Gold") == 0 && version < 4;
}

uint32_t peekUInt32BE(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

} // namespace

int32_t vstAdapterNotify(void* adapter, int32_t action, int32_t index, float value, intptr_t data,
                         int32_t extra) {
    if (!adapter) return 0;
    return static_cast<VSTAdapter*>(adapter)->handleNotification(action, index, value, data, extra);
}

VstInt32 VSTAdapter::arrangementTypeFor(VstInt32 channels) {
    static constexpr VstInt32 kTypes[9] = {kSpeakerArrEmpty,   kSpeakerArrMono,    kSpeakerArrStereo,
                                           kSpeakerArr30Music, kSpeakerArr40Music, kSpeakerArr50,
                                           kSpeakerArr51,      kSpeakerArr61Cine,  kSpeakerArr71Music};
    return channels >= 0 && channels <= 8 ? kTypes[channels] : kSpeakerArrEmpty;
}

namespace {

int32_t hostProgramCount(ZTEffect* effect) {
    const int32_t presets = effect->getFactoryPresetCount();
    return presets < 1 ? 1 : 32 * ((presets + 32) / 32);
}

} // namespace

VSTAdapter::VSTAdapter(audioMasterCallback audioMasterIn, ZTEffect* effectIn)
    : AudioEffectX(audioMasterIn, hostProgramCount(effectIn), effectIn->getParameterCount()),
      effect(effectIn) {
    // Initial state, then the program slots and the factory presets over them.
    const int32_t initialSize = writeEffectState();
    if (!buildPrograms(numPrograms)) return; // isUsable() answers false; the entry point gives up
    for (int32_t i = 0; i < numPrograms; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Init %d", static_cast<int>(i + 1));
        programs[i]->setName(i == 0 ? "Default" : name);
        programs[i]->setData(stateBuffer, initialSize);
    }
    const int32_t presets = effect->getFactoryPresetCount();
    for (int32_t j = 0; j < presets && j + 1 < numPrograms; ++j) {
        char name[kPresetNameCapacity + 1] = {};
        int32_t size = effect->getFactoryPreset(j, name, kPresetNameCapacity, stateBuffer, stateBufferSize);
        if (size > stateBufferSize) {
            if (!growStateBuffer(size)) break;
            size = effect->getFactoryPreset(j, name, kPresetNameCapacity, stateBuffer, stateBufferSize);
            if (size > stateBufferSize) break;
        }
        if (size <= 0) break;
        programs[j + 1]->setName(name);
        programs[j + 1]->setData(stateBuffer, size);
    }

    const uint32_t features = effect->getFeatureFlags();
    setUniqueID(vstFourCC('T', 'Z', 'D', '1'));
    setInitialDelay(effect->getLatency());
    setSampleRate(sampleRate);
    setBlockSize(blockSize);
    sidechainInput = (features & kFeatureSidechain) != 0;

    char vendor[kVstMaxVendorStrLen + 1] = {};
    char product[kVstMaxProductStrLen + 1] = {};
    if (!getHostVendorString(vendor)) vendor[0] = 0;
    if (!getHostProductString(product)) product[0] = 0;
    const bool limited = isLimitedHost(vendor, product, getHostVendorVersion());

    bool symmetricOnly = true;
    for (int32_t in = 1; in <= kMaxChannels && symmetricOnly; ++in)
        for (int32_t out = 1; out <= kMaxChannels; ++out)
            if (in != out && effect->isChannelConfigSupported(in, out)) {
                symmetricOnly = false;
                break;
            }
    int32_t limit = kMaxChannels;
    if ((symmetricOnly && !(features & kFeatureManyEqualChannels)) || limited) limit = 2;

    int32_t bestIn = 0;
    int32_t bestOut = 0;
    for (int32_t in = 1; in <= limit; ++in)
        for (int32_t out = 1; out <= limit; ++out) {
            if (!effect->isChannelConfigSupported(in, out)) continue;
            maxInputs = std::max(maxInputs, in);
            maxOutputs = std::max(maxOutputs, out);
            if (in + out > bestIn + bestOut) {
                bestIn = in;
                bestOut = out;
            }
        }
    const int32_t sidechainFactor = sidechainInput && !limited ? 2 : 1;
    setNumInputs(maxInputs * sidechainFactor);
    setNumOutputs(maxOutputs);
    canMono(effect->isChannelConfigSupported(1, 1));
    effect->setChannelConfig(bestIn, bestOut);

    const int32_t inputChannels = std::min(effect->getInputChannelCount() * sidechainFactor, kMaxInputPins);
    const int32_t outputChannels = std::min(effect->getOutputChannelCount(), kMaxOutputPins);
    if (allocateArrangement(&inputArrangement, inputChannels))
        inputArrangement->type = arrangementTypeFor(inputChannels);
    if (allocateArrangement(&outputArrangement, outputChannels))
        outputArrangement->type = arrangementTypeFor(outputChannels);

    // Allocated here rather than on first use, so that the audio thread never allocates.
    accumulateScratch = static_cast<float*>(std::calloc(kMaxOutputPins * kAccumulateFrames, sizeof(float)));

    programsAreChunks(true);
    canProcessReplacing(true);
    canDoubleReplacing((features & kFeatureDoublePrecision) != 0);
    noTail((features & kFeatureHasTail) == 0);

    effect->setHostCallback(this, &vstAdapterNotify);
    createEditorWrapper();
}

VSTAdapter::~VSTAdapter() {
    // The editor goes first: it holds the effect and draws with the bitmaps that the last effect's
    // destruction releases.
    AEffEditor* wrapper = editor;
    setEditor(nullptr);
    delete wrapper;
    delete effect;
    effect = nullptr;
    deallocateArrangement(&inputArrangement);
    deallocateArrangement(&outputArrangement);
    deallocateArrangement(&reportedInputArrangement);
    deallocateArrangement(&reportedOutputArrangement);
    std::free(displayOrder);
    std::free(stateBuffer);
    std::free(accumulateScratch);
    std::free(silenceBuffer);
    deletePrograms();
}

bool VSTAdapter::growStateBuffer(int32_t size) {
    if (size <= stateBufferSize) return true;
    auto* grown = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
    if (!grown) return false;
    std::free(stateBuffer);
    stateBuffer = grown;
    stateBufferSize = size;
    return true;
}

int32_t VSTAdapter::writeEffectState() {
    int32_t size = effect->writeState(stateBuffer, stateBufferSize);
    if (size > stateBufferSize) {
        if (!growStateBuffer(size)) return 0;
        size = effect->writeState(stateBuffer, stateBufferSize);
        if (size > stateBufferSize) return 0;
    }
    return size > 0 ? size : 0;
}

bool VSTAdapter::buildPrograms(int32_t count) {
    // Built completely before it replaces the old array, so a failed allocation changes nothing.
    auto** built = new (std::nothrow) VSTAdapterProgram*[static_cast<size_t>(count)];
    if (!built) return false;
    for (int32_t i = 0; i < count; ++i) {
        built[i] = new (std::nothrow) VSTAdapterProgram();
        if (!built[i]) {
            for (int32_t j = 0; j < i; ++j)
                delete built[j];
            delete[] built;
            return false;
        }
    }
    deletePrograms();
    programs = built;
    programSlotCount = count;
    return true;
}

void VSTAdapter::deletePrograms() {
    for (int32_t i = 0; i < programSlotCount; ++i)
        delete programs[i];
    delete[] programs;
    programs = nullptr;
    programSlotCount = 0;
}

// ---------------------------------------------------------------------------------------------
// Parameters

void VSTAdapter::setParameter(VstInt32 index, float value) {
    effect->setParameterNormalized(index, value, true, true);
}

float VSTAdapter::getParameter(VstInt32 index) {
    return effect->getParameterNormalized(index);
}

void VSTAdapter::getParameterName(VstInt32 index, char* text) {
    effect->getParameterName(index, text, kVstMaxParamStrLen);
}

void VSTAdapter::getParameterDisplay(VstInt32 index, char* text) {
    effect->getParameterValueText(index, text, kVstMaxParamStrLen);
}

void VSTAdapter::getParameterLabel(VstInt32 index, char* text) {
    effect->getParameterUnit(index, text, kVstMaxParamStrLen);
}

bool VSTAdapter::canParameterBeAutomated(VstInt32 index) {
    return (effect->getParameterFlags(index) & kParameterNotAutomatable) == 0;
}

bool VSTAdapter::getParameterProperties(VstInt32 index, VstParameterProperties* p) {
    if (index < 0 || index >= numParams) return false;
    p->stepFloat = 0.0f;
    p->smallStepFloat = 0.0f;
    p->largeStepFloat = 0.0f;
    effect->getParameterName(index, p->label, kVstMaxLabelLen - 1);
    p->flags = 0;
    const int32_t steps = effect->getParameterStepCount(index);
    if (steps == 2 && !(effect->getParameterFlags(index) & kParameterNotASwitch))
        p->flags |= kVstParameterIsSwitch;
    if (steps > 1 && steps <= 8) {
        p->minInteger = 0;
        p->maxInteger = steps - 1;
        p->flags |= kVstParameterUsesIntegerMinMax;
    }
    p->stepInteger = 0;
    p->largeStepInteger = 0;
    effect->getParameterName(index, p->shortLabel, kVstMaxShortLabelLen - 2);
    p->displayIndex = 0;
    if (displayOrderCount < 0) {
        const int32_t count = effect->getParameterList(0, 1, nullptr);
        if (count > 0) {
            auto* list = static_cast<int32_t*>(std::calloc(static_cast<size_t>(count), sizeof(int32_t)));
            if (list) {
                const int32_t filled = effect->getParameterList(0, 1, list);
                std::free(displayOrder);
                displayOrder = list;
                displayOrderCount = std::clamp(filled, 0, count);
            }
        }
    }
    for (int32_t position = 0; position < displayOrderCount; ++position)
        if (displayOrder[position] == index) {
            p->flags |= kVstParameterSupportsDisplayIndex;
            p->displayIndex = static_cast<VstInt16>(position);
            break;
        }
    p->category = 0;
    p->numParametersInCategory = 0;
    std::memset(p->categoryLabel, 0, sizeof p->categoryLabel);
    return true;
}

bool VSTAdapter::beginEdit(VstInt32 index) {
    effect->beginEdit(index);
    return AudioEffectX::beginEdit(index);
}

bool VSTAdapter::endEdit(VstInt32 index) {
    const bool answer = AudioEffectX::endEdit(index);
    effect->endEdit(index);
    return answer;
}

uint8_t VSTAdapter::handleNotification(int32_t action, int32_t index, float value, intptr_t data,
                                       int32_t extra) {
    const bool inRange = index >= 0 && index < numParams;
    switch (action) {
    case static_cast<int32_t>(ZTHostAction::SetParameter):
        if (inRange) setParameterAutomated(index, value);
        return 1;
    case static_cast<int32_t>(ZTHostAction::BeginEdit):
        if (inRange) beginEdit(index);
        return 1;
    case static_cast<int32_t>(ZTHostAction::EndEdit):
        if (inRange) endEdit(index);
        return 1;
    case static_cast<int32_t>(ZTHostAction::ResizeWindow): {
        const auto width = static_cast<int16_t>(static_cast<uint32_t>(index) >> 16);
        const auto height = static_cast<int16_t>(static_cast<uint32_t>(index) & 0xFFFF);
        if (canHostDo("sizeWindow") != 1) return 0;
        sizeWindow(width, height);
        return 1;
    }
    case static_cast<int32_t>(ZTHostAction::Idle):
        idleRefresh();
        masterIdle();
        return 0;
    default: return effect->handleHostAction(action, index, value, data, extra) ? 1 : 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Programs and chunks

VstInt32 VSTAdapter::getProgram() {
    return curProgram;
}

void VSTAdapter::setProgram(VstInt32 program) {
    if (program < 0 || program >= numPrograms) return;
    const int32_t size = writeEffectState();
    if (size > 0) programs[curProgram]->setData(stateBuffer, size);
    curProgram = program;
    VSTAdapterProgram* slot = programs[curProgram];
    effect->readState(slot->getData(), slot->getDataSize(), true);
}

void VSTAdapter::setProgramName(char* name) {
    programs[curProgram]->setName(name);
}

void VSTAdapter::getProgramName(char* text) {
    getProgramNameIndexed(0, getProgram(), text);
}

bool VSTAdapter::getProgramNameIndexed(VstInt32 /*category*/, VstInt32 index, char* text) {
    if (index < 0 || index >= numPrograms) return false;
    copyText(text, programs[index]->getName(), kVstMaxProgNameLen, 0, 0);
    return true;
}

VstInt32 VSTAdapter::getChunk(void** data, bool isPreset) {
    *data = nullptr;
    const int32_t size = writeEffectState();
    if (size <= 0) return 0;
    VSTAdapterProgram* current = programs[curProgram];
    current->setData(stateBuffer, size);
    if (isPreset || numPrograms == 1) {
        const int32_t dataSize = current->getDataSize();
        if (!growStateBuffer(dataSize)) return 0;
        if (dataSize > 0) std::memmove(stateBuffer, current->getData(), static_cast<size_t>(dataSize));
        *data = stateBuffer;
        return dataSize;
    }
    int64_t length = 16;
    for (int32_t i = 0; i < numPrograms; ++i)
        length += 24 + static_cast<int64_t>(std::strlen(programs[i]->getName())) + programs[i]->getDataSize();
    if (length > 0x7FFFFFFF || !growStateBuffer(static_cast<int32_t>(length))) return 0;
    uint8_t* out = stateBuffer;
    out = writeUInt32BE(out, kBankMagic);
    out = writeUInt32BE(out, static_cast<uint32_t>(length - 8));
    out = writeUInt32BE(out, static_cast<uint32_t>(numPrograms));
    out = writeUInt32BE(out, static_cast<uint32_t>(curProgram));
    for (int32_t i = 0; i < numPrograms; ++i) {
        const char* name = programs[i]->getName();
        const auto nameLength = static_cast<uint32_t>(std::strlen(name));
        const auto dataLength = static_cast<uint32_t>(programs[i]->getDataSize());
        out = writeUInt32BE(out, kProgramTag);
        out = writeUInt32BE(out, nameLength + dataLength + 16);
        out = writeUInt32BE(out, kNameTag);
        out = writeUInt32BE(out, nameLength);
        std::memcpy(out, name, nameLength);
        out += nameLength;
        out = writeUInt32BE(out, kDataTag);
        out = writeUInt32BE(out, dataLength);
        if (dataLength > 0) std::memcpy(out, programs[i]->getData(), dataLength);
        out += dataLength;
    }
    *data = stateBuffer;
    return static_cast<VstInt32>(length);
}

// Walks the program records of a bank. Without apply it only checks that every record and
// sub-record lies inside the data (the answer: 1 fine, 0 refused); with apply it also fills slots.
int32_t VSTAdapter::scanBank(const uint8_t* data, int32_t byteSize, bool apply) {
    const uint32_t count = peekUInt32BE(data + 8);
    int64_t position = 16;
    const int64_t end = byteSize;
    for (uint32_t k = 0; k < count; ++k) {
        if (position + 8 > end) return 0;
        if (peekUInt32BE(data + position) != kProgramTag) return 0;
        const int64_t recordLength = peekUInt32BE(data + position + 4);
        const int64_t recordStart = position + 8;
        if (recordStart + recordLength > end) return 0;
        int64_t c = 0;
        while (c + 8 < recordLength) {
            const uint8_t* sub = data + recordStart + c;
            const uint32_t tag = peekUInt32BE(sub);
            const int64_t subLength = peekUInt32BE(sub + 4);
            if (c + 8 + subLength > recordLength) return 0;
            if (apply) {
                if (tag == kNameTag) {
                    char name[kPresetNameCapacity + 1] = {};
                    std::memcpy(name, sub + 8,
                                static_cast<size_t>(std::min<int64_t>(subLength, kPresetNameCapacity)));
                    programs[k]->setName(name);
                } else if (tag == kDataTag) {
                    programs[k]->setData(sub + 8, static_cast<int32_t>(subLength));
                }
            }
            c += 8 + subLength;
        }
        position = recordStart + recordLength;
    }
    return 1;
}

VstInt32 VSTAdapter::setChunk(void* chunk, VstInt32 byteSize, bool isPreset) {
    const auto* bytes = static_cast<const uint8_t*>(chunk);
    if (!bytes || byteSize < 0) return 0;
    VSTAdapterProgram* current = programs[curProgram];
    if (isPreset) {
        if (!current->setData(bytes, byteSize)) return 0;
        return effect->readState(current->getData(), current->getDataSize(), true) > 0 ? 1 : 0;
    }
    // Fewer than four bytes are no state record in any version: refused before slot 0 is touched.
    if (byteSize < 4) return 0;
    const uint32_t magic = byteSize >= 8 ? peekUInt32BE(bytes) : 0;
    if (magic != kBankMagic) {
        // A single state record handed over as a bank: it becomes slot 0 ("Default").
        if (curProgram != 0) {
            programs[0]->setName("Default");
            programs[0]->setData(bytes, byteSize);
            return 1;
        }
        if (effect->readState(bytes, byteSize, true) <= 0) return 0;
        programs[0]->setName("Default");
        programs[0]->setData(bytes, byteSize);
        return 1;
    }
    const int64_t bodyLength = peekUInt32BE(bytes + 4);
    if (byteSize < bodyLength + 8 || bodyLength < 8) return 0;
    const int64_t count = peekUInt32BE(bytes + 8);
    if (bodyLength < 8 * count) return 0;
    if (!scanBank(bytes, byteSize, false)) return 0;
    if (count > programSlotCount) {
        if (!buildPrograms(static_cast<int32_t>(count))) return 0;
    }
    scanBank(bytes, byteSize, true);
    current = programs[curProgram];
    effect->readState(current->getData(), current->getDataSize(), true);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Stream

void VSTAdapter::setSampleRate(float rate) {
    effect->setSampleRateAndBlockSize(rate, effect->getMaxBlockSize());
}

void VSTAdapter::setBlockSize(VstInt32 frames) {
    effect->setSampleRateAndBlockSize(effect->getSampleRate(), frames);
    const int32_t wanted = effect->getMaxBlockSize();
    if (wanted > silenceFrames) {
        auto* grown = static_cast<double*>(std::calloc(2 * static_cast<size_t>(wanted), sizeof(double)));
        if (!grown) return;
        std::free(silenceBuffer);
        silenceBuffer = grown;
        silenceFrames = wanted;
    }
}

float VSTAdapter::getSampleRate() {
    return effect->getSampleRate();
}

VstInt32 VSTAdapter::getBlockSize() {
    return effect->getMaxBlockSize();
}

void VSTAdapter::suspend() {
    if (transportPlaying.exchange(false)) effect->transportStopped();
    effect->prepareToProcess();
}

void VSTAdapter::resume() {
    std::fill(std::begin(inputConnected), std::end(inputConnected), false);
    std::fill(std::begin(outputConnected), std::end(outputConnected), false);
    const int32_t inputs = inputArrangement ? std::min(inputArrangement->numChannels, kMaxInputPins) : 0;
    const int32_t outputs = outputArrangement ? std::min(outputArrangement->numChannels, kMaxOutputPins) : 0;
    for (int32_t i = 0; i < inputs; ++i)
        inputConnected[i] = isInputConnected(i);
    for (int32_t k = 0; k < outputs; ++k)
        outputConnected[k] = isOutputConnected(k);
    effect->prepareToProcess();
    AudioEffectX::resume();
}

void VSTAdapter::applyTransport(bool playing) {
    if (playing) {
        if (!transportPlaying.exchange(true)) effect->transportStarted();
    } else {
        if (transportPlaying.exchange(false)) effect->transportStopped();
    }
}

void VSTAdapter::updateTransport(VstInt32 filter, bool passTempo) {
    bool playing = true;
    if (const VstTimeInfo* time = getTimeInfo(filter)) {
        playing = (time->flags & kVstTransportPlaying) != 0;
        if (passTempo && (time->flags & kVstTempoValid)) {
            const double tempo = time->tempo;
            if (lastTempo.exchange(tempo) != tempo) effect->setTempo(static_cast<float>(tempo));
        }
    }
    applyTransport(playing);
}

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

template <typename Sample>
bool VSTAdapter::runBlock(Sample* const* inputs, Sample* const* outputs, VstInt32 frames) {
    auto* silence = reinterpret_cast<Sample*>(silenceBuffer);
    auto* discard = silenceBuffer ? reinterpret_cast<Sample*>(silenceBuffer + silenceFrames) : nullptr;
    const int32_t nIn = std::clamp(effect->getInputChannelCount(), 0, kMaxChannels);
    const int32_t nOut = std::clamp(effect->getOutputChannelCount(), 0, kMaxChannels);
    const int32_t arrangedIn = inputArrangement ? inputArrangement->numChannels : 0;
    const int32_t arrangedOut =
        outputArrangement ? std::min(outputArrangement->numChannels, kMaxOutputPins) : 0;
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
    const bool processed = complete && effect->canProcess(frames);
    if (processed) {
        if constexpr (sizeof(Sample) == sizeof(float))
            effect->processFloat(inputList, outputList, frames);
        else
            effect->processDouble(inputList, outputList, frames);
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
    effect->blockProcessed();
    return processed;
}

bool VSTAdapter::runFloat(float* const* inputs, float* const* outputs, VstInt32 frames) {
    updateTransport(kTimeFilterTempo, true);
    return runBlock<float>(inputs, outputs, frames);
}

void VSTAdapter::processReplacing(float** inputs, float** outputs, VstInt32 frames) {
    runFloat(inputs, outputs, frames);
}

void VSTAdapter::processDoubleReplacing(double** inputs, double** outputs, VstInt32 frames) {
    updateTransport(0, false);
    runBlock<double>(inputs, outputs, frames);
}

void VSTAdapter::process(float** inputs, float** outputs, VstInt32 frames) {
    if (!accumulateScratch || !outputs || frames <= 0) return;
    const int32_t arrangedIn = inputArrangement ? std::min(inputArrangement->numChannels, kMaxInputPins) : 0;
    const int32_t arrangedOut =
        outputArrangement ? std::min(outputArrangement->numChannels, kMaxOutputPins) : 0;
    float* scratch[kMaxOutputPins];
    for (int32_t c = 0; c < kMaxOutputPins; ++c)
        scratch[c] = accumulateScratch + c * kAccumulateFrames;
    float* pieceInputs[kMaxInputPins] = {};
    for (int32_t offset = 0; offset < frames;) {
        const int32_t piece = std::min(frames - offset, kAccumulateFrames);
        for (int32_t c = 0; c < arrangedIn; ++c)
            pieceInputs[c] = inputs && inputs[c] ? inputs[c] + offset : nullptr;
        if (runFloat(pieceInputs, scratch, piece)) {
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
    if (sidechainInput && a > maxInputs && a % 2 == 0) a /= 2;
    if (a > maxInputs || b > maxOutputs) return false;
    // The host's input record may carry side-chain channels beyond the ones the effect runs.
    if (pluginInput->numChannels > kMaxInputPins) return false;
    const bool direct = effect->setChannelConfig(a, b);
    if (!direct && !(a > 0 && b > a && b % a == 0 && effect->setChannelConfig(a, a))) return false;
    matchArrangement(&inputArrangement, pluginInput);
    matchArrangement(&outputArrangement, pluginOutput);
    return true;
}

bool VSTAdapter::getSpeakerArrangement(VstSpeakerArrangement** pluginInput,
                                       VstSpeakerArrangement** pluginOutput) {
    if (!inputArrangement || !outputArrangement) return false;
    if (inputArrangement->type == kSpeakerArrEmpty || outputArrangement->type == kSpeakerArrEmpty)
        return false;
    if (!matchArrangement(&reportedInputArrangement, inputArrangement) ||
        !matchArrangement(&reportedOutputArrangement, outputArrangement))
        return false;
    *pluginInput = reportedInputArrangement;
    *pluginOutput = reportedOutputArrangement;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Identity and capabilities

bool VSTAdapter::getEffectName(char* name) {
    copyText(name, "TZM De-Esser", kVstMaxEffectNameLen, 0, 0);
    return true;
}

bool VSTAdapter::getVendorString(char* text) {
    copyText(text, "TZM", kVstMaxVendorStrLen, 0, 0);
    return true;
}

bool VSTAdapter::getProductString(char* text) {
    copyText(text, "TZM De-Esser", kVstMaxProductStrLen, 0, 0);
    return true;
}

VstInt32 VSTAdapter::getVendorVersion() {
    return 1100;
}

VstPlugCategory VSTAdapter::getPlugCategory() {
    const uint32_t flags = effect->getCategoryFlags();
    if (flags & kCategoryRoom) return kPlugCategRoomFx;
    if (flags & kCategorySpatial) return kPlugCategSpacializer;
    if (flags & kCategoryGenerator) return kPlugCategGenerator;
    if (flags & kCategoryAnalysis) return kPlugCategAnalysis;
    if (flags & kCategoryRestoration) return kPlugCategRestoration;
    if (flags & kCategoryMastering) return kPlugCategMastering;
    return kPlugCategEffect;
}

VstInt32 VSTAdapter::canDo(char* text) {
    if (std::strcmp(text, "bypass") == 0) return (effect->getFeatureFlags() & kFeatureNoSoftBypass) ? -1 : 1;
    if (std::strcmp(text, "hasCockosExtensions") == 0) return static_cast<VstInt32>(0xBEEF0000u);
    return 0;
}

VstIntPtr VSTAdapter::vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    if (index != effGetParamDisplay || !ptr) return 0;
    if (value < 0 || value >= numParams) return 0;
    if (!effect->normalizedToText(static_cast<int32_t>(value), static_cast<char*>(ptr), kVstMaxParamStrLen,
                                  opt))
        return 0;
    return 0xBEEF;
}
