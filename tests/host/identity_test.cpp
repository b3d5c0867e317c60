// What a host reads from the plug-in before it processes anything: the AEffect record, identity,
// programs, parameter names and texts, parameter properties and capability answers.
#include "PluginFixture.h"

#include <cstring>

using IdentityTest = PluginTest;

// These values are read straight from the record without a dispatcher call, so they must already
// be filled in when loading returns.
TEST_F(IdentityTest, RecordDescribesAStereoChunkEffect) {
    const AEffect* e = plugin->effect();
    EXPECT_EQ(e->magic, 0x56737450);
    // Mono, replacing, chunks, no sound in stop, double replacing; the editor bit follows the build.
    EXPECT_EQ(e->flags & ~effFlagsHasEditor, 0x1238);
    EXPECT_EQ(e->numPrograms, 32);
    EXPECT_EQ(e->numParams, 6);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->uniqueID, 0x545A4431); // "TZD1"
    EXPECT_EQ(e->version, 1);
    EXPECT_EQ(e->initialDelay, 0);
    EXPECT_FLOAT_EQ(e->ioRatio, 1.0f);
    EXPECT_EQ(e->object != nullptr, true);
}

// The vendor version 1100 and the record's version 1 are separate numbers, and changing one does
// not satisfy the check on the other. The input properties are requested with a null pointer,
// which must be answered with 0.
TEST_F(IdentityTest, IdentityStringsAndVersions) {
    EXPECT_EQ(plugin->effectName(), "TZM De-Esser");
    EXPECT_EQ(plugin->vendorString(), "TZM");
    EXPECT_EQ(plugin->productString(), "TZM De-Esser");
    EXPECT_EQ(plugin->dispatch(effGetVendorVersion), 1100);
    EXPECT_EQ(plugin->dispatch(effGetVstVersion), 2400);
    EXPECT_EQ(plugin->dispatch(effGetPlugCategory), kPlugCategEffect);
    EXPECT_EQ(plugin->dispatch(effGetTailSize), 0);
    EXPECT_EQ(plugin->dispatch(effGetInputProperties, 0, 0, nullptr), 0);
}

// The 32 programs are one "Default" at index 0, nine presets at 1 to 9 and 22 "Init" programs at
// 10 to 31. Saved host projects may refer to programs by index, so the order matters as much as
// the names.
TEST_F(IdentityTest, ProgramNames) {
    const char* presets[] = {"Male Vocals Smooth",     "Female Vocals Smooth",  "Male Vocals Smoother",
                             "Female Vocals Smoother", "Choir M only",          "Kids Choir M only",
                             "Drum Overheads S only",  "Mastering MS De-Esser", "Rock Mastering M only"};
    EXPECT_EQ(plugin->programName(0), "Default");
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(plugin->programName(i + 1), presets[i]) << i;
    // The number in the name counts from one: index 10 is "Init 11" and index 31 is "Init 32".
    for (int i = 10; i < 32; ++i)
        EXPECT_EQ(plugin->programName(i), "Init " + std::to_string(i + 1));
    // Reading all the names must leave the current program where it was.
    EXPECT_EQ(plugin->getProgram(), 0);
    EXPECT_EQ(plugin->programName(), "Default");
    char buffer[32] = {};
    // 32 is the first index past the end and -1 lies below the start; both are answered with 0.
    EXPECT_EQ(plugin->dispatch(effGetProgramNameIndexed, 32, 0, buffer), 0);
    EXPECT_EQ(plugin->dispatch(effGetProgramNameIndexed, -1, 0, buffer), 0);
}

TEST_F(IdentityTest, ParameterNamesDisplaysAndLabelsFitEightCharacters) {
    struct Row {
        const char* name;
        const char* display;
        bool automatable;
    };
    // The displays belong to the default values, so this table has to be checked before the
    // parameters are changed further down.
    const Row rows[6] = {{"Setting", "A", true},   {"Mode", "L/R", true},   {"Active", "On", true},
                         {"Reduct", "0.00", true}, {"AutoThr", "On", true}, {"Filter", "Male", true}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(plugin->parameterName(i), rows[i].name) << i;
        EXPECT_EQ(plugin->parameterDisplay(i), rows[i].display) << i;
        EXPECT_EQ(plugin->parameterLabel(i), "") << i;
        EXPECT_EQ(plugin->dispatch(effCanBeAutomated, i), rows[i].automatable ? 1 : 0) << i;
    }
    // The text is the normalized value times 20 with two decimals: 0.535 gives "10.70". Reading
    // the parameter back still gives 0.535, not the displayed number.
    plugin->setParameter(3, 0.535f);
    EXPECT_EQ(plugin->parameterDisplay(3), "10.70");
    EXPECT_FLOAT_EQ(plugin->getParameter(3), 0.535f);
    plugin->setParameter(1, 1.0f);
    EXPECT_EQ(plugin->parameterDisplay(1), "Mid/Side");
}

TEST_F(IdentityTest, ParameterProperties) {
    struct Row {
        int index;
        const char* label;
        const char* shortLabel;
        int32_t flags;
        int32_t maxInteger;
        // The expected position for display, which differs from the parameter index: parameter 3
        // comes at 0 and parameter 0 at 5.
        int16_t displayIndex;
    };
    // Parameter 3 lacks the integer range flag, so its -7 is the value put in before the call and
    // shows that the plug-in left the field alone.
    const Row rows[] = {
        {2, "Active", "Active",
         kVstParameterIsSwitch | kVstParameterUsesIntegerMinMax | kVstParameterSupportsDisplayIndex, 1, 1},
        {0, "Setting", "Sett", kVstParameterUsesIntegerMinMax | kVstParameterSupportsDisplayIndex, 1, 5},
        {3, "S-Reduction", "Reduct", kVstParameterSupportsDisplayIndex, -7, 0},
        {1, "Mode", "Mode", kVstParameterUsesIntegerMinMax | kVstParameterSupportsDisplayIndex, 3, 4},
    };
    for (const Row& row : rows) {
        VstParameterProperties p;
        // Filling the struct with a non-zero pattern means that each zero found below was written
        // by the plug-in and was not there by chance.
        std::memset(&p, 0x5A, sizeof p);
        p.minInteger = -7;
        p.maxInteger = -7;
        ASSERT_EQ(plugin->dispatch(effGetParameterProperties, row.index, 0, &p), 1) << row.index;
        EXPECT_STREQ(p.label, row.label);
        // strnlen bounds the read to the field, so a short label that fills it without a
        // terminator cannot run into the next one.
        EXPECT_EQ(std::string(p.shortLabel, strnlen(p.shortLabel, sizeof p.shortLabel)), row.shortLabel);
        EXPECT_EQ(p.flags, row.flags) << row.index;
        EXPECT_EQ(p.maxInteger, row.maxInteger) << row.index;
        if (row.flags & kVstParameterUsesIntegerMinMax) {
            EXPECT_EQ(p.minInteger, 0);
        }
        EXPECT_EQ(p.displayIndex, row.displayIndex) << row.index;
        EXPECT_EQ(p.stepFloat, 0.0f);
        EXPECT_EQ(p.stepInteger, 0);
        EXPECT_EQ(p.largeStepInteger, 0);
        EXPECT_EQ(p.category, 0);
        EXPECT_EQ(p.numParametersInCategory, 0);
        // Every byte is compared, since a lone terminator at the front would leave the fill
        // pattern behind it.
        for (char c : p.categoryLabel)
            EXPECT_EQ(c, 0);
        // Fields the adapter does not fill are left as the host passed them.
        EXPECT_EQ(static_cast<unsigned char>(p.future[0]), 0x5A);
    }
    VstParameterProperties p{};
    // With six parameters, index 6 is the first one out of range.
    EXPECT_EQ(plugin->dispatch(effGetParameterProperties, 6, 0, &p), 0);
    EXPECT_EQ(plugin->dispatch(effGetParameterProperties, -1, 0, &p), 0);
}

TEST_F(IdentityTest, CanDoAnswers) {
    EXPECT_EQ(plugin->canDo("bypass"), 1);
    // The mask keeps the low 32 bits. 0xBEEF0000 has its top bit set, so a reply sign-extended to
    // 64 bits would otherwise not compare equal.
    EXPECT_EQ(plugin->canDo("hasCockosExtensions") & 0xFFFFFFFF, 0xBEEF0000);
    // Matching is case-sensitive: "bypass" gets 1 above, "Bypass" gets 0 here.
    for (const char* question :
         {"receiveVstMidiEvent", "receiveVstEvents", "sendVstEvents", "2in2out", "offline", "Bypass", ""})
        EXPECT_EQ(plugin->canDo(question), 0) << question;
    EXPECT_EQ(plugin->dispatch(effSetBypass, 0, 1), 1);
    EXPECT_EQ(plugin->dispatch(effSetBypass, 0, 0), 1);
}

// The index carries the inner opcode, the value the parameter number and the float the setting to
// be put into words. 0xBEEF reports success.
TEST_F(IdentityTest, VendorSpecificParameterText) {
    char text[16] = {};
    // Parameter 3 itself is still at its default 0, so "10.00" can only come from the 0.5 passed
    // in (0.5 times 20).
    EXPECT_EQ(plugin->dispatch(effVendorSpecific, effGetParamDisplay, 3, text, 0.5f), 0xBEEF);
    EXPECT_STREQ(text, "10.00");
    EXPECT_EQ(plugin->dispatch(effVendorSpecific, effGetParamDisplay, 5, text, 1.0f), 0xBEEF);
    EXPECT_STREQ(text, "Female");
    // A null text pointer, another inner opcode and an unknown parameter must each give 0 instead
    // of 0xBEEF.
    EXPECT_EQ(plugin->dispatch(effVendorSpecific, effGetParamDisplay, 3, nullptr, 0.5f), 0);
    EXPECT_EQ(plugin->dispatch(effVendorSpecific, 8, 3, text, 0.5f), 0);
    EXPECT_EQ(plugin->dispatch(effVendorSpecific, effGetParamDisplay, 99, text, 0.5f), 0);
}

// A refused load must give an empty result together with an error text that mentions the missing
// effect.
TEST(PluginLoad, HostWithoutVersionGetsNoPlugin) {
    vsthost::HostConfig config;
    config.version = 0;
    std::string error;
    auto plugin = vsthost::Plugin::load(pluginPath(), error, config);
    EXPECT_FALSE(plugin);
    EXPECT_NE(error.find("no effect"), std::string::npos) << error;
}

TEST(PluginLoad, SeveralInstancesAreIndependent) {
    auto first = loadPlugin();
    auto second = loadPlugin();
    ASSERT_TRUE(first && second);
    first->setParameter(3, 0.25f);
    EXPECT_FLOAT_EQ(first->getParameter(3), 0.25f);
    // The second instance keeps its default, which would fail if parameter values were shared
    // through a static.
    EXPECT_FLOAT_EQ(second->getParameter(3), 0.0f);
}

namespace {
// The smallest host that still gets a plug-in: it answers the version request and returns 0 to
// everything else.
VstIntPtr versionOnlyHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? kVstVersion : 0;
}
} // namespace

// Works on the bare module instead of the Plugin wrapper, so the test itself has to close the
// effect and then the module.
TEST(PluginLoad, OlderEntryNameGivesTheSameEffect) {
    std::string reason;
    void* module = vsthost::openModule(pluginPath(), reason);
    ASSERT_NE(module, nullptr) << reason;
    using Entry = AEffect* (*)(audioMasterCallback);
    auto legacy = reinterpret_cast<Entry>(vsthost::findSymbol(module, "main"));
    auto current = reinterpret_cast<Entry>(vsthost::findSymbol(module, "VSTPluginMain"));
    ASSERT_TRUE(legacy && current);
    EXPECT_EQ(current(nullptr), nullptr); // no host callback, no plug-in
    AEffect* effect = legacy(&versionOnlyHost);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->magic, kEffectMagic);
    EXPECT_EQ(effect->uniqueID, 0x545A4431);
    // effClose ends the effect's life, so the record must not be used afterwards. It has to come
    // before closeModule, because the dispatcher's code lives in that module.
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    vsthost::closeModule(module);
}
