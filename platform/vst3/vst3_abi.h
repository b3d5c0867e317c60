// Our own declarations of the VST 3 binary interface: COM-style interfaces (a table of virtual
// functions, no data, no destructor in the table), the records exchanged with hosts, identifiers,
// result codes and constants, for x86_64 Linux and x64 Windows. Every record layout, identifier byte
// and constant that crosses the boundary is pinned below by static assertions; the slot order of
// each interface is the declaration order (checked through the built module by tests/vst3).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vst3 {

// ---------------------------------------------------------------------------------------------
// Basic types

using tresult = int32_t;
using TBool = uint8_t;
using char16 = char16_t;
using ParamID = uint32_t;
using ParamValue = double;
using SpeakerArrangement = uint64_t;
using TUID = char[16];
using String128 = char16[128];

#if defined(_WIN32)
// Defined as 1 or 0 on both branches because it is also used as a value, in the default arguments
// of makeUid and uidText. Test it with #if; #ifdef would be true on Linux too.
#define TZM_VST3_WINDOWS 1
#else
#define TZM_VST3_WINDOWS 0
#endif

// Result codes: small integers on Linux, HRESULTs on Windows.
constexpr tresult kResultOk = 0;
// Equal to kResultOk, so success and a positive answer are the same zero. Compare with the
// constant: used as a boolean, a tresult would read the wrong way round.
constexpr tresult kResultTrue = 0;
// Not an error code but a plain no. It is positive on both platforms, so a test for negative
// values does not notice it.
constexpr tresult kResultFalse = 1;
#if TZM_VST3_WINDOWS
// The standard COM codes have the top bit set and become negative in a 32-bit signed type:
// 0x80004002 is stored as -2147467262. The cast from an unsigned literal keeps the bit pattern.
constexpr tresult kNoInterface = static_cast<tresult>(0x80004002u);
constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057u);
constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001u);
constexpr tresult kInternalError = static_cast<tresult>(0x80004005u);
constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFu);
constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000Eu);
#else
// The one negative code on this branch. The others are small positive numbers, so failure has to
// be tested as not equal to kResultOk and not as less than zero.
constexpr tresult kNoInterface = -1;
constexpr tresult kInvalidArgument = 2;
constexpr tresult kNotImplemented = 3;
constexpr tresult kInternalError = 4;
constexpr tresult kNotInitialized = 5;
constexpr tresult kOutOfMemory = 6;
#endif

// ---------------------------------------------------------------------------------------------
// Identifiers: four 32-bit words, laid out in the target's order (Linux: each word most significant
// byte first; Windows: the GUID record, whose first word and the halves of the second are
// little-endian).

struct Uid {
    // Wrapped in a struct because a raw array can be neither returned from a constexpr function
    // nor compared with ==, and the assertions at the end of the header need both.
    uint8_t bytes[16];
    constexpr bool operator==(const Uid&) const = default;
};

// The layout is a parameter rather than a fixed #if so that a build for one platform can also
// check the byte order of the other at compile time.
constexpr Uid makeUid(uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4, bool windows = TZM_VST3_WINDOWS) {
    Uid u{};
    const uint32_t w[4] = {l1, l2, l3, l4};
    // Writes the words most significant byte first using shifts of 24, 16, 8 and 0, so the result
    // does not depend on the byte order of the machine: 0x01234567 gives 01 23 45 67.
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 4; ++b)
            u.bytes[4 * i + b] = static_cast<uint8_t>(w[i] >> (24 - 8 * b));
    // Reverses the first four bytes and swaps within the next two pairs; the last eight stay as
    // they are. 01 23 45 67 89 AB CD EF becomes 67 45 23 01 AB 89 EF CD.
    if (windows) {
        // The swaps read from a copy, since byte 0 is overwritten before byte 3 takes its old
        // value.
        const Uid t = u;
        u.bytes[0] = t.bytes[3];
        u.bytes[1] = t.bytes[2];
        u.bytes[2] = t.bytes[1];
        u.bytes[3] = t.bytes[0];
        u.bytes[4] = t.bytes[5];
        u.bytes[5] = t.bytes[4];
        u.bytes[6] = t.bytes[7];
        u.bytes[7] = t.bytes[6];
    }
    return u;
}

// Compares 16 raw bytes (never as text).
inline bool sameUid(const void* a, const Uid& b) {
    // A null pointer matches no identifier. A non-null one must point to 16 readable bytes, as
    // there is no length to check.
    if (!a) return false;
    // Interface methods pass identifiers as char pointers. Read as signed char, 0xC0 would be -64
    // and would not equal the uint8_t value 192.
    const auto* p = static_cast<const uint8_t*>(a);
    // A text comparison would stop at the first zero byte, and the FUnknown identifier begins with
    // eight of them.
    for (int i = 0; i < 16; ++i)
        if (p[i] != b.bytes[i]) return false;
    return true;
}

// The 32 upper-case hex digits of an identifier (its words in order, on every platform); out holds 33.
inline void uidText(const Uid& u, char* out, bool windows = TZM_VST3_WINDOWS) {
    uint8_t b[16];
    for (int i = 0; i < 16; ++i)
        b[i] = u.bytes[i];
    // Undoes the Windows order. The rearrangement is its own inverse, so applying the same swaps
    // again restores the words, and an identifier prints the same digits on both platforms.
    if (windows) {
        // The initialiser is complete before b is written to, which keeps the swap from reading
        // bytes it has already replaced.
        const uint8_t s[8] = {b[3], b[2], b[1], b[0], b[5], b[4], b[7], b[6]};
        for (int i = 0; i < 8; ++i)
            b[i] = s[i];
    }
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < 16; ++i) {
        // The high four bits come first: 0xE8 is written as E and then 8.
        out[2 * i] = digits[b[i] >> 4];
        out[2 * i + 1] = digits[b[i] & 15];
    }
    // Position 32 is the 33rd byte of the caller's buffer; the function trusts the caller for that
    // size.
    out[32] = 0;
}

namespace iid {
// The same value as COM's IUnknown. Its first two words are zero, so the Windows swap changes
// nothing and the bytes are equal on both platforms.
constexpr Uid FUnknown = makeUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
// These constants take the layout of the platform being compiled, so compare them through sameUid
// with what a host passes in. A mistyped digit would compile, but the interface would then not be
// found by queryInterface.
constexpr Uid IPluginBase = makeUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
constexpr Uid IPluginFactory = makeUid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
// Extended interfaces have their own identifiers. An object that implements IPluginFactory3 should
// answer to its own, to both earlier factory identifiers and to FUnknown.
constexpr Uid IPluginFactory2 = makeUid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
constexpr Uid IPluginFactory3 = makeUid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
constexpr Uid IComponent = makeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
constexpr Uid IAudioProcessor = makeUid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
constexpr Uid IProcessContextRequirements = makeUid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);
constexpr Uid IEditController = makeUid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
constexpr Uid IEditController2 = makeUid(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);
constexpr Uid IConnectionPoint = makeUid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
constexpr Uid IMessage = makeUid(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613);
constexpr Uid IAttributeList = makeUid(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4);
constexpr Uid IBStream = makeUid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
constexpr Uid ISizeableStream = makeUid(0x04F9549E, 0xE02F4E6E, 0x87E86A87, 0x47F4E17F);
constexpr Uid IPlugView = makeUid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
constexpr Uid IPlugFrame = makeUid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
constexpr Uid IRunLoop = makeUid(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
constexpr Uid IEventHandler = makeUid(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
constexpr Uid ITimerHandler = makeUid(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);
constexpr Uid IComponentHandler = makeUid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
constexpr Uid IComponentHandler2 = makeUid(0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC);
constexpr Uid IHostApplication = makeUid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
constexpr Uid IParameterChanges = makeUid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
constexpr Uid IParamValueQueue = makeUid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
constexpr Uid IEventList = makeUid(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);
constexpr Uid IUnitInfo = makeUid(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
constexpr Uid IUnitHandler = makeUid(0x4B5147F8, 0x4654486B, 0x8DAB30BA, 0x163A3C56);
} // namespace iid

// ---------------------------------------------------------------------------------------------
// Constants

enum MediaTypes : int32_t { kAudio = 0, kEvent = 1 };
// Chooses the side in bus calls together with MediaTypes; bus indices are counted separately for
// each pair of type and direction.
enum BusDirections : int32_t { kInput = 0, kOutput = 1 };
enum BusTypes : int32_t { kMain = 0, kAux = 1 };
constexpr uint32_t kDefaultActive = 0x1;
enum ProcessModes : int32_t { kRealtime = 0, kPrefetch = 1, kOffline = 2 };
// Decides which member of the AudioBusBuffers union may be read during a process call.
enum SymbolicSampleSizes : int32_t { kSample32 = 0, kSample64 = 1 };
constexpr uint32_t kNoTail = 0;
// Class flag saying that the processor and the controller can run apart from each other, so they
// must not share memory directly and have to communicate through the host.
constexpr uint32_t kDistributable = 0x1;
constexpr uint32_t kSimpleModeSupported = 0x2;
// Bits for ParameterInfo::flags. An automatable bypass switch is 0x1 | 0x10000 = 0x10001.
constexpr int32_t kCanAutomate = 0x1, kIsReadOnly = 0x2, kIsWrapAround = 0x4, kIsList = 0x8, kIsHidden = 0x10,
                  kIsProgramChange = 0x8000, kIsBypass = 0x10000;
// Bits for IComponentHandler::restartComponent, which can report several changes in one call:
// changed buses and latency together are 0x2 | 0x8 = 0xA.
constexpr int32_t kReloadComponent = 0x1, kIoChanged = 0x2, kParamValuesChanged = 0x4, kLatencyChanged = 0x8,
                  kParamTitlesChanged = 0x10;
constexpr int32_t kUnicode = 0x10;
// The largest int32_t, used as a class's cardinality to say that the number of instances is not
// limited.
constexpr int32_t kManyInstances = 0x7FFFFFFF;
constexpr int32_t kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2;
constexpr int32_t kRootUnitId = 0, kNoParentUnitId = -1, kNoProgramListId = -1;
// All bits set, reserved as a marker for no parameter, so a real parameter must not use this id.
constexpr ParamID kNoParamId = 0xFFFFFFFF;
// One bit for each speaker. An arrangement is the OR of its speakers and its channel count is the
// number of set bits: 0x3 has two, 0x80000 has one.
constexpr SpeakerArrangement kSpeakerL = 0x1, kSpeakerR = 0x2, kSpeakerM = 0x80000;
constexpr SpeakerArrangement kArrEmpty = 0, kArrMono = 0x80000, kArrStereo = 0x3;
// Hosts find classes by comparing this text, so it must match exactly, spaces and capitals
// included. Both category strings fit the 32-byte category fields with their terminating zero.
constexpr const char* kVstAudioEffectClass = "Audio Module Class";
constexpr const char* kVstComponentControllerClass = "Component Controller Class";
constexpr const char* kEditorViewType = "editor";
// With this type the parent pointer given to IPlugView::attached carries an X11 window number, not
// an address to dereference.
constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";
constexpr const char* kPlatformTypeHWND = "HWND";
constexpr const char* kSdkVersionString = "VST 3.8.0";

// ---------------------------------------------------------------------------------------------
// Records (natural alignment on both targets)

struct PFactoryInfo {
    char vendor[64];
    char url[256];
    char email[128];
    int32_t flags;
};

struct PClassInfo {
    // Sixteen raw bytes that may contain zeros and have no terminator; copy them by size and not
    // as a string.
    TUID cid;
    int32_t cardinality;
    char category[32];
    char name[64];
};

// Starts with the same fields at the same offsets as PClassInfo and continues at byte 116, but is
// a separate type with no inheritance between them.
struct PClassInfo2 {
    TUID cid;
    int32_t cardinality;
    char category[32];
    char name[64];
    uint32_t classFlags;
    // One string that lists several subcategories separated by vertical bars.
    char subCategories[128];
    char vendor[64];
    char version[64];
    char sdkVersion[64];
};

// Names, vendor and versions are UTF-16 here, while category and subCategories remain single-byte
// text. Filling the record therefore needs two kinds of string copy.
struct PClassInfoW {
    TUID cid;
    int32_t cardinality;
    char category[32];
    char16 name[64];
    uint32_t classFlags;
    char subCategories[128];
    char16 vendor[64];
    char16 version[64];
    char16 sdkVersion[64];
};

struct ProcessSetup {
    int32_t processMode;
    int32_t symbolicSampleSize;
    // Upper limit for ProcessData::numSamples in later process calls, so working buffers can be
    // allocated at set-up and not on the audio thread.
    int32_t maxSamplesPerBlock;
    double sampleRate;
};

struct AudioBusBuffers {
    int32_t numChannels;
    // Bit i says that channel i is silent, so the value 0x3 marks both channels of a stereo bus.
    uint64_t silenceFlags;
    // Both members share offset 16. symbolicSampleSize of the process call tells which one holds;
    // reading the other would interpret float samples as doubles or the reverse.
    union {
        float** channelBuffers32;
        double** channelBuffers64;
    };
};

// ProcessData refers to these types by pointer, so declarations are enough and the definitions can
// follow further down.
class IParameterChanges;
class IEventList;
struct ProcessContext;

// Describes one block for IAudioProcessor::process. Five 32-bit integers end at byte 20, and
// alignment puts the first pointer at 24.
struct ProcessData {
    int32_t processMode;
    int32_t symbolicSampleSize;
    // May be zero when a host calls just to deliver parameter changes; the changes must still be
    // applied and the audio buffers left alone.
    int32_t numSamples;
    // Counts buses, not channels. The channels of a bus are counted in its own AudioBusBuffers
    // entry.
    int32_t numInputs;
    int32_t numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    // The change lists, event lists and context are optional. Check each pointer for null before
    // using it.
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

struct BusInfo {
    int32_t mediaType;
    int32_t direction;
    int32_t channelCount;
    String128 name;
    int32_t busType;
    uint32_t flags;
};

struct RoutingInfo {
    int32_t mediaType;
    int32_t busIndex;
    int32_t channel;
};

// The id identifies a parameter in later calls; its position in the list serves getParameterInfo
// alone. Hosts store ids in projects and automation, so they have to stay stable.
struct ParameterInfo {
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // Number of steps, one less than the number of values: 0 is continuous, 1 a switch, and 4
    // gives the five normalized values 0, 0.25, 0.5, 0.75 and 1.
    int32_t stepCount;
    ParamValue defaultNormalizedValue;
    int32_t unitId;
    int32_t flags;
};

struct FrameRate {
    uint32_t framesPerSecond;
    uint32_t flags;
};

struct Chord {
    uint8_t keyNote;
    uint8_t rootNote;
    int16_t chordMask;
};

// The state bits say which of the optional fields are filled in. tempo, for one, must be ignored
// unless kTempoValid is set.
struct ProcessContext {
    uint32_t state;
    double sampleRate;
    int64_t projectTimeSamples;
    int64_t systemTime;
    int64_t continousTimeSamples;
    double projectTimeMusic;
    double barPositionMusic;
    double cycleStartMusic;
    double cycleEndMusic;
    double tempo;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    Chord chord;
    int32_t smpteOffsetSubframes;
    FrameRate frameRate;
    int32_t samplesToNextClock;
};
// The same bit positions as kVstTransportPlaying (1 << 1) and kVstTempoValid (1 << 10) in the VST
// 2 header.
constexpr uint32_t kPlaying = 0x2, kTempoValid = 0x400;

// Ordered left, top, right, bottom with 32-bit fields, unlike the 16-bit ERect of VST 2 that
// begins with top, so the two cannot be copied as raw memory.
struct ViewRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct UnitInfo {
    int32_t id;
    // The root unit has kRootUnitId as its id and kNoParentUnitId here. A unit without programs
    // sets programListId to kNoProgramListId.
    int32_t parentUnitId;
    String128 name;
    int32_t programListId;
};

struct ProgramListInfo {
    int32_t id;
    String128 name;
    int32_t programCount;
};

// ---------------------------------------------------------------------------------------------
// Interfaces. Slots follow the declaration order; none has a destructor in its table (the protected
// non-virtual destructors only keep C++ from deleting through an interface).

#define TZM_VST3_INTERFACE(name)                                                                             \
protected:                                                                                                   \
    ~name() = default;                                                                                       \
                                                                                                             \
public:

// The root of the interfaces in this header, so queryInterface, addRef and release take slots 0, 1
// and 2 in their tables. A successful queryInterface hands out a counted reference that the caller
// must release.
class FUnknown {
    TZM_VST3_INTERFACE(FUnknown)
    virtual tresult queryInterface(const char* iid, void** obj) = 0;
    // Objects live by their reference count. The protected destructor makes delete through an
    // interface pointer a compile error, which leaves release as the way to let go.
    virtual uint32_t addRef() = 0;
    virtual uint32_t release() = 0;
};

// initialize comes before other use of the object and terminate is its counterpart at the end.
// References taken from context must be dropped by then.
class IPluginBase : public FUnknown {
    TZM_VST3_INTERFACE(IPluginBase)
    virtual tresult initialize(FUnknown* context) = 0;
    virtual tresult terminate() = 0;
};

// A host counts the classes, reads each description by index from 0 to countClasses() - 1, and
// then creates an object from the cid it found there.
class IPluginFactory : public FUnknown {
    TZM_VST3_INTERFACE(IPluginFactory)
    virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32_t countClasses() = 0;
    virtual tresult getClassInfo(int32_t index, PClassInfo* info) = 0;
    // cid and iid are 16 raw bytes despite their char type. On success *obj holds a reference
    // owned by the caller.
    virtual tresult createInstance(const char* cid, const char* iid, void** obj) = 0;
};

// Single inheritance appends to the table: the base fills slots 0 to 6, this method takes slot 7
// and those of IPluginFactory3 slots 8 and 9. A newer factory therefore still works through an
// older pointer.
class IPluginFactory2 : public IPluginFactory {
    TZM_VST3_INTERFACE(IPluginFactory2)
    virtual tresult getClassInfo2(int32_t index, PClassInfo2* info) = 0;
};

class IPluginFactory3 : public IPluginFactory2 {
    TZM_VST3_INTERFACE(IPluginFactory3)
    virtual tresult getClassInfoUnicode(int32_t index, PClassInfoW* info) = 0;
    virtual tresult setHostContext(FUnknown* context) = 0;
};

// The host's byte stream for saved state. A call may transfer fewer bytes than requested, so the
// reported count matters as well as the result code; callers may pass null for that count.
class IBStream : public FUnknown {
    TZM_VST3_INTERFACE(IBStream)
    virtual tresult read(void* buffer, int32_t numBytes, int32_t* numBytesRead) = 0;
    virtual tresult write(void* buffer, int32_t numBytes, int32_t* numBytesWritten) = 0;
    // mode is one of the kIBSeek constants and decides whether position counts from the start, the
    // current place or the end.
    virtual tresult seek(int64_t position, int32_t mode, int64_t* result) = 0;
    virtual tresult tell(int64_t* position) = 0;
};

// The processing half of a plug-in: buses, activation and saved state. The sound itself goes
// through IAudioProcessor, which a host obtains from the same object by queryInterface.
class IComponent : public IPluginBase {
    TZM_VST3_INTERFACE(IComponent)
    virtual tresult getControllerClassId(char* classId) = 0;
    virtual tresult setIoMode(int32_t mode) = 0;
    virtual int32_t getBusCount(int32_t type, int32_t dir) = 0;
    virtual tresult getBusInfo(int32_t type, int32_t dir, int32_t index, BusInfo* bus) = 0;
    virtual tresult getRoutingInfo(RoutingInfo* inInfo, RoutingInfo* outInfo) = 0;
    virtual tresult activateBus(int32_t type, int32_t dir, int32_t index, TBool state) = 0;
    virtual tresult setActive(TBool state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    // A host later hands the data written here to IEditController::setComponentState, so the
    // controller must be able to read this format as well.
    virtual tresult getState(IBStream* state) = 0;
};

// Derives from FUnknown and not from IComponent, so a class implementing both has two table
// pointers. queryInterface must return the pointer converted to the requested interface, not the
// address of the object as it stands.
class IAudioProcessor : public FUnknown {
    TZM_VST3_INTERFACE(IAudioProcessor)
    virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32_t numIns,
                                       SpeakerArrangement* outputs, int32_t numOuts) = 0;
    virtual tresult getBusArrangement(int32_t dir, int32_t index, SpeakerArrangement* arr) = 0;
    virtual tresult canProcessSampleSize(int32_t symbolicSampleSize) = 0;
    virtual uint32_t getLatencySamples() = 0;
    // Called while the component is inactive. The usual order is setupProcessing,
    // IComponent::setActive(true), setProcessing(true), then process, and the reverse for
    // stopping.
    virtual tresult setupProcessing(ProcessSetup* setup) = 0;
    virtual tresult setProcessing(TBool state) = 0;
    virtual tresult process(ProcessData* data) = 0;
    virtual uint32_t getTailSamples() = 0;
};

class IProcessContextRequirements : public FUnknown {
    TZM_VST3_INTERFACE(IProcessContextRequirements)
    virtual uint32_t getProcessContextRequirements() = 0;
};

// The automation of one parameter within a block. Points are ordered by sampleOffset, which counts
// from the start of the block.
class IParamValueQueue : public FUnknown {
    TZM_VST3_INTERFACE(IParamValueQueue)
    virtual ParamID getParameterId() = 0;
    virtual int32_t getPointCount() = 0;
    virtual tresult getPoint(int32_t index, int32_t* sampleOffset, ParamValue* value) = 0;
    virtual tresult addPoint(int32_t sampleOffset, ParamValue value, int32_t* index) = 0;
};

// Holds one queue for each parameter that changed. A processor loops over getParameterCount,
// fetches each queue and then reads its points; a parameter without a queue keeps its value.
class IParameterChanges : public FUnknown {
    TZM_VST3_INTERFACE(IParameterChanges)
    virtual int32_t getParameterCount() = 0;
    virtual IParamValueQueue* getParameterData(int32_t index) = 0;
    virtual IParamValueQueue* addParameterData(const ParamID* id, int32_t* index) = 0;
};

// The controller's way back to the host. An edit is beginEdit, one or more performEdit calls and
// endEdit with the same id, so that the host can record it as one gesture.
class IComponentHandler : public FUnknown {
    TZM_VST3_INTERFACE(IComponentHandler)
    virtual tresult beginEdit(ParamID id) = 0;
    virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult endEdit(ParamID id) = 0;
    virtual tresult restartComponent(int32_t flags) = 0;
};

class IUnitHandler : public FUnknown {
    TZM_VST3_INTERFACE(IUnitHandler)
    virtual tresult notifyUnitSelection(int32_t unitId) = 0;
    virtual tresult notifyProgramListChange(int32_t listId, int32_t programIndex) = 0;
};

// Breaks a cycle: IPlugView::setFrame takes an IPlugFrame, whose resizeView takes an IPlugView.
class IPlugFrame;

class IPlugView : public FUnknown {
    TZM_VST3_INTERFACE(IPlugView)
    virtual tresult isPlatformTypeSupported(const char* type) = 0;
    // type tells how to interpret parent, for example as a HWND. The view must have taken its
    // window out of the parent when removed returns.
    virtual tresult attached(void* parent, const char* type) = 0;
    virtual tresult removed() = 0;
    virtual tresult onWheel(float distance) = 0;
    virtual tresult onKeyDown(char16 key, int16_t keyCode, int16_t modifiers) = 0;
    virtual tresult onKeyUp(char16 key, int16_t keyCode, int16_t modifiers) = 0;
    virtual tresult getSize(ViewRect* size) = 0;
    virtual tresult onSize(ViewRect* newSize) = 0;
    virtual tresult onFocus(TBool state) = 0;
    virtual tresult setFrame(IPlugFrame* frame) = 0;
    virtual tresult canResize() = 0;
    // In and out: the view changes rect to the nearest size it accepts, and the host reads it
    // back.
    virtual tresult checkSizeConstraint(ViewRect* rect) = 0;
};

class IPlugFrame : public FUnknown {
    // TZM_VST3_INTERFACE leaves the access public, which is why the method after it needs no
    // specifier. The host answers a resize request by calling onSize on the view.
    TZM_VST3_INTERFACE(IPlugFrame)
    virtual tresult resizeView(IPlugView* view, ViewRect* newSize) = 0;
};

// The editing half of a plug-in, working with normalized values from 0 to 1. setComponentState
// receives the processor's data, whereas setState and getState handle what belongs to the
// controller alone.
class IEditController : public IPluginBase {
    TZM_VST3_INTERFACE(IEditController)
    virtual tresult setComponentState(IBStream* state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
    virtual int32_t getParameterCount() = 0;
    virtual tresult getParameterInfo(int32_t paramIndex, ParameterInfo* info) = 0;
    // No buffer size is passed. The destination is a String128, so the text must fit in 128 units
    // including its terminating zero.
    virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, char16* string) = 0;
    virtual tresult getParamValueByString(ParamID id, char16* string, ParamValue* valueNormalized) = 0;
    virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue getParamNormalized(ParamID id) = 0;
    // Brings the controller up to date with a value the host already knows. Answering with
    // performEdit would send the change back and could start a loop.
    virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
    // The caller receives a reference it must release, or null when there is no view for the name.
    virtual IPlugView* createView(const char* name) = 0;
};

class IEditController2 : public FUnknown {
    TZM_VST3_INTERFACE(IEditController2)
    virtual tresult setKnobMode(int32_t mode) = 0;
    virtual tresult openHelp(TBool onlyCheck) = 0;
    virtual tresult openAboutBox(TBool onlyCheck) = 0;
};

class IUnitInfo : public FUnknown {
    TZM_VST3_INTERFACE(IUnitInfo)
    virtual int32_t getUnitCount() = 0;
    virtual tresult getUnitInfo(int32_t unitIndex, UnitInfo* info) = 0;
    virtual int32_t getProgramListCount() = 0;
    // Takes a position from 0 to getProgramListCount() - 1, while getProgramName and its
    // neighbours take the id reported in ProgramListInfo. The two numbers need not agree.
    virtual tresult getProgramListInfo(int32_t listIndex, ProgramListInfo* info) = 0;
    virtual tresult getProgramName(int32_t listId, int32_t programIndex, char16* name) = 0;
    virtual tresult getProgramInfo(int32_t listId, int32_t programIndex, const char* attributeId,
                                   char16* attributeValue) = 0;
    virtual tresult hasProgramPitchNames(int32_t listId, int32_t programIndex) = 0;
    virtual tresult getProgramPitchName(int32_t listId, int32_t programIndex, int16_t midiPitch,
                                        char16* name) = 0;
    virtual int32_t getSelectedUnit() = 0;
    virtual tresult selectUnit(int32_t unitId) = 0;
    virtual tresult getUnitByBus(int32_t type, int32_t dir, int32_t busIndex, int32_t channel,
                                 int32_t* unitId) = 0;
    virtual tresult setUnitProgramData(int32_t listOrUnitId, int32_t programIndex, IBStream* data) = 0;
};

class IAttributeList : public FUnknown {
    TZM_VST3_INTERFACE(IAttributeList)
    virtual tresult setInt(const char* id, int64_t value) = 0;
    virtual tresult getInt(const char* id, int64_t* value) = 0;
    virtual tresult setFloat(const char* id, double value) = 0;
    virtual tresult getFloat(const char* id, double* value) = 0;
    virtual tresult setString(const char* id, const char16* string) = 0;
    // The size is in bytes, not characters: a String128 destination is passed as 256.
    virtual tresult getString(const char* id, char16* string, uint32_t sizeInBytes) = 0;
    virtual tresult setBinary(const char* id, const void* data, uint32_t sizeInBytes) = 0;
    // Returns a pointer into data held by the list instead of filling a buffer, so copy the bytes
    // if they are needed after the list is gone.
    virtual tresult getBinary(const char* id, const void** data, uint32_t* sizeInBytes) = 0;
};

class IMessage : public FUnknown {
    TZM_VST3_INTERFACE(IMessage)
    virtual const char* getMessageID() = 0;
    virtual void setMessageID(const char* id) = 0;
    virtual IAttributeList* getAttributes() = 0;
};

// Links the processor and the controller. Messages go through notify, and the other side may be a
// proxy of the host, so do not cast it to a class of your own.
class IConnectionPoint : public FUnknown {
    TZM_VST3_INTERFACE(IConnectionPoint)
    virtual tresult connect(IConnectionPoint* other) = 0;
    virtual tresult disconnect(IConnectionPoint* other) = 0;
    virtual tresult notify(IMessage* message) = 0;
};

class IHostApplication : public FUnknown {
    TZM_VST3_INTERFACE(IHostApplication)
    virtual tresult getName(char16* name) = 0;
    virtual tresult createInstance(char* cid, char* iid, void** obj) = 0;
};

class IEventHandler : public FUnknown {
    TZM_VST3_INTERFACE(IEventHandler)
    virtual void onFDIsSet(int fd) = 0;
};

class ITimerHandler : public FUnknown {
    TZM_VST3_INTERFACE(ITimerHandler)
    virtual void onTimer() = 0;
};

// On Linux the host owns the event loop. An editor registers its file descriptors and timers here
// and must unregister them before the handlers are destroyed.
class IRunLoop : public FUnknown {
    TZM_VST3_INTERFACE(IRunLoop)
    virtual tresult registerEventHandler(IEventHandler* handler, int fd) = 0;
    virtual tresult unregisterEventHandler(IEventHandler* handler) = 0;
    virtual tresult registerTimer(ITimerHandler* handler, uint64_t milliseconds) = 0;
    virtual tresult unregisterTimer(ITimerHandler* handler) = 0;
};

#undef TZM_VST3_INTERFACE

// Module entry points (extern "C", plain C calling convention).
using GetFactoryProc = IPluginFactory* (*)();
using ModuleEntryProc = bool (*)(void*);
using ModuleExitProc = bool (*)();
using InitDllProc = bool (*)();
using ExitDllProc = bool (*)();

// ---------------------------------------------------------------------------------------------
// Pins

static_assert(sizeof(char16) == 2 && sizeof(TBool) == 1 && sizeof(TUID) == 16 && sizeof(String128) == 256);
static_assert(sizeof(void*) == 8, "64-bit targets only");

// Turns the names into the error text, so a shifted field is reported as, for example,
// PFactoryInfo.url.
#define TZM_VST3_PIN(type, field, offset) static_assert(offsetof(type, field) == (offset), #type "." #field)
static_assert(sizeof(PFactoryInfo) == 452 && alignof(PFactoryInfo) == 4);
TZM_VST3_PIN(PFactoryInfo, url, 64);
TZM_VST3_PIN(PFactoryInfo, email, 320);
TZM_VST3_PIN(PFactoryInfo, flags, 448);
static_assert(sizeof(PClassInfo) == 116 && alignof(PClassInfo) == 4);
TZM_VST3_PIN(PClassInfo, cardinality, 16);
TZM_VST3_PIN(PClassInfo, category, 20);
TZM_VST3_PIN(PClassInfo, name, 52);
// The 116 bytes shared with PClassInfo, then 4 + 128 + 3 * 64, give 440.
static_assert(sizeof(PClassInfo2) == 440 && alignof(PClassInfo2) == 4);
TZM_VST3_PIN(PClassInfo2, classFlags, 116);
TZM_VST3_PIN(PClassInfo2, subCategories, 120);
TZM_VST3_PIN(PClassInfo2, vendor, 248);
TZM_VST3_PIN(PClassInfo2, version, 312);
TZM_VST3_PIN(PClassInfo2, sdkVersion, 376);
// Four texts of 64 characters double in width, which adds 4 * 64 = 256 bytes to the 440 of
// PClassInfo2.
static_assert(sizeof(PClassInfoW) == 696 && alignof(PClassInfoW) == 4);
TZM_VST3_PIN(PClassInfoW, name, 52);
TZM_VST3_PIN(PClassInfoW, classFlags, 180);
TZM_VST3_PIN(PClassInfoW, subCategories, 184);
TZM_VST3_PIN(PClassInfoW, vendor, 312);
TZM_VST3_PIN(PClassInfoW, version, 440);
TZM_VST3_PIN(PClassInfoW, sdkVersion, 568);
// The three integers end at 12 and the double needs a multiple of 8, so four bytes of padding
// bring it to 16 and the size to 24.
static_assert(sizeof(ProcessSetup) == 24 && alignof(ProcessSetup) == 8);
TZM_VST3_PIN(ProcessSetup, symbolicSampleSize, 4);
TZM_VST3_PIN(ProcessSetup, maxSamplesPerBlock, 8);
TZM_VST3_PIN(ProcessSetup, sampleRate, 16);
static_assert(sizeof(AudioBusBuffers) == 24 && alignof(AudioBusBuffers) == 8);
TZM_VST3_PIN(AudioBusBuffers, silenceFlags, 8);
TZM_VST3_PIN(AudioBusBuffers, channelBuffers32, 16);
TZM_VST3_PIN(AudioBusBuffers, channelBuffers64, 16);
static_assert(sizeof(ProcessData) == 80 && alignof(ProcessData) == 8);
TZM_VST3_PIN(ProcessData, numSamples, 8);
TZM_VST3_PIN(ProcessData, numInputs, 12);
TZM_VST3_PIN(ProcessData, numOutputs, 16);
TZM_VST3_PIN(ProcessData, inputs, 24);
TZM_VST3_PIN(ProcessData, outputs, 32);
TZM_VST3_PIN(ProcessData, inputParameterChanges, 40);
TZM_VST3_PIN(ProcessData, outputParameterChanges, 48);
TZM_VST3_PIN(ProcessData, inputEvents, 56);
TZM_VST3_PIN(ProcessData, outputEvents, 64);
TZM_VST3_PIN(ProcessData, processContext, 72);
static_assert(sizeof(BusInfo) == 276 && alignof(BusInfo) == 4);
TZM_VST3_PIN(BusInfo, channelCount, 8);
TZM_VST3_PIN(BusInfo, name, 12);
TZM_VST3_PIN(BusInfo, busType, 268);
TZM_VST3_PIN(BusInfo, flags, 272);
static_assert(sizeof(RoutingInfo) == 12);
// The id and three 256-byte strings end at 4 + 768 = 772. stepCount fills the gap up to 776, where
// the double is aligned without padding.
static_assert(sizeof(ParameterInfo) == 792 && alignof(ParameterInfo) == 8);
TZM_VST3_PIN(ParameterInfo, title, 4);
TZM_VST3_PIN(ParameterInfo, shortTitle, 260);
TZM_VST3_PIN(ParameterInfo, units, 516);
TZM_VST3_PIN(ParameterInfo, stepCount, 772);
TZM_VST3_PIN(ParameterInfo, defaultNormalizedValue, 776);
TZM_VST3_PIN(ParameterInfo, unitId, 784);
TZM_VST3_PIN(ParameterInfo, flags, 788);
static_assert(sizeof(FrameRate) == 8 && sizeof(Chord) == 4 && alignof(Chord) == 2);
// samplesToNextClock ends at 108; the alignment of the doubles rounds the size up to 112.
static_assert(sizeof(ProcessContext) == 112 && alignof(ProcessContext) == 8);
TZM_VST3_PIN(ProcessContext, sampleRate, 8);
TZM_VST3_PIN(ProcessContext, projectTimeSamples, 16);
TZM_VST3_PIN(ProcessContext, systemTime, 24);
TZM_VST3_PIN(ProcessContext, continousTimeSamples, 32);
TZM_VST3_PIN(ProcessContext, projectTimeMusic, 40);
TZM_VST3_PIN(ProcessContext, tempo, 72);
TZM_VST3_PIN(ProcessContext, timeSigNumerator, 80);
TZM_VST3_PIN(ProcessContext, chord, 88);
TZM_VST3_PIN(ProcessContext, smpteOffsetSubframes, 92);
TZM_VST3_PIN(ProcessContext, frameRate, 96);
TZM_VST3_PIN(ProcessContext, samplesToNextClock, 104);
static_assert(sizeof(ViewRect) == 16);
static_assert(sizeof(UnitInfo) == 268 && alignof(UnitInfo) == 4);
TZM_VST3_PIN(UnitInfo, name, 8);
TZM_VST3_PIN(UnitInfo, programListId, 264);
static_assert(sizeof(ProgramListInfo) == 264);
TZM_VST3_PIN(ProgramListInfo, name, 4);
TZM_VST3_PIN(ProgramListInfo, programCount, 260);
#undef TZM_VST3_PIN

// Every interface is one table pointer.
static_assert(sizeof(IComponent) == 8 && sizeof(IAudioProcessor) == 8 && sizeof(IEditController) == 8);

// Identifier bytes on both targets (the worked example and two interfaces, in each layout).
constexpr Uid kUidExampleLinux = {
    {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x02, 0x46, 0x8A, 0xCE, 0x13, 0x57, 0x9B, 0xDF}};
constexpr Uid kUidExampleWindows = {
    {0x67, 0x45, 0x23, 0x01, 0xAB, 0x89, 0xEF, 0xCD, 0x02, 0x46, 0x8A, 0xCE, 0x13, 0x57, 0x9B, 0xDF}};
static_assert(makeUid(0x01234567, 0x89ABCDEF, 0x02468ACE, 0x13579BDF, false) == kUidExampleLinux);
static_assert(makeUid(0x01234567, 0x89ABCDEF, 0x02468ACE, 0x13579BDF, true) == kUidExampleWindows);
// Passes the words of IComponent with the Windows layout requested explicitly, so a Linux build
// checks this order too.
static_assert(makeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802, true) ==
              Uid{{0x31, 0xFF, 0x31, 0xE8, 0xD5, 0xF2, 0x01, 0x43, 0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78,
                   0x02}});
#if TZM_VST3_WINDOWS
// Under the Windows layout byte 0 is the lowest byte of the first word: 0xE831FF31 starts with
// 0x31. The Linux branch expects the highest, 0xE8.
static_assert(iid::IComponent.bytes[0] == 0x31 && iid::IAudioProcessor.bytes[0] == 0x99 &&
              iid::IEditController.bytes[0] == 0xE3 && iid::IPluginFactory.bytes[0] == 0x1C);
static_assert(kNoInterface == static_cast<tresult>(0x80004002u) &&
              kInvalidArgument == static_cast<tresult>(0x80070057u));
#else
static_assert(iid::IComponent.bytes[0] == 0xE8 && iid::IAudioProcessor.bytes[0] == 0x42 &&
              iid::IEditController.bytes[0] == 0xDC && iid::IPluginFactory.bytes[0] == 0x7A);
static_assert(kNoInterface == -1 && kInvalidArgument == 2 && kNotImplemented == 3);
#endif
// Stands outside the platform branches because bytes 8 to 15 are not rearranged on either
// platform.
static_assert(iid::FUnknown.bytes[8] == 0xC0 && iid::FUnknown.bytes[15] == 0x46);
#if TZM_VST3_WINDOWS
static_assert(iid::IConnectionPoint.bytes[0] == 0x6F && iid::IMessage.bytes[0] == 0x3B);
#else
static_assert(iid::IConnectionPoint.bytes[0] == 0x70 && iid::IMessage.bytes[0] == 0x93);
#endif
static_assert(kIsProgramChange == 0x8000 && kIsBypass == 0x10000 && kParamValuesChanged == 0x4);
static_assert(kArrStereo == (kSpeakerL | kSpeakerR) && kArrMono == kSpeakerM);

} // namespace vst3
