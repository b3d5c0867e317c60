#include "AudioEffectX.h"

#include "AEffEditor.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Hosts pass the modifier set of a key as a float number; anything that is not a small whole
// number is taken as no modifier.
uint8_t modifierOf(float opt) {
    if (!std::isfinite(opt) || opt < 0.0f || opt > 255.0f || opt != std::floor(opt)) return 0;
    return static_cast<uint8_t>(opt);
}

VstKeyCode keyCodeOf(VstInt32 index, VstIntPtr value, float opt) {
    VstKeyCode key{};
    key.character = index;
    key.virt = static_cast<uint8_t>(value);
    key.modifier = modifierOf(opt);
    return key;
}

} // namespace

AudioEffectX::AudioEffectX(audioMasterCallback audioMasterIn, VstInt32 programCount, VstInt32 paramCount)
    : AudioEffect(audioMasterIn, programCount, paramCount) {}

AudioEffectX::~AudioEffectX() = default;

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    auto* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effProcessEvents: return ptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;
    case effCanBeAutomated: return canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter: return text && string2parameter(index, text) ? 1 : 0;
    case effGetProgramNameIndexed:
        return text && getProgramNameIndexed(static_cast<VstInt32>(value), index, text) ? 1 : 0;
    case effGetInputProperties:
        return ptr && getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetOutputProperties:
        return ptr && getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetPlugCategory: return getPlugCategory();
    case effSetSpeakerArrangement:
        return setSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement*>(value),
                                     static_cast<VstSpeakerArrangement*>(ptr))
                   ? 1
                   : 0;
    case effSetBypass: return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName: return text && getEffectName(text) ? 1 : 0;
    case effGetVendorString: return text && getVendorString(text) ? 1 : 0;
    case effGetProductString: return text && getProductString(text) ? 1 : 0;
    case effGetVendorVersion: return getVendorVersion();
    case effVendorSpecific: return vendorSpecific(index, value, ptr, opt);
    case effCanDo: return text ? canDo(text) : 0;
    case effGetTailSize: return getTailSize();
    case effGetParameterProperties:
        return ptr && getParameterProperties(index, static_cast<VstParameterProperties*>(ptr)) ? 1 : 0;
    case effGetVstVersion: return getVstVersion();
    case effEditKeyDown: {
        if (!editor) return 0;
        VstKeyCode key = keyCodeOf(index, value, opt);
        return editor->onKeyDown(key) ? 1 : 0;
    }
    case effEditKeyUp: {
        if (!editor) return 0;
        VstKeyCode key = keyCodeOf(index, value, opt);
        return editor->onKeyUp(key) ? 1 : 0;
    }
    case effSetEditKnobMode: return editor && editor->setKnobMode(static_cast<VstInt32>(value)) ? 1 : 0;
    case effGetMidiProgramName: return ptr ? getMidiProgramName(index, ptr) : 0;
    case effGetCurrentMidiProgram: return ptr ? getCurrentMidiProgram(index, ptr) : -1;
    case effGetMidiProgramCategory: return ptr ? getMidiProgramCategory(index, ptr) : 0;
    case effHasMidiProgramsChanged: return hasMidiProgramsChanged(index) ? 1 : 0;
    case effGetMidiKeyName: return ptr && getMidiKeyName(index, ptr) ? 1 : 0;
    case effBeginSetProgram: return beginSetProgram() ? 1 : 0;
    case effEndSetProgram: return endSetProgram() ? 1 : 0;
    case effGetSpeakerArrangement: {
        auto** input = reinterpret_cast<VstSpeakerArrangement**>(value);
        auto** output = static_cast<VstSpeakerArrangement**>(ptr);
        if (!input || !output) return 0;
        return getSpeakerArrangement(input, output) ? 1 : 0;
    }
    case effShellGetNextPlugin: return text ? getNextShellPlugin(text) : 0;
    case effStartProcess: return startProcess();
    case effStopProcess: return stopProcess();
    case effSetTotalSampleToProcess: return setTotalSampleToProcess(static_cast<VstInt32>(value));
    case effSetPanLaw: return setPanLaw(static_cast<VstInt32>(value), opt) ? 1 : 0;
    case effBeginLoadBank: return ptr ? beginLoadBank(ptr) : 0;
    case effBeginLoadProgram: return ptr ? beginLoadProgram(ptr) : 0;
    case effSetProcessPrecision: return setProcessPrecision(static_cast<VstInt32>(value)) ? 1 : 0;
    case effGetNumMidiInputChannels: return getNumMidiInputChannels();
    case effGetNumMidiOutputChannels: return getNumMidiOutputChannels();
    default: return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

VstPlugCategory AudioEffectX::getPlugCategory() {
    return (cEffect.flags & effFlagsIsSynth) ? kPlugCategSynth : kPlugCategUnknown;
}

VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter) {
    return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}

VstInt32 AudioEffectX::canHostDo(const char* text) {
    return static_cast<VstInt32>(callHost(audioMasterCanDo, 0, 0, const_cast<char*>(text)));
}

bool AudioEffectX::getHostVendorString(char* text) {
    text[0] = 0;
    bool answered = callHost(audioMasterGetVendorString, 0, 0, text) != 0;
    text[kVstMaxVendorStrLen] = 0;
    return answered;
}

bool AudioEffectX::getHostProductString(char* text) {
    text[0] = 0;
    bool answered = callHost(audioMasterGetProductString, 0, 0, text) != 0;
    text[kVstMaxProductStrLen] = 0;
    return answered;
}

VstInt32 AudioEffectX::getHostVendorVersion() {
    return static_cast<VstInt32>(callHost(audioMasterGetVendorVersion));
}

bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height) {
    return callHost(audioMasterSizeWindow, width, height) != 0;
}

bool AudioEffectX::ioChanged() {
    return callHost(audioMasterIOChanged) != 0;
}

bool AudioEffectX::updateDisplay() {
    return callHost(audioMasterUpdateDisplay) != 0;
}

bool AudioEffectX::beginEdit(VstInt32 index) {
    return callHost(audioMasterBeginEdit, index) != 0;
}

bool AudioEffectX::endEdit(VstInt32 index) {
    return callHost(audioMasterEndEdit, index) != 0;
}

VstInt32 AudioEffectX::getCurrentProcessLevel() {
    return static_cast<VstInt32>(callHost(audioMasterGetCurrentProcessLevel));
}

bool AudioEffectX::sendVstEventsToHost(VstEvents* events) {
    return callHost(audioMasterProcessEvents, 0, 0, events) == 1;
}

size_t AudioEffectX::arrangementBytes(VstInt32 channels) {
    size_t tail = channels > 8 ? static_cast<size_t>(channels) : 8;
    return offsetof(VstSpeakerArrangement, speakers) + tail * sizeof(VstSpeakerProperties);
}

bool AudioEffectX::allocateArrangement(VstSpeakerArrangement** arrangement, VstInt32 channels) {
    if (!arrangement || channels < 0) return false;
    std::free(*arrangement);
    *arrangement = static_cast<VstSpeakerArrangement*>(std::calloc(1, arrangementBytes(channels)));
    if (!*arrangement) return false;
    (*arrangement)->type = kSpeakerArrEmpty;
    (*arrangement)->numChannels = channels;
    return true;
}

bool AudioEffectX::deallocateArrangement(VstSpeakerArrangement** arrangement) {
    if (!arrangement) return false;
    std::free(*arrangement);
    *arrangement = nullptr;
    return true;
}

bool AudioEffectX::matchArrangement(VstSpeakerArrangement** to, const VstSpeakerArrangement* from) {
    if (!to || !from || from->numChannels < 0) return false;
    if (!*to || (*to)->numChannels < from->numChannels) {
        if (!allocateArrangement(to, from->numChannels)) return false;
    }
    (*to)->type = from->type;
    (*to)->numChannels = from->numChannels;
    std::memcpy((*to)->speakers, from->speakers,
                static_cast<size_t>(from->numChannels) * sizeof(VstSpeakerProperties));
    return true;
}
