// What the de-esser declares: identifiers, names, steps, defaults, flags and texts, the older
// identifiers, the display order, the factory preset records byte for byte and the "Setting" switch.
#include "DeEsserProbe.h"
#include "TextHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Reads a name through a zeroed 64-byte buffer. maxLength counts characters without the terminator
// (a limit of 7 gives all seven characters of "AutoThr"), so the limits passed here must stay
// below 64.
std::string nameOf(DeEsser& e, int32_t index, int32_t maxLength) {
    char buffer[64] = {};
    e.getParameterName(index, buffer, maxLength);
    return buffer;
}

// A refused conversion fails the calling test but does not stop it. The buffer starts zeroed, so
// the caller then compares an empty text unless something was written.
std::string textOf(DeEsser& e, int32_t index, float value, int32_t maxLength = 31) {
    char buffer[64] = {};
    EXPECT_TRUE(e.normalizedToText(index, buffer, maxLength, value));
    return buffer;
}

TEST(DeEsserParameters, TableOfIdentifiersStepsDefaultsAndFlags) {
    DeEsser e(2, 0);
    struct Row {
        int32_t id;
        int32_t steps;
        float defaultValue;
        uint32_t flags;
        const char* longName;
    };
    // One row per parameter, in index order. S-Reduction has step count 1 yet takes values between
    // 0 and 1, so 1 stands for a continuous parameter, while 2 is a switch and 4 the mode list.
    const Row rows[6] = {
        {0x50726573, 2, 0.0f, 0x05, "Setting"},     {0x4D695369, 4, 0.0f, 0, "Mode"},
        {0x41637431, 2, 1.0f, 0, "Active"},         {0x52656431, 1, 0.0f, 0, "S-Reduction"},
        {0x41757431, 2, 1.0f, 0, "Auto Threshold"}, {0x466C7472, 2, 0.0f, 0, "Filter"},
    };
    EXPECT_EQ(e.getParameterCount(), 6);
    EXPECT_EQ(e.getSettingCount(), 2);
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(e.getParameterId(i), rows[i].id) << i;
        EXPECT_EQ(e.getParameterStepCount(i), rows[i].steps) << i;
        EXPECT_EQ(e.getParameterDefault(i), rows[i].defaultValue) << i;
        EXPECT_EQ(e.getParameterFlags(i), rows[i].flags) << i;
        // A new effect must already sit at its defaults. Exact comparison is fine because 0 and 1
        // have exact float values.
        EXPECT_EQ(e.getParameterNormalized(i), rows[i].defaultValue) << i;
        EXPECT_EQ(nameOf(e, i, 31), rows[i].longName) << i;
        EXPECT_EQ(e.getParameterIndex(rows[i].id), i);
    }
    EXPECT_EQ(e.getParameterId(6), 6); // the base's rule outside the table
    EXPECT_EQ(e.getFeatureFlags(), 0x40u);
    EXPECT_EQ(e.getCategoryFlags(), 0x02u);
    EXPECT_EQ(e.getCreatorValue1(), 2);
    EXPECT_EQ(e.getEffectValue1(), 1);
    EXPECT_EQ(e.getEffectValue2(), 1);
}

TEST(DeEsserParameters, ShortNamesPickTheLongestThatFits) {
    DeEsser e(2, 0);
    // The full name has 14 characters, so a limit of 12 falls back to an 11-character form, 7 to
    // one that fills the limit exactly and 2 to the shortest.
    EXPECT_EQ(nameOf(e, 4, 12), "Auto Thresh");
    EXPECT_EQ(nameOf(e, 4, 7), "AutoThr");
    EXPECT_EQ(nameOf(e, 4, 2), "AT");
    EXPECT_EQ(nameOf(e, 3, 6), "Reduct");
    EXPECT_EQ(nameOf(e, 0, 4), "Sett");
    EXPECT_EQ(nameOf(e, 2, 3), "Act");
}

TEST(DeEsserParameters, ValueTexts) {
    DeEsser e(2, 0);
    struct Case {
        int32_t index;
        float value;
        int32_t maxLength;
        const char* text;
    };
    // Stepped values are spread evenly from 0 to 1, so the four modes sit at 0, 1/3, 2/3 and 1,
    // and 0.49 on a switch still reads "Off". S-Reduction shows its value times 20 with two
    // decimals: 0.535 gives 10.70. A small limit selects a shorter text, as with names.
    const Case cases[] = {
        {0, 0.0f, 31, "A"},       {0, 1.0f, 31, "B"},       {1, 0.0f, 31, "Left/Right"},
        {1, 0.0f, 3, "L/R"},      {1, 1.0f / 3, 31, "Mid"}, {1, 2.0f / 3, 1, "S"},
        {1, 1.0f, 2, "MS"},       {2, 0.0f, 31, "Off"},     {2, 1.0f, 31, "On"},
        {3, 0.0f, 31, "0.00"},    {3, 1.0f, 31, "20.00"},   {3, 0.535f, 31, "10.70"},
        {3, 0.795f, 31, "15.90"}, {4, 0.49f, 31, "Off"},    {5, 0.0f, 31, "Male"},
        {5, 1.0f, 1, "F"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textOf(e, c.index, c.value, c.maxLength), c.text) << c.index << " " << c.value;
    char buffer[8] = "x";
    EXPECT_FALSE(e.normalizedToText(6, buffer, 7, 0.0f));
    // The "x" shows that the empty unit is really written and not just left over from a blank
    // buffer.
    char unit[8] = "x";
    e.getParameterUnit(3, unit, 7);
    EXPECT_STREQ(unit, "");
}

TEST(DeEsserParameters, OlderIdentifiersAndDisplayOrder) {
    DeEsser e(2, 0);
    // An older identifier shares its first three bytes with the present one and ends in a zero
    // byte: 0x41637400 finds the parameter now declared as 0x41637431. The lookup has to keep
    // accepting it for states stored under that identifier.
    EXPECT_EQ(e.getParameterIndex(0x41637400), 2); // "Act"
    EXPECT_EQ(e.getParameterIndex(0x52656400), 3); // "Red"
    EXPECT_EQ(e.getParameterIndex(0x41757400), 4); // "Aut"
    EXPECT_EQ(e.getParameterIndex(0x12345678), -1);
    // A plain index comes back as itself, whereas an unknown identifier gives -1.
    EXPECT_EQ(e.getParameterIndex(4), 4);

    // Without an array to fill, the call still reports the count, so a caller can ask for the size
    // first.
    EXPECT_EQ(e.getParameterList(0, 1, nullptr), 6);
    // Two entries more than needed, preset to -1, show that exactly six are written.
    int32_t order[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    EXPECT_EQ(e.getParameterList(0, 1, order), 6);
    const int32_t expected[8] = {3, 2, 4, 5, 1, 0, -1, -1};
    EXPECT_EQ(0, std::memcmp(order, expected, sizeof order));
    EXPECT_EQ(e.getParameterList(1, 1, order), 0);
    EXPECT_EQ(e.getParameterList(0, 0, order), 0);

    // A stored state that names "Red" (three characters) sets parameter 3.
    uint8_t record[24 + 12];
    // Six big-endian header words come first: a tag, the bytes after the second word (36 - 8 =
    // 28), the total size, the parameter count, the setting count and 0. Each parameter then takes
    // an identifier and one float per setting.
    uint8_t* p = record;
    for (uint32_t word : {0x506D7472u, 28u, 36u, 1u, 2u, 0u, 0x52656400u})
        p = writeUInt32BE(p, word);
    p = writeFloatBE(p, 0.25f);
    writeFloatBE(p, 0.75f);
    EXPECT_EQ(e.readState(record, sizeof record, false), 36);
    // Setting A is current, so the first float is read back and not the 0.75 stored for B.
    EXPECT_EQ(e.getParameterNormalized(3), 0.25f);
}

// The bytes every saved project and program bank already holds for the nine presets.
TEST(DeEsserPresets, RecordsHoldTheListedBitPatterns) {
    DeEsser e(2, 0);
    const char* names[9] = {"Male Vocals Smooth",     "Female Vocals Smooth",  "Male Vocals Smoother",
                            "Female Vocals Smoother", "Choir M only",          "Kids Choir M only",
                            "Drum Overheads S only",  "Mastering MS De-Esser", "Rock Mastering M only"};
    // "MiSi", "Red1" and "Fltr" in setting A; the rest is the same in every preset.
    const uint32_t a[9][3] = {
        {0, 0x3F08F5C2, 0},
        {0, 0x3F08F5C2, 0x3F800000},
        {0, 0x3F4B851F, 0},
        {0, 0x3F4B851F, 0x3F800000},
        {0x3EAAAAAB, 0x3F4E147B, 0},
        {0x3EAAAAAB, 0x3F55C28F, 0x3F800000},
        {0x3F2AAAAB, 0x3F3D70A4, 0x3F800000},
        {0x3F800000, 0x3EFD70A4, 0x3F800000},
        {0x3EAAAAAB, 0x3F07AE15, 0},
    };
    const uint32_t ids[6] = {0x50726573, 0x4D695369, 0x41637431, 0x52656431, 0x41757431, 0x466C7472};
    EXPECT_EQ(e.getFactoryPresetCount(), 9);
    for (int32_t i = 0; i < 9; ++i) {
        uint8_t expected[96];
        uint8_t* p = expected;
        // The sizes follow from the layout: 24 + 6 * 12 = 96 bytes in total, and 96 - 8 = 88 after
        // the second word.
        for (uint32_t word : {0x506D7472u, 88u, 96u, 6u, 2u, 0u})
            p = writeUInt32BE(p, word);
        const uint32_t settingA[6] = {0, a[i][0], 0x3F800000, a[i][1], 0x3F800000, a[i][2]};
        // Setting B repeats the declared defaults, so a changed default would no longer agree with
        // these stored bytes.
        const uint32_t settingB[6] = {0, 0, 0x3F800000, 0, 0x3F800000, 0};
        for (int32_t k = 0; k < 6; ++k) {
            p = writeUInt32BE(p, ids[k]);
            p = writeUInt32BE(p, settingA[k]);
            p = writeUInt32BE(p, settingB[k]);
        }
        uint8_t record[100];
        std::memset(record, 0xEE, sizeof record);
        char name[64];
        EXPECT_EQ(e.getFactoryPreset(i, name, 63, record, 96), 96);
        EXPECT_STREQ(name, names[i]);
        EXPECT_EQ(0, std::memcmp(record, expected, 96)) << i;
        EXPECT_EQ(record[96], 0xEE); // nothing past the record
        // The records lie back to back, so preset i starts at byte i * 96.
        EXPECT_EQ(0, std::memcmp(DeEsser::factoryPresetRecords() + i * 96, expected, 96));
    }
    // The header of the first record as it reads in a hex dump.
    const uint8_t header[24] = {0x50, 0x6D, 0x74, 0x72, 0, 0, 0, 0x58, 0, 0, 0, 0x60,
                                0,    0,    0,    6,    0, 0, 0, 2,    0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(DeEsser::factoryPresetRecords(), header, 24));
}

TEST(DeEsserPresets, RequestsOutsideTheRangeOrTooSmallCopyNothing) {
    DeEsser e(2, 0);
    uint8_t record[96];
    std::memset(record, 0xEE, sizeof record);
    char name[64] = "unchanged";
    // One byte short: the return value still tells the size needed, but neither the name nor the
    // record is touched.
    EXPECT_EQ(e.getFactoryPreset(3, name, 63, record, 95), 96);
    EXPECT_STREQ(name, "unchanged");
    EXPECT_EQ(record[0], 0xEE);
    // A missing name buffer also blocks the copy of the record, although that one is large enough.
    EXPECT_EQ(e.getFactoryPreset(3, nullptr, 63, record, 96), 96);
    EXPECT_EQ(record[0], 0xEE);
    // An index outside the range gives 0, which tells it apart from a buffer that is too small.
    EXPECT_EQ(e.getFactoryPreset(9, name, 63, record, 96), 0);
    EXPECT_EQ(e.getFactoryPreset(-1, name, 63, record, 96), 0);
    // Five characters and the terminator fill this buffer exactly; a long name is cut, not
    // refused.
    char shortName[6];
    EXPECT_EQ(e.getFactoryPreset(7, shortName, 5, record, 96), 96);
    EXPECT_STREQ(shortName, "Maste");
}

TEST(DeEsserPresets, PresetSevenLeavesSettingBAtTheDefaults) {
    DeEsser e(2, 0);
    loadPreset(e, 7);
    EXPECT_EQ(textOf(e, 1, e.getParameterNormalized(1)), "Mid/Side");
    EXPECT_EQ(textOf(e, 3, e.getParameterNormalized(3)), "9.90");
    // The last argument is the direct flag; with it, writing "Setting" also switches the current
    // setting.
    e.setParameterNormalized(kParamSetting, 1.0f, false, true);
    EXPECT_EQ(e.getCurrentSetting(), 1);
    // Index 0 reads "B" because the write above put 1.0 there; the record itself holds 0 for
    // "Setting" in both settings.
    const char* expected[6] = {"B", "Left/Right", "On", "0.00", "On", "Male"};
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(textOf(e, i, e.getParameterNormalized(i)), expected[i]) << i;
    // Written without direct (as the setting operations do), "Setting" switches nothing.
    e.setParameterNormalized(kParamSetting, 0.0f, false, false);
    EXPECT_EQ(e.getCurrentSetting(), 1);
    e.setParameterNormalized(kParamSetting, 0.0f, false, true);
    EXPECT_EQ(e.getCurrentSetting(), 0);
    // Setting A still has the preset's mode after the trip to B and back.
    EXPECT_EQ(textOf(e, 1, e.getParameterNormalized(1)), "Mid/Side");
}

TEST(DeEsserFactory, CreatesWithTheCreatorValuesAndNoEditorHeadless) {
    // The caller owns the returned effect and deletes it through the base pointer.
    ZTEffect* effect = createDeEsser(2, 0);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->getCreatorValue1(), 2);
    EXPECT_EQ(effect->getCreatorValue2(), 0);
    EXPECT_EQ(effect->createEditor(), nullptr);
    delete effect;
}

} // namespace
