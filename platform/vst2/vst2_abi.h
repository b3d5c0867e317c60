// The binary interface between a VST 2.4 host and a plug-in on 64-bit targets: the plug-in record,
// the two calling directions with their operation numbers, the flag bits and the records that cross
// the boundary. Every 32-bit field is int32_t/float and every pointer-sized integer intptr_t, so the
// layout is the same under LP64 (Linux) and LLP64 (Windows).
#pragma once

#include <cstddef>
#include <cstdint>

// Fixes the memory layout and the numbering that a host and a plug-in share across a C boundary.
// The plug-in is represented by one AEffect record; the host calls through its function pointers,
// giving the dispatcher an AEffectOpcodes number, and the plug-in calls back through an
// audioMasterCallback with an AudioMasterOpcodes number. The two general calls have the same
// shape, so what index, value, ptr and opt mean depends on the opcode. The records are plain data
// with sizes and offsets asserted right after their definitions, so a changed field type or order
// stops the build instead of corrupting memory on the other side.
struct AEffect;

using VstInt16 = int16_t;
using VstInt32 = int32_t;
using VstIntPtr = intptr_t;

extern "C" {
using audioMasterCallback = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                          void* ptr, float opt);
using AEffectDispatcherProc = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                            void* ptr, float opt);
using AEffectProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames);
using AEffectProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs,
                                          VstInt32 sampleFrames);
using AEffectSetParameterProc = void (*)(AEffect* effect, VstInt32 index, float value);
using AEffectGetParameterProc = float (*)(AEffect* effect, VstInt32 index);
}

// Four characters packed with the first one in the most significant byte.
constexpr VstInt32 vstFourCC(char a, char b, char c, char d) {
    // The step through uint8_t matters where char is signed: a character of 0x80 would widen to
    // 0xFFFFFF80 and its ones would overwrite the higher bytes in the OR. Shifting as uint32_t
    // keeps the top byte clear of signed overflow.
    return static_cast<VstInt32>((static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
                                 (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
                                 (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) |
                                 static_cast<uint32_t>(static_cast<uint8_t>(d)));
}

// Packs 0x56, 0x73, 0x74, 0x50 into 0x56737450. On a little-endian machine the bytes lie in memory
// in reverse order, so compare it as an integer and not as text.
constexpr VstInt32 kEffectMagic = vstFourCC('V', 's', 't', 'P');
// Version 2.4 written as four decimal digits; AudioEffectX::getVstVersion answers with it by
// default.
constexpr VstInt32 kVstVersion = 2400;

// Field order and types are the contract with hosts built elsewhere, so nothing may be inserted,
// reordered or resized. The compiler adds four bytes of padding after magic and four after flags,
// because a pointer-sized field follows each of them.
struct AEffect {
    VstInt32 magic;
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process; // deprecated accumulating call
    // Parameter values travel through these two pointers directly; AEffectOpcodes has no number
    // for reading or writing a value as a float.
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    // A combination of VstAEffectFlags bits. The setFlag calls in AudioEffectX (noTail, canMono,
    // isSynth) name bits of this set.
    VstInt32 flags;
    VstIntPtr resvd1;
    VstIntPtr resvd2;
    // Latency of the plug-in in samples, which a host uses to keep tracks aligned.
    VstInt32 initialDelay;
    VstInt32 realQualities;
    VstInt32 offQualities;
    float ioRatio;
    // Opaque to the host. By common practice it holds the plug-in's C++ instance, so that the
    // plain C entry points can find their object from the record they are given.
    void* object;
    void* user;
    VstInt32 uniqueID;
    VstInt32 version;
    // Overwrites the output buffers, whereas process adds to what they already hold.
    // effFlagsCanReplacing announces it.
    AEffectProcessProc processReplacing;
    // The same contract as processReplacing with double samples; effFlagsCanDoubleReplacing
    // announces it.
    AEffectProcessDoubleProc processDoubleReplacing;
    // Pads the record to its fixed size: 136 + 56 = 192. A field carved out of this space must
    // shrink the array by the same number of bytes.
    char future[56];
};

// These offsets also tie the header to 64-bit builds: with four-byte pointers the dispatcher would
// land at 4 instead of 8 and compilation would stop.
static_assert(offsetof(AEffect, magic) == 0);
static_assert(offsetof(AEffect, dispatcher) == 8);
static_assert(offsetof(AEffect, process) == 16);
static_assert(offsetof(AEffect, setParameter) == 24);
static_assert(offsetof(AEffect, getParameter) == 32);
static_assert(offsetof(AEffect, numPrograms) == 40);
static_assert(offsetof(AEffect, numParams) == 44);
static_assert(offsetof(AEffect, numInputs) == 48);
static_assert(offsetof(AEffect, numOutputs) == 52);
static_assert(offsetof(AEffect, flags) == 56);
// flags ends at 56 + 4 = 60, and the eight-byte alignment of VstIntPtr moves this field to 64.
static_assert(offsetof(AEffect, resvd1) == 64);
static_assert(offsetof(AEffect, resvd2) == 72);
static_assert(offsetof(AEffect, initialDelay) == 80);
static_assert(offsetof(AEffect, realQualities) == 84);
static_assert(offsetof(AEffect, offQualities) == 88);
static_assert(offsetof(AEffect, ioRatio) == 92);
static_assert(offsetof(AEffect, object) == 96);
static_assert(offsetof(AEffect, user) == 104);
static_assert(offsetof(AEffect, uniqueID) == 112);
static_assert(offsetof(AEffect, version) == 116);
static_assert(offsetof(AEffect, processReplacing) == 120);
static_assert(offsetof(AEffect, processDoubleReplacing) == 128);
static_assert(offsetof(AEffect, future) == 136);
static_assert(sizeof(AEffect) == 192);

// AEffect::flags
enum VstAEffectFlags : VstInt32 {
    // The bit positions are part of the binary interface. Bits 6 and 7 have no name here, so a
    // position cannot be derived by counting lines.
    effFlagsHasEditor = 1 << 0,
    effFlagsHasClip = 1 << 1,
    effFlagsHasVu = 1 << 2,
    effFlagsCanMono = 1 << 3,
    effFlagsCanReplacing = 1 << 4,
    // Tells the host to save and restore state as one opaque block through effGetChunk and
    // effSetChunk instead of parameter by parameter.
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsExtIsAsync = 1 << 10,
    effFlagsExtHasBuffer = 1 << 11,
    effFlagsCanDoubleReplacing = 1 << 12,
};

// Host -> plug-in operations (dispatcher).
enum AEffectOpcodes : VstInt32 {
    // The numbers run from 0 to 79 without a gap and are what actually crosses the boundary, so an
    // entry may be renamed but not renumbered.
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effGetVu = 9,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    // value carries the new state: non-zero switches processing on, zero switches it off.
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditDraw = 16,
    effEditMouse = 17,
    effEditKey = 18,
    effEditIdle = 19,
    effEditTop = 20,
    effEditSleep = 21,
    effIdentify = 22,
    // The plug-in stores the address of its data through ptr and returns the size in bytes, so the
    // block has to stay allocated after the call returns.
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetNumProgramCategories = 28,
    effGetProgramNameIndexed = 29,
    effCopyProgram = 30,
    effConnectInput = 31,
    effConnectOutput = 32,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effGetCurrentPosition = 36,
    effGetDestinationBuffer = 37,
    effOfflineNotify = 38,
    effOfflinePrepare = 39,
    effOfflineRun = 40,
    effProcessVarIo = 41,
    effSetSpeakerArrangement = 42,
    effSetBlockSizeAndSampleRate = 43,
    effSetBypass = 44,
    effGetEffectName = 45,
    effGetErrorText = 46,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    // ptr is a capability string, and the answer has three states as in AudioEffectX::canDo.
    // Testing it as a boolean would turn -1 (no) into yes.
    effCanDo = 51,
    effGetTailSize = 52,
    effIdle = 53,
    effGetIcon = 54,
    effSetViewPosition = 55,
    effGetParameterProperties = 56,
    effKeysRequired = 57,
    effGetVstVersion = 58,
    effEditKeyDown = 59,
    effEditKeyUp = 60,
    effSetEditKnobMode = 61,
    effGetMidiProgramName = 62,
    effGetCurrentMidiProgram = 63,
    effGetMidiProgramCategory = 64,
    effHasMidiProgramsChanged = 65,
    effGetMidiKeyName = 66,
    effBeginSetProgram = 67,
    effEndSetProgram = 68,
    // Works with a pair of pointers to pointers, as AudioEffectX::getSpeakerArrangement shows: the
    // plug-in stores the addresses of its own records, or null when it has none to offer.
    effGetSpeakerArrangement = 69,
    effShellGetNextPlugin = 70,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetTotalSampleToProcess = 73,
    effSetPanLaw = 74,
    effBeginLoadBank = 75,
    effBeginLoadProgram = 76,
    effSetProcessPrecision = 77,
    effGetNumMidiInputChannels = 78,
    effGetNumMidiOutputChannels = 79,
};

// Plug-in -> host operations (audioMasterCallback).
enum AudioMasterOpcodes : VstInt32 {
    // Numbered separately from AEffectOpcodes, so the same value means different things in the two
    // directions: 3 is audioMasterIdle here and effGetProgram there. Number 5 has no name, which
    // is why the values are written out.
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterPinConnected = 4, // answer 0 means connected
    audioMasterWantMidi = 6,
    // value is a request filter of VstTimeInfoFlags bits. The result is a VstTimeInfo address
    // returned as an integer, and it may be null, so check it before reading.
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
    audioMasterSetTime = 9,
    audioMasterTempoAt = 10,
    audioMasterGetNumAutomatableParameters = 11,
    audioMasterGetParameterQuantization = 12,
    audioMasterIOChanged = 13,
    audioMasterNeedIdle = 14,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetInputLatency = 18,
    audioMasterGetOutputLatency = 19,
    audioMasterGetPreviousPlug = 20,
    audioMasterGetNextPlug = 21,
    audioMasterWillReplaceOrAccumulate = 22,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetAutomationState = 24,
    audioMasterOfflineStart = 25,
    audioMasterOfflineRead = 26,
    audioMasterOfflineWrite = 27,
    audioMasterOfflineGetCurrentPass = 28,
    audioMasterOfflineGetCurrentMetaPass = 29,
    audioMasterSetOutputSampleRate = 30,
    audioMasterGetOutputSpeakerArrangement = 31,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterVendorSpecific = 35,
    audioMasterSetIcon = 36,
    audioMasterCanDo = 37,
    audioMasterGetLanguage = 38,
    audioMasterOpenWindow = 39,
    audioMasterCloseWindow = 40,
    audioMasterGetDirectory = 41,
    audioMasterUpdateDisplay = 42,
    // Brackets a user gesture on one parameter. Send audioMasterEndEdit with the same index
    // afterwards, or the host keeps treating the control as held.
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
    audioMasterOpenFileSelector = 45,
    audioMasterCloseFileSelector = 46,
    audioMasterEditFile = 47,
    audioMasterGetChunkFile = 48,
    audioMasterGetInputSpeakerArrangement = 49,
};

// Text limits in characters; the buffers hold one more byte for the terminating zero.
enum VstStringConstants : VstInt32 {
    kVstMaxProgNameLen = 24,
    kVstMaxParamStrLen = 8,
    kVstMaxVendorStrLen = 64,
    kVstMaxProductStrLen = 64,
    kVstMaxEffectNameLen = 32,
    kVstMaxNameLen = 64,
    kVstMaxLabelLen = 64,
    kVstMaxShortLabelLen = 8,
    kVstMaxCategLabelLen = 24,
    kVstMaxFileNameLen = 100,
};

// The answer to effGetPlugCategory. kPlugCategMaxCount marks the end of the range and is not
// itself a category.
enum VstPlugCategory : VstInt32 {
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
    kPlugCategSynth = 2,
    kPlugCategAnalysis = 3,
    kPlugCategMastering = 4,
    kPlugCategSpacializer = 5,
    kPlugCategRoomFx = 6,
    kPlugSurroundFx = 7,
    kPlugCategRestoration = 8,
    kPlugCategOfflineProcess = 9,
    kPlugCategShell = 10,
    kPlugCategGenerator = 11,
    kPlugCategMaxCount = 12,
};

// Passed with effSetProcessPrecision; the 64-bit choice goes with processDoubleReplacing.
enum VstProcessPrecision : VstInt32 {
    kVstProcessPrecision32 = 0,
    kVstProcessPrecision64 = 1,
};

// Transport information handed out by audioMasterGetTime.
struct VstTimeInfo {
    // samplePos and sampleRate have no validity bit of their own. The remaining values are
    // meaningful when the matching bit is set in flags, for instance tempo with kVstTempoValid.
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo; // beats per minute
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    VstInt32 timeSigNumerator;
    VstInt32 timeSigDenominator;
    VstInt32 smpteOffset;
    VstInt32 smpteFrameRate;
    VstInt32 samplesToNextClock;
    // Carries two kinds of information at once: transport state in the low bits and the validity
    // of the fields above in bits 8 to 15.
    VstInt32 flags;
};

static_assert(offsetof(VstTimeInfo, tempo) == 32);
static_assert(offsetof(VstTimeInfo, timeSigNumerator) == 64);
static_assert(offsetof(VstTimeInfo, samplesToNextClock) == 80);
static_assert(offsetof(VstTimeInfo, flags) == 84);
// Eight doubles fill 64 bytes and six 32-bit integers another 24, giving 88 with no padding.
static_assert(sizeof(VstTimeInfo) == 88);

// VstTimeInfo::flags, also the request filter of audioMasterGetTime.
enum VstTimeInfoFlags : VstInt32 {
    // As a filter the bits are combined: asking for position and tempo is kVstPpqPosValid |
    // kVstTempoValid = 0x200 | 0x400 = 0x600. The returned flags still have to be tested, since a
    // request is no guarantee of an answer.
    kVstTransportChanged = 1 << 0,
    kVstTransportPlaying = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording = 1 << 3,
    kVstAutomationWriting = 1 << 6,
    kVstAutomationReading = 1 << 7,
    kVstNanosValid = 1 << 8,
    kVstPpqPosValid = 1 << 9,
    kVstTempoValid = 1 << 10,
    kVstBarsValid = 1 << 11,
    kVstCyclePosValid = 1 << 12,
    kVstTimeSigValid = 1 << 13,
    kVstSmpteValid = 1 << 14,
    kVstClockValid = 1 << 15,
};

// Which parts are filled in is told by flags: minInteger and maxInteger count with
// kVstParameterUsesIntegerMinMax, the float steps with kVstParameterUsesFloatStep.
struct VstParameterProperties {
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    // The array is exactly kVstMaxLabelLen bytes with no extra one, so a zero-terminated label has
    // room for 63 characters.
    char label[kVstMaxLabelLen];
    VstInt32 flags;
    VstInt32 minInteger;
    VstInt32 maxInteger;
    VstInt32 stepInteger;
    VstInt32 largeStepInteger;
    char shortLabel[kVstMaxShortLabelLen];
    VstInt16 displayIndex;
    VstInt16 category;
    VstInt16 numParametersInCategory;
    VstInt16 reserved;
    char categoryLabel[kVstMaxCategLabelLen];
    char future[16];
};

static_assert(offsetof(VstParameterProperties, label) == 12);
static_assert(offsetof(VstParameterProperties, flags) == 76);
static_assert(offsetof(VstParameterProperties, largeStepInteger) == 92);
static_assert(offsetof(VstParameterProperties, shortLabel) == 96);
static_assert(offsetof(VstParameterProperties, displayIndex) == 104);
static_assert(offsetof(VstParameterProperties, categoryLabel) == 112);
static_assert(offsetof(VstParameterProperties, future) == 136);
// The parts add up without padding: 12 + 64 + 20 + 8 + 8 + 24 + 16 = 152.
static_assert(sizeof(VstParameterProperties) == 152);

enum VstParameterFlags : VstInt32 {
    kVstParameterIsSwitch = 1 << 0,
    kVstParameterUsesIntegerMinMax = 1 << 1,
    kVstParameterUsesFloatStep = 1 << 2,
    kVstParameterUsesIntStep = 1 << 3,
    kVstParameterSupportsDisplayIndex = 1 << 4,
    kVstParameterSupportsDisplayCategory = 1 << 5,
    kVstParameterCanRamp = 1 << 6,
};

// Zero means mono, so clearing a record does not make it empty; kSpeakerArrEmpty has to be stored
// explicitly.
enum VstSpeakerArrangementType : VstInt32 {
    kSpeakerArrUserDefined = -2,
    kSpeakerArrEmpty = -1,
    kSpeakerArrMono = 0,
    kSpeakerArrStereo = 1,
    kSpeakerArrStereoSurround = 2,
    kSpeakerArrStereoCenter = 3,
    kSpeakerArrStereoSide = 4,
    kSpeakerArrStereoCLfe = 5,
    kSpeakerArr30Cine = 6,
    kSpeakerArr30Music = 7,
    kSpeakerArr31Cine = 8,
    kSpeakerArr31Music = 9,
    kSpeakerArr40Cine = 10,
    kSpeakerArr40Music = 11,
    kSpeakerArr41Cine = 12,
    kSpeakerArr41Music = 13,
    kSpeakerArr50 = 14,
    kSpeakerArr51 = 15,
    kSpeakerArr60Cine = 16,
    kSpeakerArr60Music = 17,
    kSpeakerArr61Cine = 18,
    kSpeakerArr61Music = 19,
    kSpeakerArr70Cine = 20,
    kSpeakerArr70Music = 21,
    kSpeakerArr71Cine = 22,
    kSpeakerArr71Music = 23,
    kSpeakerArr80Cine = 24,
    kSpeakerArr80Music = 25,
    kSpeakerArr81Cine = 26,
    kSpeakerArr81Music = 27,
    kSpeakerArr102 = 28,
};

// Consecutive numbers, not bits. The VST 3 header reuses names such as kSpeakerL for bit masks, so
// the two sets are not interchangeable.
enum VstSpeakerType : VstInt32 {
    kSpeakerM = 0,
    kSpeakerL = 1,
    kSpeakerR = 2,
    kSpeakerC = 3,
    kSpeakerLfe = 4,
    kSpeakerLs = 5,
    kSpeakerRs = 6,
    kSpeakerLc = 7,
    kSpeakerRc = 8,
    kSpeakerS = 9,
    kSpeakerSl = 10,
    kSpeakerSr = 11,
    kSpeakerTm = 12,
    kSpeakerTfl = 13,
    kSpeakerTfc = 14,
    kSpeakerTfr = 15,
    kSpeakerTrl = 16,
    kSpeakerTrc = 17,
    kSpeakerTrr = 18,
    kSpeakerLfe2 = 19,
    kSpeakerUndefined = 0x7FFFFFFF,
};

// 16 + 64 + 4 + 28 = 112 bytes, which is also the distance between neighbours in the speaker list.
struct VstSpeakerProperties {
    float azimuth; // radians
    float elevation;
    float radius; // metres
    float reserved;
    char name[kVstMaxNameLen];
    VstInt32 type; // VstSpeakerType
    char future[28];
};

static_assert(offsetof(VstSpeakerProperties, name) == 16);
static_assert(offsetof(VstSpeakerProperties, type) == 80);
static_assert(sizeof(VstSpeakerProperties) == 112);

// Declared with eight speakers; the speaker list is a variable tail, so a record for n > 8 channels
// takes 8 + n * 112 bytes.
struct VstSpeakerArrangement {
    VstInt32 type; // VstSpeakerArrangementType
    // The length of the speaker list, which may exceed the eight declared entries, so loops and
    // copies have to go by this number.
    VstInt32 numChannels;
    // A record for 10 channels takes 8 + 10 * 112 = 1128 bytes while sizeof gives 904. A plain
    // struct assignment would drop the last two speakers.
    VstSpeakerProperties speakers[8];
};

static_assert(offsetof(VstSpeakerArrangement, numChannels) == 4);
static_assert(offsetof(VstSpeakerArrangement, speakers) == 8);
static_assert(sizeof(VstSpeakerArrangement) == 904);

struct VstPinProperties {
    char label[kVstMaxLabelLen];
    VstInt32 flags;
    // A VstSpeakerArrangementType value, considered when kVstPinUseSpeaker is set in flags.
    VstInt32 arrangementType;
    char shortLabel[kVstMaxShortLabelLen];
    char future[48];
};

static_assert(offsetof(VstPinProperties, flags) == 64);
static_assert(offsetof(VstPinProperties, shortLabel) == 72);
static_assert(sizeof(VstPinProperties) == 128);

enum VstPinPropertiesFlags : VstInt32 {
    kVstPinIsActive = 1 << 0,
    kVstPinIsStereo = 1 << 1,
    kVstPinUseSpeaker = 1 << 2,
};

// Editor rectangle, owned by the plug-in and handed out by effEditGetRect.
struct ERect {
    // The order is top, left, bottom, right. The values 0, 0, 300, 400 describe an editor 400 wide
    // and 300 high.
    VstInt16 top;
    VstInt16 left;
    VstInt16 bottom;
    VstInt16 right;
};

static_assert(offsetof(ERect, left) == 2);
static_assert(offsetof(ERect, bottom) == 4);
static_assert(offsetof(ERect, right) == 6);
static_assert(sizeof(ERect) == 8);

// A key as the plug-in's own dispatcher rebuilds it from effEditKeyDown/Up (never crosses the boundary).
struct VstKeyCode {
    VstInt32 character; // ASCII, 0 if none
    uint8_t virt;       // VstVirtualKey
    uint8_t modifier;   // VstModifierKey bits
};

static_assert(offsetof(VstKeyCode, virt) == 4);
static_assert(offsetof(VstKeyCode, modifier) == 5);
// Four bytes of character and two single bytes make six; alignment rounds the size up to 8.
static_assert(sizeof(VstKeyCode) == 8);

// Numbering starts at 1, which leaves 0 for no virtual key. The later values are implicit, so
// inserting a key shifts those behind it; the assertions below catch that.
enum VstVirtualKey : uint8_t {
    VKEY_BACK = 1,
    VKEY_TAB,
    VKEY_CLEAR,
    VKEY_RETURN,
    VKEY_PAUSE,
    VKEY_ESCAPE,
    VKEY_SPACE,
    VKEY_NEXT,
    VKEY_END,
    VKEY_HOME,
    VKEY_LEFT,
    VKEY_UP,
    VKEY_RIGHT,
    VKEY_DOWN,
    VKEY_PAGEUP,
    VKEY_PAGEDOWN,
    VKEY_SELECT,
    VKEY_PRINT,
    VKEY_ENTER,
    VKEY_SNAPSHOT,
    VKEY_INSERT,
    VKEY_DELETE,
    VKEY_HELP,
    VKEY_NUMPAD0,
    VKEY_NUMPAD1,
    VKEY_NUMPAD2,
    VKEY_NUMPAD3,
    VKEY_NUMPAD4,
    VKEY_NUMPAD5,
    VKEY_NUMPAD6,
    VKEY_NUMPAD7,
    VKEY_NUMPAD8,
    VKEY_NUMPAD9,
    VKEY_MULTIPLY,
    VKEY_ADD,
    VKEY_SEPARATOR,
    VKEY_SUBTRACT,
    VKEY_DECIMAL,
    VKEY_DIVIDE,
    VKEY_F1,
    VKEY_F2,
    VKEY_F3,
    VKEY_F4,
    VKEY_F5,
    VKEY_F6,
    VKEY_F7,
    VKEY_F8,
    VKEY_F9,
    VKEY_F10,
    VKEY_F11,
    VKEY_F12,
    VKEY_NUMLOCK,
    VKEY_SCROLL,
    VKEY_SHIFT,
    VKEY_CONTROL,
    VKEY_ALT,
    VKEY_EQUALS,
};

// Anchors at the starts of the number pad, function key and lock groups show which stretch an
// insertion disturbed. Two keys swapped between anchors would still compile.
static_assert(VKEY_SNAPSHOT == 20 && VKEY_NUMPAD0 == 24 && VKEY_F1 == 40 && VKEY_NUMLOCK == 52);
static_assert(VKEY_EQUALS == 57);

enum VstModifierKey : uint8_t {
    MODIFIER_SHIFT = 1 << 0,
    MODIFIER_ALTERNATE = 1 << 1,
    MODIFIER_COMMAND = 1 << 2, // Mac command, Windows key
    MODIFIER_CONTROL = 1 << 3,
};

// Event lists (effProcessEvents, audioMasterProcessEvents) pass through untouched.
struct VstEvents;
