// The VST 3 bundle through its exported entry points in our test host: module and factory, class
// ids, buses, parameters and texts, sample-accurate changes against the linked effect, the program
// parameter, state (round trip, streams placed mid-way, short reads, refusals, a load that is never
// processed, a load while active against the host's newer change, bypass), flushes, silence flags,
// sample rates, host orders and long blocks with missing channel pointers.
#include "Vst3Fixture.h"

#include "DeEsser.h"
#include "DeEsserParameterIndex.h"
#include "ZTEffect.h"

#include <cmath>
#include <thread>

#include <dlfcn.h>

using namespace vst3;

namespace {

// The interfaces take class and interface ids as const char*, yet the argument is 16 raw bytes and
// not text: it has no terminator and may hold zeros. The pointer leads into u itself, so u has to
// live until the call that uses it is over.
const char* uidBytes(const Uid& u) {
    return reinterpret_cast<const char*>(u.bytes);
}

// The effect linked in, prepared as the processor prepares it.
std::unique_ptr<ZTEffect> linkedEffect(int32_t channels, double rate, int32_t block) {
    // The arguments of createDeEsser stay the same whatever channels says; the channel count
    // reaches the effect through setChannelConfig alone. The rate is narrowed to float, so a
    // reference gives equal bits only for a processor that hands its rate on in the same way.
    std::unique_ptr<ZTEffect> e(createDeEsser(2, 0));
    e->setSampleRateAndBlockSize(static_cast<float>(rate), block);
    e->setChannelConfig(channels, channels);
    return e;
}

// The bytes of one factory preset, cut to the size the effect reports. preset counts from 0 over
// the factory presets, while the Program parameter has "Default" at 0, so program p matches
// presetRecord(p - 1). The index has to exist, as the reported size becomes the length without a
// further look.
std::vector<uint8_t> presetRecord(int32_t preset) {
    std::unique_ptr<ZTEffect> e(createDeEsser(2, 0));
    char name[64] = {};
    std::vector<uint8_t> record(256);
    const int32_t size = e->getFactoryPreset(preset, name, 63, record.data(), 256);
    record.resize(static_cast<size_t>(size));
    return record;
}

// The effect's part of a saved state. A full state is 104 bytes: 96 of the effect's record, then 8
// of the bypass record. The argument must hold at least 96 bytes; a bare preset record does as
// well as a full state.
std::vector<uint8_t> recordOf(const std::vector<uint8_t>& state) {
    return std::vector<uint8_t>(state.begin(), state.begin() + 96);
}

// The state the processor saves once the effect's own reader has read stream on top of the record
// base: the record it then writes, and the bypass record, off.
std::vector<uint8_t> readerResultOf(ZTEffect& reader, const std::vector<uint8_t>& base,
                                    const std::vector<uint8_t>& stream) {
    // The base goes in first because the instance under test has loaded the same record before it
    // meets the stream. Both sides then start from equal values, and what the stream adds or
    // leaves alone can be compared byte for byte.
    reader.readState(base.data(), static_cast<int32_t>(base.size()), false);
    EXPECT_GT(reader.readState(stream.data(), static_cast<int32_t>(stream.size()), false), 0);
    std::vector<uint8_t> state(96);
    reader.writeState(state.data(), 96);
    // Tag and a 32-bit zero, which brings the 96 bytes to 104. The last byte, index 103, is the
    // one that turns to 1 when the bypass is on.
    state.insert(state.end(), {'B', 'y', 'p', 's', 0, 0, 0, 0});
    return state;
}

TEST(Vst3Module, EntryAndExitAreCountedAndTheFactoryIsOneObject) {
    auto module = loadVst3Module();
    ASSERT_TRUE(module);
    // With RTLD_NOLOAD dlopen gives a handle only for a library that is in the process already, so
    // the symbols below come from the very copy the Module uses and not from a second one. The
    // handle still counts as a reference and needs its dlclose.
    void* handle = dlopen(module->binary().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_TRUE(handle);
    auto entry = reinterpret_cast<ModuleEntryProc>(dlsym(handle, "ModuleEntry"));
    auto exit = reinterpret_cast<ModuleExitProc>(dlsym(handle, "ModuleExit"));
    auto get = reinterpret_cast<GetFactoryProc>(dlsym(handle, "GetPluginFactory"));
    ASSERT_TRUE(entry && exit && get);
    // A second entry on top of the one the Module made. The single exit() below pairs with it, so
    // the Module's own entry is still open when module.reset() comes to close it.
    EXPECT_TRUE(entry(handle));
    IPluginFactory* again = get();
    EXPECT_EQ(again, module->factory());
    // GetPluginFactory hands out a reference with each call. This one is given back here, while
    // the Module keeps the one behind factory().
    again->release();
    EXPECT_TRUE(exit());
    dlclose(handle);
    // The module's own exit comes with the Module; a surplus one is refused, not crashed on.
    module.reset();
    handle = dlopen(vst3BundlePath().append("/Contents/x86_64-linux/TZMDeEsser.so").c_str(),
                    RTLD_NOW | RTLD_NOLOAD);
    ASSERT_TRUE(handle);
    exit = reinterpret_cast<ModuleExitProc>(dlsym(handle, "ModuleExit"));
    // Entries and exits are even by now: the Module took one of each and the test another. This
    // exit has no entry left to match and must return false. The assert above also demands that
    // the library is still mapped after the Module has gone.
    EXPECT_FALSE(exit());
    dlclose(handle);
}

TEST(Vst3Factory, ClassesAsHostsListThem) {
    auto module = loadVst3Module();
    ASSERT_TRUE(module);
    IPluginFactory* f = module->factory();
    PFactoryInfo info{};
    ASSERT_EQ(f->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "TZM");
    EXPECT_EQ(info.flags, kUnicode);
    ASSERT_EQ(f->countClasses(), 4);
    void* obj = nullptr;
    // The wider class infos are asked of the same factory object through its newest face. The
    // reference that comes with f3 is released at the end of the test, after the calls that use f
    // remain valid through the Module.
    ASSERT_EQ(f->queryInterface(uidBytes(iid::IPluginFactory3), &obj), kResultOk);
    auto* f3 = static_cast<IPluginFactory3*>(obj);
    struct Expected {
        const char* category;
        const char* name;
        const char* sub;
    } expected[4] = {{kVstAudioEffectClass, kStereoName, "Fx|Dynamics"},
                     {kVstComponentControllerClass, kStereoName, ""},
                     {kVstAudioEffectClass, kMonoName, "Fx|Dynamics"},
                     {kVstComponentControllerClass, kMonoName, ""}};
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        PClassInfo2 c2{};
        PClassInfoW cw{};
        ASSERT_EQ(f3->getClassInfo2(i, &c2), kResultOk);
        ASSERT_EQ(f3->getClassInfoUnicode(i, &cw), kResultOk);
        EXPECT_STREQ(c2.category, expected[i].category);
        EXPECT_STREQ(c2.name, expected[i].name);
        EXPECT_STREQ(c2.subCategories, expected[i].sub);
        EXPECT_STREQ(c2.vendor, "TZM");
        EXPECT_STREQ(c2.version, "1.1.0");
        EXPECT_STREQ(c2.sdkVersion, "VST 3.8.0");
        EXPECT_EQ(c2.cardinality, kManyInstances);
        // The id is compared with memcmp over 16 bytes, since it is binary and a string comparison
        // would stop at the first zero. Both kinds of class info must name the same class at the
        // same index.
        EXPECT_EQ(std::memcmp(cw.cid, c2.cid, 16), 0);
        EXPECT_EQ(vst3host::narrow(cw.name), c2.name);
        EXPECT_EQ(vst3host::narrow(cw.version), "1.1.0");
    }
    PClassInfo c{};
    EXPECT_EQ(f->getClassInfo(4, &c), kInvalidArgument);
    EXPECT_EQ(f->getClassInfo(-1, &c), kInvalidArgument);
    // An unknown class and an interface the class does not have.
    obj = reinterpret_cast<void*>(1);
    // An interface id stands in the place of the class id: well formed, but no class has it. obj
    // was set to a non-null value first, so finding nullptr afterwards shows that the factory
    // cleared it and did not just leave it alone.
    EXPECT_NE(f->createInstance(uidBytes(iid::IComponent), uidBytes(iid::IComponent), &obj), kResultOk);
    EXPECT_EQ(obj, nullptr);
    PClassInfo first{};
    f->getClassInfo(0, &first);
    // Class 0 is the stereo processor. Processor and controller are separate classes here, so
    // asking the processor for IEditController has to end in kNoInterface and must not yield an
    // object.
    EXPECT_EQ(f->createInstance(first.cid, uidBytes(iid::IEditController), &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    f3->release();
}

// The class ids are fixed forever; the stereo ones are derived from the VST 2.4 plug-in.
TEST(Vst3Factory, ClassIdsInTheBytesOfEachPlatform) {
    // One id in four forms. On Linux the bytes follow the words from the highest byte down. On
    // Windows the first word is reversed as a whole and the second in halves: 56535454 5A443174
    // lies in memory as 54 54 53 56, 44 5A 74 31. The last eight bytes are the same on both, and
    // so is the text.
    struct Case {
        uint32_t words[4];
        const char* text;
        uint8_t linux[16];
        uint8_t windows[16];
    } cases[] = {
        {{0x56535454, 0x5A443174, 0x7A6D2064, 0x652D6573},
         "565354545A4431747A6D2064652D6573",
         {0x56, 0x53, 0x54, 0x54, 0x5A, 0x44, 0x31, 0x74, 0x7A, 0x6D, 0x20, 0x64, 0x65, 0x2D, 0x65, 0x73},
         {0x54, 0x54, 0x53, 0x56, 0x44, 0x5A, 0x74, 0x31, 0x7A, 0x6D, 0x20, 0x64, 0x65, 0x2D, 0x65, 0x73}},
        {{0x56534554, 0x5A443174, 0x7A6D2064, 0x652D6573},
         "565345545A4431747A6D2064652D6573",
         {0x56, 0x53, 0x45, 0x54, 0x5A, 0x44, 0x31, 0x74, 0x7A, 0x6D, 0x20, 0x64, 0x65, 0x2D, 0x65, 0x73},
         {0x54, 0x45, 0x53, 0x56, 0x44, 0x5A, 0x74, 0x31, 0x7A, 0x6D, 0x20, 0x64, 0x65, 0x2D, 0x65, 0x73}},
        {{0x309587B8, 0x5C464B40, 0xEE28990C, 0x6FF1E879},
         "309587B85C464B40EE28990C6FF1E879",
         {0x30, 0x95, 0x87, 0xB8, 0x5C, 0x46, 0x4B, 0x40, 0xEE, 0x28, 0x99, 0x0C, 0x6F, 0xF1, 0xE8, 0x79},
         {0xB8, 0x87, 0x95, 0x30, 0x46, 0x5C, 0x40, 0x4B, 0xEE, 0x28, 0x99, 0x0C, 0x6F, 0xF1, 0xE8, 0x79}},
        {{0xE91C504A, 0x6FA9566E, 0xED37DB45, 0x923565DA},
         "E91C504A6FA9566EED37DB45923565DA",
         {0xE9, 0x1C, 0x50, 0x4A, 0x6F, 0xA9, 0x56, 0x6E, 0xED, 0x37, 0xDB, 0x45, 0x92, 0x35, 0x65, 0xDA},
         {0x4A, 0x50, 0x1C, 0xE9, 0xA9, 0x6F, 0x6E, 0x56, 0xED, 0x37, 0xDB, 0x45, 0x92, 0x35, 0x65, 0xDA}},
    };
    // The derivation: 'VST' / 'VSE', the unique id 'TZD1', the lower-cased first nine characters.
    const char name[] = "tzm de-es";
    // The 16 bytes split into 3 of prefix, 4 of unique id and 9 of name, hence the offsets 3 and
    // 7. The check works on the Linux bytes, where the characters stand in reading order; in the
    // Windows form the first eight are shuffled.
    EXPECT_EQ(std::memcmp(cases[0].linux + 3, "TZD1", 4), 0);
    EXPECT_EQ(std::memcmp(cases[0].linux + 7, name, 9), 0);
    auto module = loadVst3Module();
    ASSERT_TRUE(module);
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].text);
        const Case& k = cases[i];
        const Uid l = makeUid(k.words[0], k.words[1], k.words[2], k.words[3], false);
        const Uid w = makeUid(k.words[0], k.words[1], k.words[2], k.words[3], true);
        EXPECT_EQ(std::memcmp(l.bytes, k.linux, 16), 0);
        EXPECT_EQ(std::memcmp(w.bytes, k.windows, 16), 0);
        char text[33];
        // The buffer holds 32 hexadecimal digits and the terminator. The last argument names the
        // byte order of the id, and it has to agree with the one given to makeUid: only then do
        // both layouts print the same text.
        uidText(l, text, false);
        EXPECT_STREQ(text, k.text);
        uidText(w, text, true);
        EXPECT_STREQ(text, k.text);
        PClassInfo c{};
        ASSERT_EQ(module->factory()->getClassInfo(i, &c), kResultOk);
        // The cases stand in the factory's order: stereo processor, stereo controller, mono
        // processor, mono controller. A class added or moved in the factory shifts this index, and
        // with it the choice between cases[1] and cases[3] below.
        EXPECT_EQ(std::memcmp(c.cid, k.linux, 16), 0) << "the module's class " << i;
    }
    // Each processor names its controller.
    for (const char* cls : {kStereoName, kMonoName}) {
        auto instance = makeVst3Instance(*module, cls);
        ASSERT_TRUE(instance);
        char controller[16];
        ASSERT_EQ(instance->component->getControllerClassId(controller), kResultOk);
        // The comparison with kStereoName is one of addresses, not of text. It holds because the
        // loop's list contains the constants themselves; a name copied into another buffer would
        // take the mono branch.
        EXPECT_EQ(std::memcmp(controller, cls == kStereoName ? cases[1].linux : cases[3].linux, 16), 0);
    }
}

// Slot numbers as the interface publishes them, called through the raw table of each face: a
// slot out of place in our declarations would call another function here.
template <typename R, typename... A>
R callSlot(void* face, int slot, A... args) {
    // An interface pointer leads to an object whose first word is the address of its function
    // table. The entry is called as a plain function with the object as first argument, which is
    // how member functions are called on this platform. The argument types are deduced from the
    // call, so each caller must spell the exact type the method takes, as int32_t{kAudio} does for
    // an enumerator.
    void** table = *static_cast<void***>(face);
    return reinterpret_cast<R (*)(void*, A...)>(table[slot])(face, args...);
}

TEST(Vst3Abi, SlotsAsPublished) {
    auto module = loadVst3Module();
    ASSERT_TRUE(module);
    void* factory = module->factory();
    // Slots 0 to 2 belong to queryInterface, addRef and release in every interface, so the
    // factory's own methods start at 3. The count is tried first because it needs no pointer.
    EXPECT_EQ(callSlot<int32_t>(factory, 4), 4); // countClasses
    PFactoryInfo info{};
    EXPECT_EQ(callSlot<tresult>(factory, 3, &info), kResultOk); // getFactoryInfo
    EXPECT_STREQ(info.vendor, "TZM");
    auto instance = makeVst3Instance(*module);
    ASSERT_TRUE(instance);
    // The pointer turns into void* straight from its own interface type, and this matters: an
    // object with several interfaces has one table for each, and a pointer taken from another face
    // would index the wrong one. IComponent's own methods begin at 5, after the two of the plug-in
    // base.
    void* component = instance->component;
    EXPECT_EQ(callSlot<int32_t>(component, 7, int32_t{kAudio}, int32_t{kOutput}), 1); // getBusCount
    char cid[16];
    EXPECT_EQ(callSlot<tresult>(component, 5, cid), kResultOk); // getControllerClassId
    vst3host::MemoryStream stream;
    EXPECT_EQ(callSlot<tresult>(component, 13, static_cast<IBStream*>(&stream)), kResultOk); // getState
    // 96 bytes of the effect's record and 8 of the bypass record. An untouched instance writes the
    // full length too.
    EXPECT_EQ(stream.data.size(), 104u);
    void* processor = instance->processor;
    EXPECT_EQ(callSlot<tresult>(processor, 5, int32_t{kSample64}), kResultTrue); // canProcessSampleSize
    EXPECT_EQ(callSlot<uint32_t>(processor, 10), kNoTail);                       // getTailSamples
    void* controller = instance->controller;
    EXPECT_EQ(callSlot<int32_t>(controller, 8), 8);                       // getParameterCount
    EXPECT_EQ(callSlot<double>(controller, 14, kIdActive), 1.0);          // getParamNormalized
    // The knob runs from 0 to 20 in plain units, so 1.0 gives 20 and, the other way round, 5 gives
    // 5 / 20 = 0.25. With slots 12 and 13 swapped these would read 0.05 and 100, so the values
    // tell the two directions apart.
    EXPECT_EQ(callSlot<double>(controller, 12, kIdReduction, 1.0), 20.0); // normalizedParamToPlain
    EXPECT_EQ(callSlot<double>(controller, 13, kIdReduction, 5.0), 0.25); // plainParamToNormalized
    void* units = nullptr;
    ASSERT_EQ(instance->controller->queryInterface(uidBytes(iid::IUnitInfo), &units), kResultOk);
    EXPECT_EQ(callSlot<int32_t>(units, 5), 1); // getProgramListCount
    EXPECT_EQ(callSlot<int32_t>(units, 3), 1); // getUnitCount
    static_cast<FUnknown*>(units)->release();
}

TEST(Vst3Processor, BusesAndArrangements) {
    auto module = loadVst3Module();
    ASSERT_TRUE(module);
    for (const auto& [name, channels] : {std::pair{kStereoName, 2}, std::pair{kMonoName, 1}}) {
        SCOPED_TRACE(name);
        auto instance = makeVst3Instance(*module, name);
        ASSERT_TRUE(instance);
        IComponent* c = instance->component;
        IAudioProcessor* p = instance->processor;
        EXPECT_EQ(c->getBusCount(kAudio, kInput), 1);
        EXPECT_EQ(c->getBusCount(kAudio, kOutput), 1);
        EXPECT_EQ(c->getBusCount(kEvent, kInput), 0);
        BusInfo bus{};
        ASSERT_EQ(c->getBusInfo(kAudio, kOutput, 0, &bus), kResultOk);
        EXPECT_EQ(bus.channelCount, channels);
        EXPECT_EQ(bus.busType, kMain);
        EXPECT_FALSE(vst3host::narrow(bus.name).empty());
        EXPECT_EQ(c->getBusInfo(kAudio, kOutput, 1, &bus), kInvalidArgument);
        const SpeakerArrangement ours = channels == 2 ? kArrStereo : kArrMono;
        const SpeakerArrangement other = channels == 2 ? kArrMono : kArrStereo;
        SpeakerArrangement in = ours, out = ours;
        // The class's own arrangement is accepted first. The same call with the other width must
        // then be refused with kResultFalse, and getBusArrangement shows that the refusal changed
        // nothing: each class has a fixed width.
        EXPECT_EQ(p->setBusArrangements(&in, 1, &out, 1), kResultTrue);
        in = other;
        out = other;
        EXPECT_EQ(p->setBusArrangements(&in, 1, &out, 1), kResultFalse);
        SpeakerArrangement now = 0;
        ASSERT_EQ(p->getBusArrangement(kOutput, 0, &now), kResultOk);
        EXPECT_EQ(now, ours) << "the nearest offered stays";
        EXPECT_EQ(p->canProcessSampleSize(kSample32), kResultTrue);
        EXPECT_EQ(p->canProcessSampleSize(kSample64), kResultTrue);
        EXPECT_EQ(p->getLatencySamples(), 0u);
        EXPECT_EQ(p->getTailSamples(), kNoTail);
        void* obj = nullptr;
        EXPECT_EQ(c->queryInterface(uidBytes(iid::IProcessContextRequirements), &obj), kResultOk);
        static_cast<FUnknown*>(obj)->release();
    }
}

TEST(Vst3Controller, ParametersAsLv2AndClapListThem) {
    auto module = loadVst3Module();
    ASSERT_TRUE(module);
    struct Row {
        ParamID id;
        const char* title;
        int32_t steps;
        int32_t flags;
    };
    // steps is the number of values less one: 1 for a switch, 3 for the four modes, 9 for ten
    // programs, 0 for a continuous knob. Program is the one row without kCanAutomate. The order is
    // checked as well, since hosts ask by index.
    const std::vector<Row> stereo = {{kIdReduction, "S-Reduction", 0, kCanAutomate},
                                     {kIdActive, "Active", 1, kCanAutomate},
                                     {kIdAuto, "Auto Threshold", 1, kCanAutomate},
                                     {kIdFilter, "Filter", 1, kCanAutomate | kIsList},
                                     {kIdMode, "Mode", 3, kCanAutomate | kIsList},
                                     {kIdSetting, "Setting", 1, kCanAutomate | kIsList},
                                     {kIdBypass, "Bypass", 1, kCanAutomate | kIsBypass},
                                     {kIdProgram, "Program", 9, kIsProgramChange | kIsList}};
    for (const char* name : {kStereoName, kMonoName}) {
        SCOPED_TRACE(name);
        auto instance = makeVst3Instance(*module, name);
        ASSERT_TRUE(instance);
        IEditController* c = instance->controller;
        std::vector<Row> expected = stereo;
        // Mode is the fifth row, so index 4 goes. A row put in before it moves this index. As
        // above, the name is compared by address, which works because the loop runs over the
        // constants.
        if (name == kMonoName) expected.erase(expected.begin() + 4); // no Mode
        ASSERT_EQ(c->getParameterCount(), static_cast<int32_t>(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            ParameterInfo info{};
            ASSERT_EQ(c->getParameterInfo(static_cast<int32_t>(i), &info), kResultOk);
            EXPECT_EQ(info.id, expected[i].id) << i;
            EXPECT_EQ(vst3host::narrow(info.title), expected[i].title);
            EXPECT_EQ(info.stepCount, expected[i].steps) << expected[i].title;
            EXPECT_EQ(info.flags, expected[i].flags) << expected[i].title;
            EXPECT_EQ(info.unitId, kRootUnitId);
            // The default a host is told and the value a new controller shows must agree. The
            // tolerance allows for values that pass through float in the effect before they are
            // read as double.
            EXPECT_NEAR(c->getParamNormalized(info.id), info.defaultNormalizedValue, 1e-7)
                << expected[i].title;
        }
        ParameterInfo info{};
        EXPECT_NE(c->getParameterInfo(static_cast<int32_t>(expected.size()), &info), kResultOk);
        // The range in the units a user reads.
        EXPECT_DOUBLE_EQ(c->normalizedParamToPlain(kIdReduction, 0.0), 0.0);
        EXPECT_DOUBLE_EQ(c->normalizedParamToPlain(kIdReduction, 1.0), 20.0);
    }
}

TEST(Vst3Controller, TextsAndValues) {
    auto module = loadVst3Module();
    ASSERT_TRUE(module);
    auto instance = makeVst3Instance(*module);
    ASSERT_TRUE(instance);
    IEditController* c = instance->controller;
    struct Case {
        ParamID id;
        const char* text;
        bool accepted;
        double normalized;
    } cases[] = {
        {kIdReduction, "10", true, 0.5},  {kIdReduction, "20.00", true, 1.0},
        {kIdReduction, "25", false, 0},   {kIdReduction, "-1", false, 0},
        {kIdReduction, "loud", false, 0}, {kIdMode, "Mid/Side", true, 1.0},
        {kIdMode, "mid", true, 1.0 / 3},  {kIdActive, "On", true, 1.0},
        {kIdActive, "maybe", false, 0},   {kIdBypass, "On", true, 1.0},
        {kIdSetting, "B", true, 1.0},     {kIdProgram, "Default", true, 0.0},
        {0x12345678, "1", false, 0},
    };
    // Plain text goes in and a normalized value comes out: "10" on the range 0 to 20 gives 0.5,
    // and "mid" is step 1 of 3, so 1/3. "25" and "-1" lie outside the range and are refused, not
    // clamped to its ends. The last case has an id that no parameter uses.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        char16 text[128] = {};
        for (int i = 0; k.text[i]; ++i)
            text[i] = static_cast<char16>(k.text[i]);
        // -1 is no normalized value, so it shows whether the call wrote anything: after a refusal
        // it must still be there.
        double value = -1.0;
        const tresult r = c->getParamValueByString(k.id, text, &value);
        EXPECT_EQ(r == kResultOk, k.accepted);
        EXPECT_NEAR(value, k.accepted ? k.normalized : -1.0, 1e-9);
    }
    // Every value of a stepped parameter reads a whole step, and its text is that step's label.
    for (double v = 0.0; v <= 1.0; v += 0.01) {
        ASSERT_EQ(c->setParamNormalized(kIdMode, v), kResultOk);
        const double read = c->getParamNormalized(kIdMode);
        // The four modes sit at 0, 1/3, 2/3 and 1, so three times the value read back must be a
        // whole number, whatever was set. The next check ties the text of the raw value to the
        // text of the step it fell on, so that display and value cannot part.
        EXPECT_DOUBLE_EQ(read * 3, std::round(read * 3)) << v;
        EXPECT_EQ(instance->text(kIdMode, v), instance->text(kIdMode, read)) << v;
    }
    EXPECT_EQ(instance->text(kIdReduction, 0.5), "10.00");
    // 1.5 / 9 lies half a step above program 1 and must still show its name. Ten equal parts give
    // that result (1.11 and 1.67 of ten both fall in part 1), while rounding to the nearest ninth
    // would bring the second value to the edge of program 2.
    EXPECT_EQ(instance->text(kIdProgram, 1.0 / 9), instance->text(kIdProgram, 1.5 / 9));
    // The program list as hosts show it.
    void* obj = nullptr;
    ASSERT_EQ(c->queryInterface(uidBytes(iid::IUnitInfo), &obj), kResultOk);
    auto* units = static_cast<IUnitInfo*>(obj);
    ASSERT_EQ(units->getProgramListCount(), 1);
    ProgramListInfo list{};
    ASSERT_EQ(units->getProgramListInfo(0, &list), kResultOk);
    EXPECT_EQ(list.programCount, 10);
    UnitInfo unit{};
    ASSERT_EQ(units->getUnitInfo(0, &unit), kResultOk);
    // The host finds the programs through the unit: the root unit names the list by id, and that
    // id is what getProgramName expects. An id that differs here would leave the list without an
    // owner.
    EXPECT_EQ(unit.programListId, list.id);
    std::unique_ptr<ZTEffect> e(createDeEsser(2, 0));
    for (int32_t i = 0; i < 10; ++i) {
        String128 name{};
        ASSERT_EQ(units->getProgramName(list.id, i, name), kResultOk);
        char expected[64] = "Default";
        uint8_t record[256];
        // List entry i is factory preset i - 1, and entry 0 keeps the text "Default" from the
        // initializer. The record is fetched along with the name but not used.
        if (i > 0) e->getFactoryPreset(i - 1, expected, 63, record, 256);
        EXPECT_EQ(vst3host::narrow(name), expected);
        EXPECT_EQ(instance->text(kIdProgram, i / 9.0), expected);
    }
    String128 name{};
    EXPECT_NE(units->getProgramName(list.id, 10, name), kResultOk);
    units->release();
}

// Host changes reach the controller without an echo; a switch of "Setting" asks the host to re-read.
TEST(Vst3Controller, HostChangesAreNotEchoed) {
    auto module = loadVst3Module();
    ASSERT_TRUE(module);
    auto instance = makeVst3Instance(*module);
    ASSERT_TRUE(instance);
    IEditController* c = instance->controller;
    // Calls made while the instance was set up are dropped, so the checks below see only what the
    // next changes cause.
    instance->handler.calls.clear();
    c->setParamNormalized(kIdReduction, 0.25);
    c->setParamNormalized(kIdBypass, 1.0);
    EXPECT_TRUE(instance->handler.calls.empty());
    c->setParamNormalized(kIdSetting, 1.0);
    ASSERT_EQ(instance->handler.calls.size(), 1u);
    EXPECT_EQ(instance->handler.calls[0].kind, vst3host::HandlerCall::Restart);
    // The handler keeps the restart flags in its double value field, hence the cast back to an
    // integer. The flag has to stand alone: the values changed, but not the list of parameters.
    EXPECT_EQ(static_cast<int32_t>(instance->handler.calls[0].value), kParamValuesChanged);
    // B holds the defaults; A kept its edit.
    EXPECT_EQ(c->getParamNormalized(kIdReduction), 0.0);
    c->setParamNormalized(kIdSetting, 0.0);
    EXPECT_NEAR(c->getParamNormalized(kIdReduction), 0.25, 1e-7);
    // Setting has gone to B and back, and the bypass is still on. It belongs to neither of the two
    // settings, unlike the reduction, which has a value in each.
    EXPECT_EQ(c->getParamNormalized(kIdBypass), 1.0);
}

// A change in the middle of a block sounds from its own sample on, as in the effect linked in.
TEST(Vst3Processor, ChangesAtTheirSampleOffsets) {
    auto module = loadVst3Module();
    ASSERT_TRUE(module);
    // The offset cuts the block into 1733 and 2363 samples. A processor that moved the change to
    // the start of the block, or to a rounder position, would differ from the reference in its
    // bits.
    constexpr int32_t kFrames = 4096, kAt = 1733;
    for (bool precise : {false, true}) {
        SCOPED_TRACE(precise ? "64-bit" : "32-bit");
        auto instance = makeVst3Instance(*module);
        ASSERT_TRUE(instance);
        ASSERT_TRUE(instance->start(48000, kFrames, precise ? kSample64 : kSample32));
        vst3host::ParameterChanges changes;
        changes.add(kIdReduction, kAt, 0.9);
        changes.add(kIdFilter, kAt, 1.0);
        auto reference = linkedEffect(2, 48000, kFrames);
        reference->prepareToProcess();
        reference->transportStarted();
        // The lambda is instantiated once per sample type; the value of zero is not used, only its
        // type. It must render the instance before anything else touches it, as both the instance
        // and the reference carry their state from one piece to the next.
        const auto render = [&](auto zero) {
            using Sample = decltype(zero);
            auto out = renderThrough<Sample>(*instance, kFrames, &changes);
            // These two signals have to be the ones renderThrough feeds to the instance, or the
            // comparison of bits means nothing.
            std::vector<std::vector<Sample>> in = {testSignal<Sample>(kFrames, 1),
                                                   testSignal<Sample>(kFrames, 2)};
            std::vector<std::vector<Sample>> expected(2, std::vector<Sample>(kFrames));
            // Renders one piece of the reference by moving the channel pointers forward. Each
            // piece ends with blockProcessed, so the reference lives through two short blocks
            // where the host sent a single long one.
            const auto run = [&](int32_t from, int32_t count) {
                const Sample* i[2] = {in[0].data() + from, in[1].data() + from};
                Sample* o[2] = {expected[0].data() + from, expected[1].data() + from};
                if constexpr (sizeof(Sample) == 4)
                    reference->processFloat(i, o, count);
                else
                    reference->processDouble(i, o, count);
                reference->blockProcessed();
            };
            run(0, kAt);
            reference->setParameterNormalized(kParamReduction, 0.9f, false, true);
            reference->setParameterNormalized(kParamFilter, 1.0f, false, true);
            run(kAt, kFrames - kAt);
            // The comparison is exact. A tolerance would hide a change that came a sample late,
            // since the signals would still lie close together.
            EXPECT_TRUE(sameBits(out[0], expected[0]));
            EXPECT_TRUE(sameBits(out[1], expected[1]));
        };
        if (precise)
            render(0.0);
        else
            render(0.0f);
    }
}

// "Setting" and values at one sample: the setting first, whatever the order of the queues.
TEST(Vst3Processor, SettingSwitchGoesBeforeTheValuesOfItsSample) {
    auto module = loadVst3Module();
    ASSERT_TRUE(module);
    auto instance = makeVst3Instance(*module);
    ASSERT_TRUE(instance);
    ASSERT_TRUE(instance->start(48000, 512, kSample32));
    vst3host::ParameterChanges changes;
    // The reduction is queued before the switch on purpose. Taken in queue order, 0.8 would land
    // in setting A, and B, which is current afterwards, would keep its default.
    changes.add(kIdReduction, 0, 0.8);
    changes.add(kIdSetting, 0, 1.0);
    // No buffers and 0 samples: a flush, which carries parameter changes and no audio. Many tests
    // here use it to bring a change to the processor without having to render.
    instance->process<float>(nullptr, nullptr, 0, &changes);
    std::vector<uint8_t> state;
    ASSERT_TRUE(instance->saveState(state));
    auto reference = linkedEffect(2, 48000, 512);
    reference->setParameterNormalized(kParamSetting, 1.0f, false, true);
    reference->setParameterNormalized(kParamReduction, 0.8f, false, true);
    std::vector<uint8_t> expected(96);
    reference->writeState(expected.data(), 96);
    EXPECT_EQ(recordOf(state), expected);
}

TEST(Vst3Processor, ProgramParameterLoadsThePresetsRecord) {
    auto module = loadVst3Module();
    ASSERT_TRUE(module);
    auto instance = makeVst3Instance(*module);
    ASSERT_TRUE(instance);
    ASSERT_TRUE(instance->start(48000, 512, kSample32));
    for (int32_t program : {3, 8, 1}) {
        SCOPED_TRACE(program);
        vst3host::ParameterChanges changes;
        // Program p of 0 to 9 is sent as p / 9, so 3 becomes 0.333. What must be saved afterwards
        // is preset p - 1, here 2, then 7, then 0. Going down again at the end shows that a
        // program fully replaces the one before it.
        changes.add(kIdProgram, 0, program / 9.0);
        instance->process<float>(nullptr, nullptr, 0, &changes);
        std::vector<uint8_t> state;
        ASSERT_TRUE(instance->saveState(state));
        EXPECT_EQ(recordOf(state), presetRecord(program - 1));
        // process tells the processor alone. The host passes the change to the controller in a
        // call of its own, and without this line the check after the loop would find the
        // controller's defaults.
        instance->controller->setParamNormalized(kIdProgram, program / 9.0);
    }
    // The controller followed the host: its values are the last program's.
    const std::vector<uint8_t> record = presetRecord(0);
    auto reference = linkedEffect(2, 48000, 512);
    reference->readState(record.data(), static_cast<int32_t>(record.size()), false);
    EXPECT_NEAR(instance->controller->getParamNormalized(kIdReduction),
                reference->getParameterNormalized(kParamReduction), 1e-7);
}

// As in the VST 2.4 plug-in, a program keeps the edits made in it when the host switches away and
// back; the host tells the controller and the processor alike.
TEST(Vst3Processor, ProgramsKeepTheirEdits) {
    auto module = loadVst3Module();
    ASSERT_TRUE(module);
    auto instance = makeVst3Instance(*module);
    ASSERT_TRUE(instance);
    // Plays the host's part for one change: the controller first, then a flush to the processor.
    // Both keep their own copy of the programs, so a change given to one of them only would make
    // the later checks disagree.
    const auto host = [&](ParamID id, double value) {
        instance->controller->setParamNormalized(id, value);
        vst3host::ParameterChanges changes;
        changes.add(id, 0, value);
        instance->process<float>(nullptr, nullptr, 0, &changes);
    };
    instance->controller->setParamNormalized(kIdProgram, 3 / 9.0); // before the host processes
    ASSERT_TRUE(instance->start(48000, 512, kSample32));
    host(kIdProgram, 3 / 9.0);
    host(kIdReduction, 0.05);
    host(kIdProgram, 5 / 9.0);
    std::vector<uint8_t> state;
    ASSERT_TRUE(instance->saveState(state));
    // Program 5 shows its preset untouched: the 0.05 was written into program 3 and did not travel
    // along with the switch.
    EXPECT_EQ(recordOf(state), presetRecord(4));
    host(kIdProgram, 3 / 9.0);
    ASSERT_TRUE(instance->saveState(state));
    auto reference = linkedEffect(2, 48000, 512);
    const auto preset = presetRecord(2);
    reference->readState(preset.data(), 96, false);
    // What program 3 has to hold on return is built by hand: preset 2 as delivered, then the one
    // edit. Equal bytes show both that the edit was kept and that nothing else in the program
    // moved.
    reference->setParameterNormalized(kParamReduction, 0.05f, false, true);
    std::vector<uint8_t> expected(96);
    reference->writeState(expected.data(), 96);
    EXPECT_EQ(recordOf(state), expected);
    EXPECT_NEAR(instance->controller->getParamNormalized(kIdReduction), 0.05, 1e-7);
    // "Default" kept its own values through all of it.
    host(kIdProgram, 0.0);
    ASSERT_TRUE(instance->saveState(state));
    std::vector<uint8_t> defaults(96);
    linkedEffect(2, 48000, 512)->writeState(defaults.data(), 96);
    EXPECT_EQ(recordOf(state), defaults);
}

// Saved with setting B and bypass on, loaded into a fresh instance: the same bytes, the same values.
TEST(Vst3State, RoundTripWithSettingBAndBypass) {
    auto module = loadVst3Module();
    ASSERT_TRUE(module);
    auto first = makeVst3Instance(*module);
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->start(44100, 256, kSample32));
    vst3host::ParameterChanges changes;
    // All four changes sit at sample 0, with Setting among them, so the reduction and the mode
    // belong to setting B. The reload has to bring them back there, and not in A.
    changes.add(kIdSetting, 0, 1.0);
    changes.add(kIdReduction, 0, 0.35);
    changes.add(kIdMode, 0, 1.0);
    changes.add(kIdBypass, 0, 1.0);
    renderThrough<float>(*first, 256, &changes);
    std::vector<uint8_t> saved;
    ASSERT_TRUE(first->saveState(saved));
    ASSERT_EQ(saved.size(), 104u);
    EXPECT_EQ(std::memcmp(saved.data(), "Pmtr", 4), 0);
    // Byte 23 is the last of the record's 24-byte header; the parameter entries follow it. It is
    // the low byte of a number stored with the highest byte first, and 1 means B.
    EXPECT_EQ(saved[23], 1) << "setting B is current";
    EXPECT_EQ(std::memcmp(saved.data() + 96, "Byps\0\0\0\1", 8), 0);

    auto second = makeVst3Instance(*module);
    ASSERT_TRUE(second);
    // The state goes in before start, and it is saved again without a single block in between. A
    // processor that passed loads on only from process would save its defaults here.
    ASSERT_TRUE(second->loadState(saved));
    std::vector<uint8_t> again;
    ASSERT_TRUE(second->saveState(again));
    EXPECT_EQ(again, saved) << "a load never processed is what the processor saves";
    IEditController* c = second->controller;
    EXPECT_EQ(c->getParamNormalized(kIdSetting), 1.0);
    EXPECT_NEAR(c->getParamNormalized(kIdReduction), 0.35, 1e-7);
    EXPECT_EQ(c->getParamNormalized(kIdMode), 1.0);
    EXPECT_EQ(c->getParamNormalized(kIdBypass), 1.0);
    ASSERT_TRUE(second->start(44100, 256, kSample32));
    renderThrough<float>(*second, 256);
    ASSERT_TRUE(second->saveState(again));
    EXPECT_EQ(again, saved);
    // A state of our own without the bypass record (a program chunk) reads as not bypassed.
    auto third = makeVst3Instance(*module);
    ASSERT_TRUE(third->loadState(recordOf(saved)));
    ASSERT_TRUE(third->saveState(again));
    EXPECT_EQ(recordOf(again), recordOf(saved));
    // The last byte of the bypass record. The stream held just the 96 bytes of the effect, yet the
    // state written afterwards has its full length again, with the bypass off.
    EXPECT_EQ(again[103], 0);
}

// Loaded and edited while the host does not process: what the host saves holds the load and the
// edit, and the first block renders from that state as the effect linked in does, without a glide.
// While the host processes, its edits reach the processor through process only.
TEST(Vst3State, EditsWhileTheHostDoesNotProcessAreSaved) {
    auto module = loadVst3Module();
    ASSERT_TRUE(module);
    auto instance = makeVst3Instance(*module);
    ASSERT_TRUE(instance);
    const auto preset = presetRecord(2);
    ASSERT_TRUE(instance->loadState(preset));
    ASSERT_EQ(instance->controller->setParamNormalized(kIdReduction, 0.9), kResultOk);
    // On and off again before anything is processed. Both edits must arrive, in this order, as the
    // saved state has to show the later one.
    ASSERT_EQ(instance->controller->setParamNormalized(kIdBypass, 1.0), kResultOk);
    ASSERT_EQ(instance->controller->setParamNormalized(kIdBypass, 0.0), kResultOk);
    std::vector<uint8_t> saved;
    ASSERT_TRUE(instance->saveState(saved));
    auto reference = linkedEffect(2, 48000, 512);
    reference->readState(preset.data(), static_cast<int32_t>(preset.size()), false);
    reference->setParameterNormalized(kParamReduction, 0.9f, false, true);
    std::vector<uint8_t> expected(96);
    reference->writeState(expected.data(), 96);
    EXPECT_EQ(recordOf(saved), expected);
    EXPECT_EQ(saved[103], 0);

    ASSERT_TRUE(instance->start(48000, 512, kSample32));
    const auto out = renderThrough<float>(*instance, 512);
    // The reference gets its values first and is prepared afterwards, so it starts on them at
    // once. In the test of sample offsets the order is the other way round, and there a change
    // comes to an effect that is already running.
    reference->prepareToProcess();
    reference->transportStarted();
    std::vector<float> l = testSignal<float>(512, 1), r = testSignal<float>(512, 2), el(512), er(512);
    const float* in[2] = {l.data(), r.data()};
    float* o[2] = {el.data(), er.data()};
    reference->processFloat(in, o, 512);
    EXPECT_TRUE(sameBits(out[0], el));
    EXPECT_TRUE(sameBits(out[1], er));

    // Processing: the controller's edit waits for the host to bring it.
    instance->controller->setParamNormalized(kIdReduction, 0.1);
    std::vector<uint8_t> now;
    // The controller holds 0.1 by now but the processor still saves 0.9. Once the instance is
    // started, the host is the one that carries an edit across, and taking it directly as well
    // would apply it twice. The flush below then brings it.
    ASSERT_TRUE(instance->saveState(now));
    EXPECT_EQ(recordOf(now), expected);
    vst3host::ParameterChanges changes;
    changes.add(kIdReduction, 0, 0.1);
    instance->process<float>(nullptr, nullptr, 0, &changes);
    ASSERT_TRUE(instance->saveState(now));
    EXPECT_NE(recordOf(now), expected);
}

// Streams are read from where the host placed us, in short pieces, and no further than our state.
TEST(Vst3State, StreamsPlacedMidwayAndShortReads) {
    auto module = loadVst3Module();
    ASSERT_TRUE(module);
    auto source = makeVst3Instance(*module);
    ASSERT_TRUE(source);
    source->controller->setParamNormalized(kIdReduction, 0.2);
    vst3host::MemoryStream out;
    out.data.assign(48, 0xEE); // a host's own header
    // Writing begins after the 48 bytes that belong to the host. The state must be put at the
    // stream's current position, without a seek to its start, which makes the stream 48 + 104 =
    // 152 bytes long.
    out.position = 48;
    ASSERT_TRUE(source->start(48000, 64, kSample32));
    vst3host::ParameterChanges changes;
    changes.add(kIdReduction, 0, 0.2);
    source->process<float>(nullptr, nullptr, 0, &changes);
    ASSERT_EQ(source->component->getState(&out), kResultOk);
    EXPECT_EQ(out.data.size(), 48u + 104u);
    EXPECT_EQ(out.data[0], 0xEE) << "nothing before our position was touched";
    for (int32_t trailing : {0, 5, 32}) {
        for (int32_t piece : {0, 1, 3, 7}) {
            SCOPED_TRACE(::testing::Message() << "trailing " << trailing << ", pieces of " << piece);
            std::vector<uint8_t> bytes = out.data;
            bytes.insert(bytes.end(), static_cast<size_t>(trailing), 0x42);
            // Two streams, because processor and controller each read the whole state and each
            // moves the position it reads from. Pieces of 0 must mean no limit, as that load is
            // expected to succeed as well.
            vst3host::MemoryStream in(bytes, 48), in2(bytes, 48);
            in.maxRead = piece;
            in2.maxRead = piece;
            auto target = makeVst3Instance(*module);
            ASSERT_EQ(target->component->setState(&in), kResultOk);
            ASSERT_EQ(target->controller->setComponentState(&in2), kResultOk);
            // The position ends at 152 with 0, 5 or 32 bytes behind the state. Whatever follows
            // belongs to the host, which may go on reading from there, so a reader that ran to the
            // end of the stream would break it.
            EXPECT_EQ(in.position, 48 + 104) << "read no further than our state";
            EXPECT_NEAR(target->controller->getParamNormalized(kIdReduction), 0.2, 1e-7);
            std::vector<uint8_t> saved;
            ASSERT_TRUE(target->saveState(saved));
            EXPECT_EQ(saved, std::vector<uint8_t>(out.data.begin() + 48, out.data.end()));
        }
    }
}

// A stream that is neither our complete state nor a container is a state record for the effect's
// reader, as in every format: what it takes (a record cut, with counts or sizes beyond its data,
// without magic, an older record) loads into the processor and the controller exactly as the effect
// itself reads it, the bypass off; what it refuses (fewer than four bytes), a stream longer than any
// state and no stream at all leave the state as it was.
TEST(Vst3State, RecordsAreJudgedByTheEffectsReader) {
    auto module = loadVst3Module();
    ASSERT_TRUE(module);
    auto instance = makeVst3Instance(*module);
    ASSERT_TRUE(instance);
    std::vector<uint8_t> good = presetRecord(4);
    ASSERT_TRUE(instance->loadState(good));
    std::vector<uint8_t> before;
    ASSERT_TRUE(instance->saveState(before));
    const double reduction = instance->controller->getParamNormalized(kIdReduction);
    // bytes is the stream offered and taken tells whether both sides must accept it. The list
    // starts with what is refused and goes on with records that are damaged or old but still
    // readable.
    struct Kind {
        const char* what;
        std::vector<uint8_t> bytes;
        bool taken;
    };
    std::vector<Kind> kinds;
    kinds.push_back({"empty", {}, false});
    kinds.push_back({"three bytes", {'P', 'm', 't'}, false});
    kinds.push_back({"longer than any state", std::vector<uint8_t>(1 << 20, 0x01), false});
    kinds.push_back({"four bytes", {0, 0, 0, 1}, true});
    kinds.push_back({"record cut", std::vector<uint8_t>(good.begin(), good.begin() + 60), true});
    kinds.push_back(
        {"record cut in its header", std::vector<uint8_t>(good.begin(), good.begin() + 10), true});
    auto counts = good;
    // The header takes 24 bytes and each parameter 12, so six parameters fill 24 + 72 = 96 bytes.
    // A count of seven asks for 108, which is 12 more than the stream has.
    counts[15] = 7; // seven parameters in 96 bytes
    kinds.push_back({"counts past the end", counts, true});
    auto sizes = good;
    sizes[11] = 0xF0;
    kinds.push_back({"total size past the end", sizes, true});
    auto magic = good;
    magic[0] = 'Q';
    kinds.push_back({"wrong magic: an older record", magic, true});
    // The older form is one word for the current setting and then plain floats: 4 + 12 * 4 = 52
    // bytes, which is six parameters in two settings. The case of four bytes above is the same
    // form with no values behind its first word.
    std::vector<uint8_t> older = {0, 0, 0, 1};
    for (int i = 0; i < 12; ++i)
        older.insert(older.end(), {0x3E, 0x80, 0, 0}); // 0.25 everywhere, setting B current
    kinds.push_back({"an older record without magic", older, true});
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        // Each round starts again from the good record. Otherwise a stream that was taken would
        // leave its values behind, and before and reduction, noted once ahead of the loop, would
        // not fit the later rounds.
        ASSERT_TRUE(instance->loadState(good));
        auto reader = linkedEffect(2, 48000, 512);
        const auto expected = kind.taken ? readerResultOf(*reader, good, kind.bytes) : before;
        vst3host::MemoryStream a(kind.bytes), b(kind.bytes);
        // The processor reads in pieces of seven bytes and the controller without this limit, yet
        // both have to come to the same verdict.
        a.maxRead = 7;
        EXPECT_EQ(instance->component->setState(&a) == kResultOk, kind.taken);
        EXPECT_EQ(instance->controller->setComponentState(&b) == kResultOk, kind.taken);
        std::vector<uint8_t> now;
        ASSERT_TRUE(instance->saveState(now));
        EXPECT_EQ(now, expected);
        // The controller shows what a controller shows for the state the reader made.
        auto reference = makeVst3Instance(*module);
        // A second controller is given the expected state in full, and the two are compared. This
        // way the test need not know how a controller turns a record into the values it shows.
        // After a refusal, the value noted before the loop must still stand.
        ASSERT_TRUE(reference);
        vst3host::MemoryStream c(expected);
        ASSERT_EQ(reference->controller->setComponentState(&c), kResultOk);
        EXPECT_EQ(instance->controller->getParamNormalized(kIdReduction),
                  kind.taken ? reference->controller->getParamNormalized(kIdReduction) : reduction);
    }
    EXPECT_NE(instance->component->setState(nullptr), kResultOk);
    EXPECT_NE(instance->controller->setComponentState(nullptr), kResultOk);
}

// A load while active reaches the audio side before the host's newer change of the same flush.
TEST(Vst3State, LoadWhileActiveThenTheHostsNewerChange) {
    auto module = loadVst3Module();
    ASSERT_TRUE(module);
    auto instance = makeVst3Instance(*module);
    ASSERT_TRUE(instance);
    ASSERT_TRUE(instance->start(48000, 512, kSample32));
    renderThrough<float>(*instance, 512);
    ASSERT_TRUE(instance->loadState(presetRecord(0)));
    vst3host::ParameterChanges changes;
    changes.add(kIdReduction, 0, 0.15);
    // One flush has two things to deal with: the load still waiting and the host's 0.15. The load
    // has to go first. In the other order the preset's own reduction would wipe out the change the
    // host made after it.
    instance->process<float>(nullptr, nullptr, 0, &changes);
    std::vector<uint8_t> state;
    ASSERT_TRUE(instance->saveState(state));
    auto reference = linkedEffect(2, 48000, 512);
    const auto preset = presetRecord(0);
    reference->readState(preset.data(), 96, false);
    reference->setParameterNormalized(kParamReduction, 0.15f, false, true);
    std::vector<uint8_t> expected(96);
    reference->writeState(expected.data(), 96);
    EXPECT_EQ(recordOf(state), expected);
}

// The three flush forms of the validator apply their changes and touch no audio.
TEST(Vst3Processor, FlushesWithAndWithoutBuffers) {
    auto module = loadVst3Module();
    ASSERT_TRUE(module);
    auto instance = makeVst3Instance(*module);
    ASSERT_TRUE(instance);
    ASSERT_TRUE(instance->start(48000, 512, kSample32));
    // Form 0 has changes and no buses, form 1 changes and one empty bus on each side, form 2
    // neither. The values sent are 0.1 and 0.2; the third form sends nothing, so 0.2 has to stay.
    for (int form = 0; form < 3; ++form) {
        SCOPED_TRACE(form);
        vst3host::ParameterChanges changes;
        changes.add(kIdReduction, 0, 0.1 * (form + 1));
        AudioBusBuffers in{}, out{};
        out.silenceFlags = 0x5;
        ProcessData data{};
        data.numSamples = 0;
        data.inputParameterChanges = form == 2 ? nullptr : &changes;
        if (form == 1) {
            data.numInputs = data.numOutputs = 1;
            data.inputs = &in;
            data.outputs = &out;
        }
        ASSERT_EQ(instance->processor->process(&data), kResultOk);
        std::vector<uint8_t> state;
        ASSERT_TRUE(instance->saveState(state));
        float value = 0;
        // The reduction is read straight from the bytes: 24 of header, three entries of 12, then 4
        // into the fourth entry, so 24 + 36 + 4 = 64. The four bytes there are a float with its
        // highest byte first, put together by hand so that the host's byte order plays no part.
        const uint32_t bits = (uint32_t{state[24 + 3 * 12 + 4]} << 24) |
                              (uint32_t{state[24 + 3 * 12 + 5]} << 16) |
                              (uint32_t{state[24 + 3 * 12 + 6]} << 8) | state[24 + 3 * 12 + 7];
        std::memcpy(&value, &bits, 4);
        EXPECT_NEAR(value, form == 2 ? 0.2 : 0.1 * (form + 1), 1e-6);
    }
    EXPECT_EQ(instance->processor->process(nullptr), kInvalidArgument);
}

// Missing channel pointers in long blocks, 32 and 64 bit: silence in, discard out, no overrun.
TEST(Vst3Processor, NullChannelsInLongBlocks) {
    auto module = loadVst3Module();
    ASSERT_TRUE(module);
    // The instance is set up for 4096 samples, and each of these lengths exceeds that. 4097 leaves
    // a rest of one sample, 65536 divides evenly, and 1000000 makes 244 full blocks and a rest of
    // 576.
    for (int32_t frames : {4097, 65536, 1000000}) {
        for (bool precise : {false, true}) {
            for (int missing = 0; missing < 3; ++missing) {
                SCOPED_TRACE(::testing::Message()
                             << frames << " frames, " << (precise ? 64 : 32) << " bit, missing " << missing);
                auto instance = makeVst3Instance(*module);
                ASSERT_TRUE(instance->start(48000, 4096, precise ? kSample64 : kSample32));
                const auto run = [&](auto zero) {
                    using Sample = decltype(zero);
                    // The vectors are exactly as long as the block, so a write past the end leaves
                    // the allocation and a memory checker can see it.
                    std::vector<Sample> a(static_cast<size_t>(frames), Sample(0.25)), b = a, c = a, d = a;
                    Sample* ins[2] = {a.data(), b.data()};
                    Sample* outs[2] = {c.data(), d.data()};
                    // 0 drops the second input, 1 the first output, and 2 the first input with the
                    // second output. Both directions and both channel positions are thus covered.
                    if (missing == 0) ins[1] = nullptr;
                    if (missing == 1) outs[0] = nullptr;
                    if (missing == 2) ins[0] = outs[1] = nullptr;
                    EXPECT_EQ(instance->process<Sample>(ins, outs, frames, nullptr), kResultOk);
                };
                if (precise)
                    run(0.0);
                else
                    run(0.0f);
            }
        }
    }
}

// Output silence flags are always written and tell the truth; stale bits do not survive.
TEST(Vst3Processor, SilenceFlags) {
    auto module = loadVst3Module();
    ASSERT_TRUE(module);
    auto instance = makeVst3Instance(*module);
    ASSERT_TRUE(instance->start(48000, 256, kSample32));
    // The outputs start at 1.0, not at 0: a channel the processor failed to write would otherwise
    // pass for a silent one.
    std::vector<float> zero(256, 0.0f), signal = testSignal<float>(256, 3), o1(256, 1.0f), o2(256, 1.0f);
    for (int pattern = 0; pattern < 4; ++pattern) {
        SCOPED_TRACE(pattern);
        // Bit 0 of pattern puts the signal on the left and bit 1 on the right: 0 is silence on
        // both, 1 left only, 2 right only, 3 both.
        std::vector<float> l = pattern & 1 ? signal : zero, r = pattern & 2 ? signal : zero;
        float* ins[2] = {l.data(), r.data()};
        float* outs[2] = {o1.data(), o2.data()};
        uint64_t flags = 0;
        ASSERT_EQ(instance->process<float>(ins, outs, 256, nullptr, &flags), kResultOk);
        // The truth is taken from the output and not from the pattern. A channel with silent input
        // may still sound, since the instance runs on from one pattern to the next and can carry
        // something over from the block before.
        uint64_t truth = 0;
        for (int c = 0; c < 2; ++c)
            if (std::all_of(outs[c], outs[c] + 256, [](float v) { return v == 0.0f; }))
                truth |= uint64_t{1} << c;
        EXPECT_EQ(flags, truth);
    }
}

// The sample rates the validator runs, each set up afresh; absurd ones are refused.
TEST(Vst3Processor, SampleRates) {
    auto module = loadVst3Module();
    ASSERT_TRUE(module);
    auto instance = makeVst3Instance(*module);
    ASSERT_TRUE(instance);
    for (double rate :
         {22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0, 1234.5678, 1234567.8}) {
        SCOPED_TRACE(rate);
        ASSERT_TRUE(instance->start(rate, 1024, kSample32));
        const auto out = renderThrough<float>(*instance, 1024);
        EXPECT_TRUE(std::all_of(out[0].begin(), out[0].end(), [](float v) { return std::isfinite(v); }));
        // The rate belongs to the setup, which is made while the instance is stopped. Without this
        // the next start would meet an instance that is still active.
        instance->stop();
    }
    // 1e-300 and 1e300 are valid doubles outside the range of float, the type in which the effect
    // takes its rate. NaN fails each comparison, so a check that only asks whether the rate is too
    // low or too high lets it through.
    for (double rate : {1e-300, 1e300, 0.0, -48000.0, std::nan("")}) {
        ProcessSetup setup{kRealtime, kSample32, 512, rate};
        EXPECT_NE(instance->processor->setupProcessing(&setup), kResultOk) << rate;
    }
}

// Calls before initialize and after terminate are answered, not crashed on, on every interface.
TEST(Vst3Processor, CallsOutsideTheLifeCycle) {
    auto module = loadVst3Module();
    ASSERT_TRUE(module);
    IPluginFactory* f = module->factory();
    PClassInfo processorClass{}, controllerClass{};
    f->getClassInfo(0, &processorClass);
    f->getClassInfo(1, &controllerClass);
    // Each phase makes fresh objects straight from the factory, without the helper that would
    // initialize them. The second phase initializes and terminates them first, so the same list of
    // calls covers both ends of their life.
    for (int phase = 0; phase < 2; ++phase) {
        SCOPED_TRACE(phase == 0 ? "before initialize" : "after terminate");
        void* a = nullptr;
        void* b = nullptr;
        ASSERT_EQ(f->createInstance(processorClass.cid, uidBytes(iid::IComponent), &a), kResultOk);
        ASSERT_EQ(f->createInstance(controllerClass.cid, uidBytes(iid::IEditController), &b), kResultOk);
        auto* c = static_cast<IComponent*>(a);
        auto* e = static_cast<IEditController*>(b);
        vst3host::HostApplication host;
        if (phase == 1) {
            ASSERT_EQ(c->initialize(&host), kResultOk);
            ASSERT_EQ(e->initialize(&host), kResultOk);
            c->terminate();
            e->terminate();
        }
        void* p = nullptr;
        ASSERT_EQ(c->queryInterface(uidBytes(iid::IAudioProcessor), &p), kResultOk);
        auto* processor = static_cast<IAudioProcessor*>(p);
        // The stream holds a record that would load in an initialized component, so a refusal of
        // setState comes from the life cycle and not from the data.
        vst3host::MemoryStream stream(presetRecord(0));
        EXPECT_NE(c->setState(&stream), kResultOk);
        EXPECT_NE(c->getState(&stream), kResultOk);
        EXPECT_NE(c->setActive(1), kResultOk);
        ProcessSetup setup{kRealtime, kSample32, 512, 48000};
        EXPECT_NE(processor->setupProcessing(&setup), kResultOk);
        ProcessData data{};
        EXPECT_NE(processor->process(&data), kResultOk);
        // Methods that return a value and no status have no way to refuse. They have to answer
        // with something harmless, here 0 for the latency, the parameter count and the value of a
        // parameter.
        EXPECT_EQ(processor->getLatencySamples(), 0u);
        EXPECT_EQ(e->getParameterCount(), 0);
        ParameterInfo info{};
        EXPECT_NE(e->getParameterInfo(0, &info), kResultOk);
        EXPECT_EQ(e->getParamNormalized(kIdReduction), 0.0);
        EXPECT_NE(e->setParamNormalized(kIdReduction, 0.5), kResultOk);
        String128 text{};
        EXPECT_NE(e->getParamStringByValue(kIdReduction, 0.5, text), kResultOk);
        EXPECT_NE(e->setComponentState(&stream), kResultOk);
        EXPECT_EQ(e->createView(kEditorViewType), nullptr);
        void* u = nullptr;
        ASSERT_EQ(e->queryInterface(uidBytes(iid::IUnitInfo), &u), kResultOk);
        EXPECT_NE(static_cast<IUnitInfo*>(u)->getProgramName(1, 0, text), kResultOk);
        static_cast<IUnitInfo*>(u)->release();
        // The pointer from queryInterface counts as a reference to the same component. It has to
        // go first, as the next line expects c's release to be the last one and to return 0.
        processor->release();
        EXPECT_EQ(c->release(), 0u);
        EXPECT_EQ(e->release(), 0u);
    }
}

// Host orders: Ardour's scanner on a never-activated instance, repeated activation, the audio
// thread's own setActive and setProcessing, and a process thread other than the one that set it up.
TEST(Vst3Processor, HostOrders) {
    auto module = loadVst3Module();
    ASSERT_TRUE(module);
    {
        std::string error;
        void* obj = nullptr;
        PClassInfo info{};
        module->factory()->getClassInfo(0, &info);
        ASSERT_EQ(module->factory()->createInstance(info.cid, uidBytes(iid::IComponent), &obj), kResultOk);
        auto* c = static_cast<IComponent*>(obj);
        vst3host::HostApplication host;
        ASSERT_EQ(c->initialize(&host), kResultOk);
        void* p = nullptr;
        ASSERT_EQ(c->queryInterface(uidBytes(iid::IAudioProcessor), &p), kResultOk);
        EXPECT_EQ(static_cast<IAudioProcessor*>(p)->canProcessSampleSize(kSample32), kResultTrue);
        // Switching off what was never switched on must succeed: there has been no setupProcessing
        // and no activation on this instance.
        EXPECT_EQ(static_cast<IAudioProcessor*>(p)->setProcessing(0), kResultOk);
        EXPECT_EQ(c->setActive(0), kResultOk);
        static_cast<IAudioProcessor*>(p)->release();
        EXPECT_EQ(c->terminate(), kResultOk);
        EXPECT_EQ(c->release(), 0u);
    }
    auto instance = makeVst3Instance(*module);
    ASSERT_TRUE(instance);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(instance->start(48000, 512, kSample32));
        instance->stop();
    }
    ASSERT_TRUE(instance->start(48000, 512, kSample32));
    std::thread audio([&] {
        for (int i = 0; i < 20; ++i) {
            renderThrough<float>(*instance, 512);
            if (i % 5 == 4) {
                // Processing stops before the component goes inactive, and the two come back in
                // the opposite order. The bus calls stand between them, where the component is
                // inactive. With i running to 19 this happens four times, after rounds 4, 9, 14
                // and 19.
                instance->processor->setProcessing(0);
                instance->component->setActive(0);
                SpeakerArrangement s = kArrStereo, m = kArrMono;
                instance->component->activateBus(kAudio, kInput, 0, 1);
                // Mono in and stereo out is not what the stereo class offers. The answer is not
                // checked here, but the following rounds render two channels as before, so the
                // request must leave the arrangement as it was.
                instance->processor->setBusArrangements(&m, 1, &s, 1);
                instance->component->setActive(1);
                instance->processor->setProcessing(1);
            }
        }
    });
    // The thread works on the instance through a reference, so it has to end before instance and
    // module are destroyed at the end of the test. This thread only waits in the meantime, and the
    // two never call the instance at once.
    audio.join();
}

} // namespace
