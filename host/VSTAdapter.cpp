// The VST 2.4 adapter: construction (pins, identity, programs), parameters, programs and chunks,
// identity and capabilities.
#include "VSTAdapter.h"

#include "AEffEditor.h"
#include "TextHelpers.h"
#include "TZMVersion.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr VstInt32 kTimeFilterTempo = kVstTempoValid | kVstTransportPlaying;

// Category flags of the effect that map onto a host category, first match wins.
constexpr uint32_t kCategoryRoom = 0x8 | 0x20;
constexpr uint32_t kCategorySpatial = 0x200;
constexpr uint32_t kCategoryGenerator = 0x400;
constexpr uint32_t kCategoryAnalysis = 0x800;
constexpr uint32_t kCategoryRestoration = 0x1000;
constexpr uint32_t kCategoryMastering = 0x2000;

// The vendor, product and version of the one host family with a channel handling of its own.
bool isLimitedHost(const char* vendor, const char* product, VstInt32 version) {
    // The version counts only when both names match exactly, so a host whose strings were emptied
    // in configureChannels is never limited.
    return std::strcmp(vendor, "Adobe Systems") == 0 && std::strcmp(product, "Gold") == 0 && version < 4;
}

} // namespace

int32_t vstAdapterNotify(void* adapter, int32_t action, int32_t index, float value, intptr_t data,
                         int32_t extra) {
    if (!adapter) return 0;
    return static_cast<VSTAdapter*>(adapter)->handleNotification(action, index, value, data, extra);
}

VstInt32 VSTAdapter::arrangementTypeFor(VstInt32 channels) {
    // The channel count is the index: 2 gives stereo and 6 gives 5.1, while -1 or 9 falls outside
    // the table and gives the empty arrangement.
    static constexpr VstInt32 kTypes[9] = {kSpeakerArrEmpty,   kSpeakerArrMono,    kSpeakerArrStereo,
                                           kSpeakerArr30Music, kSpeakerArr40Music, kSpeakerArr50,
                                           kSpeakerArr51,      kSpeakerArr61Cine,  kSpeakerArr71Music};
    return channels >= 0 && channels <= 8 ? kTypes[channels] : kSpeakerArrEmpty;
}

// The base class is initialised before the members, so its program and parameter counts must come
// from effectIn; the member effect has no value yet at that point.
VSTAdapter::VSTAdapter(audioMasterCallback audioMasterIn, ZTEffect* effectIn)
    : AudioEffectX(audioMasterIn, ZTProgramBank::programCountFor(*effectIn), effectIn->getParameterCount()),
      effect(effectIn), bank(*effectIn), router(*effectIn) {
    // Returning here leaves the remaining pointers at their null defaults, which the destructor
    // can release. The effect is already owned by then and is deleted with the adapter.
    if (!bank.build(numPrograms)) return; // isUsable() answers false; the entry point gives up
    announceIdentity();
    configureChannels();
    // Allocated here rather than on first use, so that the audio thread never allocates.
    router.allocateScratch();
    // At least one element is requested because calloc may return null for a size of zero, and a
    // null valuesBefore means that there is no snapshot buffer.
    valuesBefore =
        static_cast<float*>(std::calloc(static_cast<size_t>(numParams > 0 ? numParams : 1), sizeof(float)));
    // Installed before the editor is created, so that notifications sent from createEditor onwards
    // already reach handleNotification.
    effect->setHostCallback(this, &vstAdapterNotify);
    createEditorWrapper();
}

void VSTAdapter::announceIdentity() {
    const uint32_t features = effect->getFeatureFlags();
    setUniqueID(vstFourCC('T', 'Z', 'D', '1'));
    setInitialDelay(effect->getLatency());
    // sampleRate and blockSize hold the values set by the base constructor; these two calls pass
    // them through the adapter's own overrides.
    setSampleRate(sampleRate);
    setBlockSize(blockSize);
    // configureChannels reads this flag to count the input pins, so announceIdentity has to run
    // before it.
    sidechainInput = (features & kFeatureSidechain) != 0;
    programsAreChunks(true);
    canProcessReplacing(true);
    canDoubleReplacing((features & kFeatureDoublePrecision) != 0);
    noTail((features & kFeatureHasTail) == 0);
}

// The widest configuration the effect runs, announced as pins (side-chain inputs behind the main
// ones) and as the initial speaker arrangements.
void VSTAdapter::configureChannels() {
    char vendor[kVstMaxVendorStrLen + 1] = {};
    char product[kVstMaxProductStrLen + 1] = {};
    // When the host gives no answer, the buffer is reset to an empty string, so that text left by
    // a failed call is not compared.
    if (!getHostVendorString(vendor)) vendor[0] = 0;
    if (!getHostProductString(product)) product[0] = 0;
    const bool limited = isLimitedHost(vendor, product, getHostVendorVersion());

    const ZTChannelRouter::Layout layout = ZTChannelRouter::scan(*effect, limited);
    maxInputs = layout.maxInputs;
    maxOutputs = layout.maxOutputs;
    // Side-chain inputs double the pin count: two main inputs become 4 pins, but stay 2 in the
    // limited host.
    const int32_t sidechainFactor = sidechainInput && !limited ? 2 : 1;
    setNumInputs(maxInputs * sidechainFactor);
    setNumOutputs(maxOutputs);
    canMono(effect->isChannelConfigSupported(1, 1));
    // The effect must take this configuration first, because the arrangements below are sized from
    // its current channel counts and not from the maxima announced as pins.
    effect->setChannelConfig(layout.bestInputs, layout.bestOutputs);

    const int32_t inputChannels = std::min(effect->getInputChannelCount() * sidechainFactor, kMaxInputPins);
    const int32_t outputChannels = std::min(effect->getOutputChannelCount(), kMaxOutputPins);
    if (allocateArrangement(&inputArrangement, inputChannels))
        inputArrangement->type = arrangementTypeFor(inputChannels);
    if (allocateArrangement(&outputArrangement, outputChannels))
        outputArrangement->type = arrangementTypeFor(outputChannels);
}

VSTAdapter::~VSTAdapter() {
    // The editor goes first: it holds the effect and draws with the bitmaps that the last effect's
    // destruction releases.
    AEffEditor* wrapper = editor;
    // The base destructor deletes an editor that is still registered, so it is unregistered here
    // to keep the wrapper from being deleted twice.
    setEditor(nullptr);
    delete wrapper;
    delete effect;
    effect = nullptr;
    deallocateArrangement(&inputArrangement);
    deallocateArrangement(&outputArrangement);
    deallocateArrangement(&reportedInputArrangement);
    deallocateArrangement(&reportedOutputArrangement);
    std::free(displayOrder);
    std::free(valuesBefore);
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
    // The effect marks the exceptions, so a parameter without this flag can be automated.
    return (effect->getParameterFlags(index) & kParameterNotAutomatable) == 0;
}

bool VSTAdapter::getParameterProperties(VstInt32 index, VstParameterProperties* p) {
    if (index < 0 || index >= numParams) return false;
    p->stepFloat = 0.0f;
    p->smallStepFloat = 0.0f;
    p->largeStepFloat = 0.0f;
    // The length excludes the terminator, hence one less than the size of the label array.
    effect->getParameterName(index, p->label, kVstMaxLabelLen - 1);
    p->flags = 0;
    const int32_t steps = effect->getParameterStepCount(index);
    // Two steps are announced as a switch unless the effect opts out; the integer range below is
    // given in either case.
    if (steps == 2 && !(effect->getParameterFlags(index) & kParameterNotASwitch))
        p->flags |= kVstParameterIsSwitch;
    // Five steps give the range 0 to 4. A parameter with one step, or with more than eight, gets
    // no integer range.
    if (steps > 1 && steps <= 8) {
        p->minInteger = 0;
        p->maxInteger = steps - 1;
        p->flags |= kVstParameterUsesIntegerMinMax;
    }
    p->stepInteger = 0;
    p->largeStepInteger = 0;
    effect->getParameterName(index, p->shortLabel, kVstMaxShortLabelLen - 2);
    p->displayIndex = 0;
    // -1 means that no list has been stored yet. A stored list is kept for later calls; if the
    // effect reports no entries or the allocation fails, the count stays -1 and the next call asks
    // again.
    if (displayOrderCount < 0) {
        // The call with a null list only asks for the number of entries; the second call fills the
        // allocated list.
        const int32_t count = effect->getParameterList(0, 1, nullptr);
        if (count > 0) {
            auto* list = static_cast<int32_t*>(std::calloc(static_cast<size_t>(count), sizeof(int32_t)));
            if (list) {
                const int32_t filled = effect->getParameterList(0, 1, list);
                std::free(displayOrder);
                displayOrder = list;
                // The second answer may differ from the first, and the clamp keeps the search
                // below from reading beyond the count entries allocated.
                displayOrderCount = std::clamp(filled, 0, count);
            }
        }
    }
    for (int32_t position = 0; position < displayOrderCount; ++position)
        if (displayOrder[position] == index) {
            // With the list 3, 0, 1, parameter 0 gets display index 1. A parameter missing from
            // the list keeps index 0 without the flag, which tells the host that the index means
            // nothing.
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
    // The effect hears of the start before the host does and, in endEdit, of the end after it, so
    // the host's edit lies within the effect's.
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
        // An index outside the parameters is dropped but still answered with 1, and the same holds
        // for the two edit actions below.
        if (inRange) setParameterAutomatedWithFollowers(index, value);
        return 1;
    case static_cast<int32_t>(ZTHostAction::BeginEdit):
        if (inRange) beginEdit(index);
        return 1;
    case static_cast<int32_t>(ZTHostAction::EndEdit):
        if (inRange) endEdit(index);
        return 1;
    case static_cast<int32_t>(ZTHostAction::ResizeWindow): {
        // Here index is no parameter number but a packed size, with the width in the upper 16 bits
        // and the height in the lower: 0x03200258 is 800 by 600. The unsigned cast keeps the shift
        // from carrying a sign.
        const auto width = static_cast<int16_t>(static_cast<uint32_t>(index) >> 16);
        const auto height = static_cast<int16_t>(static_cast<uint32_t>(index) & 0xFFFF);
        // canHostDo can also answer that the host does not know, so only a definite 1 leads to a
        // resize; 0 tells the effect that the window kept its size.
        if (canHostDo("sizeWindow") != 1) return 0;
        sizeWindow(width, height);
        return 1;
    }
    case static_cast<int32_t>(ZTHostAction::Idle):
        idleRefresh();
        masterIdle();
        return 0;
    // Other actions go back to the effect itself. The answer is folded to 1 or 0 because a wider
    // nonzero value could turn into 0 in the byte returned.
    default: return effect->handleHostAction(action, index, value, data, extra) ? 1 : 0;
    }
}

// A change from inside may change other parameters with it (a switch of the setting brings the other
// setting's values): after the parameter itself, the host hears of each other one whose value it
// changed, so that the host's own display of the parameters (a generic form, automation lanes)
// follows the effect.
void VSTAdapter::setParameterAutomatedWithFollowers(VstInt32 index, float value) {
    if (valuesBefore)
        for (VstInt32 i = 0; i < numParams; ++i)
            valuesBefore[i] = effect->getParameterNormalized(i);
    // This sets the parameter through setParameter and reports it to the host, so the snapshot
    // above has to be complete before it runs.
    setParameterAutomated(index, value);
    // Without the snapshot buffer the change itself still goes through, and only the followers
    // stay unreported.
    if (!valuesBefore) return;
    for (VstInt32 i = 0; i < numParams; ++i) {
        const float now = effect->getParameterNormalized(i);
        // The effect already holds these values, so the host is told directly;
        // setParameterAutomated would set each one again and could move others. If changing
        // parameter 0 takes parameter 3 from 0.2 to 0.5, the host hears 3 with 0.5, and index is
        // skipped as already reported.
        if (i != index && now != valuesBefore[i]) callHost(audioMasterAutomate, i, 0, nullptr, now);
    }
}

// ---------------------------------------------------------------------------------------------
// Programs and chunks

VstInt32 VSTAdapter::getProgram() {
    // The bank keeps the current slot, so the number comes from there and not from the base
    // class's own program counter.
    return bank.getCurrent();
}

void VSTAdapter::setProgram(VstInt32 program) {
    bank.select(program);
}

void VSTAdapter::setProgramName(char* name) {
    bank.setCurrentName(name);
}

void VSTAdapter::getProgramName(char* text) {
    // The category is ignored by the callee, so the 0 has no meaning of its own.
    getProgramNameIndexed(0, getProgram(), text);
}

bool VSTAdapter::getProgramNameIndexed(VstInt32 /*category*/, VstInt32 index, char* text) {
    const char* name = bank.getName(index);
    // An index for which the bank has no name leaves text as it was, and false tells the host so.
    if (!name) return false;
    copyText(text, name, kVstMaxProgNameLen, 0, 0);
    return true;
}

VstInt32 VSTAdapter::getChunk(void** data, bool isPreset) {
    const uint8_t* bytes = nullptr;
    // The host receives the bank's pointer without a copy being made here; the const is cast away
    // only because the VST signature asks for a plain void pointer.
    const int32_t size = bank.getChunk(&bytes, isPreset);
    *data = const_cast<uint8_t*>(bytes);
    return size;
}

VstInt32 VSTAdapter::setChunk(void* chunk, VstInt32 byteSize, bool isPreset) {
    return bank.setChunk(static_cast<const uint8_t*>(chunk), byteSize, isPreset);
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
    return TZM_VST2_VERSION;
}

VstPlugCategory VSTAdapter::getPlugCategory() {
    const uint32_t flags = effect->getCategoryFlags();
    // The order decides when several flags are set: 0x2200 carries both the spatial and the
    // mastering flag and is reported as a spacializer. The room category matches on either of its
    // two bits.
    if (flags & kCategoryRoom) return kPlugCategRoomFx;
    if (flags & kCategorySpatial) return kPlugCategSpacializer;
    if (flags & kCategoryGenerator) return kPlugCategGenerator;
    if (flags & kCategoryAnalysis) return kPlugCategAnalysis;
    if (flags & kCategoryRestoration) return kPlugCategRestoration;
    if (flags & kCategoryMastering) return kPlugCategMastering;
    return kPlugCategEffect;
}

VstInt32 VSTAdapter::canDo(char* text) {
    // In VST terms 1 is yes, -1 is no and 0 is "don't know", which is the answer for every string
    // not listed here.
    if (std::strcmp(text, "bypass") == 0) return (effect->getFeatureFlags() & kFeatureNoSoftBypass) ? -1 : 1;
    // The host takes this value as a sign that its extension calls, such as the one handled in
    // vendorSpecific, are understood. It does not fit a positive VstInt32, hence the unsigned
    // literal and the cast.
    if (std::strcmp(text, "hasCockosExtensions") == 0) return static_cast<VstInt32>(0xBEEF0000u);
    return 0;
}

VstIntPtr VSTAdapter::vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    // In this call index carries the opcode, value the parameter number, opt the normalized value
    // and ptr the text buffer to fill.
    if (index != effGetParamDisplay || !ptr) return 0;
    if (value < 0 || value >= numParams) return 0;
    // The text is made for the value in opt without changing the parameter, so the host can label
    // values other than the current one, which getParameterDisplay cannot do.
    if (!effect->normalizedToText(static_cast<int32_t>(value), static_cast<char*>(ptr), kVstMaxParamStrLen,
                                  opt))
        return 0;
    // This answer tells the host that the buffer was filled; the 0 on the other paths means that
    // the call was not handled.
    return 0xBEEF;
}
