// State record: the exact bytes written for the test effect, the query-then-fill contract, records
// in another parameter order or with other setting counts, the legacy record, counts that claim
// more than the data holds, the reader's verdict (acceptsState), and what reading announces and
// reports to the host.
#include "TestEffect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the most significant byte first: 0x506D7472 becomes 50 6D 74 72. The cast keeps the low
// eight bits of each shifted word.
void appendWord(Bytes& bytes, uint32_t word) {
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<uint8_t>(word >> shift));
}
void appendFloat(Bytes& bytes, float value) {
    // The bits are copied, not converted, so 0.5 is stored as 3F 00 00 00 and a NaN reaches the
    // reader as a NaN.
    appendWord(bytes, std::bit_cast<uint32_t>(value));
}

// Builds just the 24 header bytes; the caller appends the entries. Six parameters with two
// settings give (2 * 4 + 4) * 6 + 24 = 96, written as 88 and 96. The sum is unsigned 32-bit and
// wraps for huge counts: with 0x3FFFFFFF settings the entry size becomes 0 and the size word 24.
Bytes header(uint32_t parameters, uint32_t settings, uint32_t current) {
    Bytes bytes;
    const uint32_t size = (settings * 4 + 4) * parameters + 24;
    appendWord(bytes, 0x506D7472);
    appendWord(bytes, size - 8);
    appendWord(bytes, size);
    appendWord(bytes, parameters);
    appendWord(bytes, settings);
    appendWord(bytes, current);
    return bytes;
}

// Reads from an exactly sized heap copy, so any read past the end is caught by AddressSanitizer.
int32_t readExact(ZTEffect& effect, const Bytes& bytes, bool notifyHost = false) {
    // An empty record gets a block of zero bytes: the pointer is not null, but reading even one
    // byte through it is an over-read.
    auto copy = std::make_unique<uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), copy.get());
    return effect.readState(copy.get(), static_cast<int32_t>(bytes.size()), notifyHost);
}

Bytes writeAll(ZTEffect& effect) {
    // The buffer must be sized by the query first, because a buffer that is too small is left
    // unwritten.
    Bytes bytes(static_cast<size_t>(effect.writeState(nullptr, 0)));
    effect.writeState(bytes.data(), static_cast<int32_t>(bytes.size()));
    return bytes;
}

// After the 24 header bytes come six entries of 12 bytes: the identifier, the value in setting 0,
// then the value in setting 1. Tests patch copies of this record by byte offset, so a change of
// layout has to be followed there too.
const Bytes kGoldenRecord = {
    0x50, 0x6D, 0x74, 0x72, 0x00, 0x00, 0x00, 0x58, 0x00, 0x00, 0x00, 0x60, // "Pmtr", 88, 96
    0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, // 6 parameters, 2 settings, B
    0x53, 0x65, 0x6C, 0x31, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // "Sel1" 0, 0
    0x4D, 0x6F, 0x64, 0x65, 0x3F, 0x80, 0x00, 0x00, 0x3F, 0x80, 0x00, 0x00, // "Mode" 1, 1
    0x47, 0x61, 0x69, 0x6E, 0x3F, 0x00, 0x00, 0x00, 0x3E, 0x80, 0x00, 0x00, // "Gain" 0.5, 0.25
    0x46, 0x72, 0x65, 0x71, 0x3F, 0x40, 0x00, 0x00, 0x3E, 0xC0, 0x00, 0x00, // "Freq" 0.75, 0.375
    0x53, 0x77, 0x63, 0x68, 0x3F, 0x80, 0x00, 0x00, 0x3F, 0x80, 0x00, 0x00, // "Swch" 1, 1
    0x41, 0x6E, 0x6E, 0x6F, 0x3E, 0x00, 0x00, 0x00, 0x3E, 0x00, 0x00, 0x00, // "Anno" 0.125, 0.125
};

TEST(StateRecord, WritesTheGoldenRecord) {
    TestEffect effect;
    // The setting is switched before the value is set, so 0.375 lands in the second column of
    // "Freq" while the first keeps its default of 0.75.
    effect.selectSetting(1, false);
    effect.setParameterNormalized(3, 0.375f, false, true);
    EXPECT_EQ(writeAll(effect), kGoldenRecord);
}

TEST(StateRecord, SizeQueryAndTooSmallBufferWriteNothing) {
    TestEffect effect;
    EXPECT_EQ(effect.writeState(nullptr, 0), 96);
    // A null buffer is a size query whatever length comes with it.
    EXPECT_EQ(effect.writeState(nullptr, 1000), 96);
    // The 0xAA pattern makes a partial write visible: at 95 bytes, one too few, every byte must
    // still be 0xAA, and the answer is again the size needed.
    Bytes buffer(96, 0xAA);
    EXPECT_EQ(effect.writeState(buffer.data(), 95), 96);
    EXPECT_EQ(buffer, Bytes(96, 0xAA));
    EXPECT_EQ(effect.writeState(buffer.data(), 96), 96);
    EXPECT_NE(buffer, Bytes(96, 0xAA));
}

TEST(StateRecord, GoldenRecordRestoresEveryValueAndSetting) {
    TestEffect effect;
    EXPECT_EQ(readExact(effect, kGoldenRecord), 96);
    EXPECT_EQ(effect.getCurrentSetting(), 1);
    // The two settings hold different values for parameter 3, so a reader that swapped the columns
    // would fail here.
    EXPECT_EQ(effect.stored(1, 3), 0.375f);
    EXPECT_EQ(effect.stored(0, 3), 0.75f);
    EXPECT_EQ(writeAll(effect), kGoldenRecord);
}

TEST(StateRecord, MatchesValuesByIdentifierAcrossParameterOrders) {
    TestEffect writer;
    // Each parameter gets its own value within a setting, so an entry stored under the wrong index
    // shows up.
    for (int32_t i = 1; i < 6; ++i) {
        writer.store(0, i, 0.1f * static_cast<float>(i));
        writer.store(1, i, 0.05f * static_cast<float>(i));
    }
    const Bytes record = writeAll(writer);
    // The reader holds the same parameters in another order. Its index 0 is the writer's index 3,
    // so the value stored at 0 must be the writer's 0.3, which reading by position would miss.
    TestEffect reader(0, {3, 5, 0, 4, 1, 2});
    EXPECT_EQ(readExact(reader, record), 96);
    for (int32_t i = 0; i < 6; ++i) {
        const int32_t source = reader.order[static_cast<size_t>(i)];
        EXPECT_EQ(reader.stored(0, i), writer.stored(0, source)) << i;
        EXPECT_EQ(reader.stored(1, i), writer.stored(1, source)) << i;
    }
}

TEST(StateRecord, OtherSettingCountsRestoreTheCommonSettings) {
    // Three settings make entries of 16 bytes and a record of 120. All 120 bytes are consumed,
    // although the reading effect has two settings and the third value of each entry is dropped.
    TestEffect three(0, {0, 1, 2, 3, 4, 5}, 3);
    for (int32_t row = 0; row < 3; ++row)
        three.store(row, 2, 0.1f + 0.2f * static_cast<float>(row));
    TestEffect effect;
    EXPECT_EQ(readExact(effect, writeAll(three)), (3 * 4 + 4) * 6 + 24);
    EXPECT_EQ(effect.stored(0, 2), 0.1f);
    // The sum is spelled as in the loop above, since the comparison is exact and a rounded literal
    // might differ in the last bit.
    EXPECT_EQ(effect.stored(1, 2), 0.1f + 0.2f);

    TestEffect one(0, {0, 1, 2, 3, 4, 5}, 1);
    one.store(0, 2, 0.9f);
    TestEffect other;
    // The one-setting record says nothing about setting 1, so the value put there beforehand has
    // to survive the read.
    other.store(1, 2, 0.33f);
    EXPECT_EQ(readExact(other, writeAll(one)), (1 * 4 + 4) * 6 + 24);
    EXPECT_EQ(other.stored(0, 2), 0.9f);
    EXPECT_EQ(other.stored(1, 2), 0.33f);
}

TEST(StateRecord, CurrentSettingWordIsTakenOnlyWhenValid) {
    // The order matters because one effect reads all cases: the word 1 selects setting 1, and the
    // later words are out of range and must leave it selected. 2 is the first index past the end,
    // and the last two words would be negative as signed numbers.
    const struct {
        uint32_t word;
        int32_t expected;
    } cases[] = {{0, 0}, {1, 1}, {5, 1}, {2, 1}, {0xFFFFFFFF, 1}, {0x80000000, 1}};
    TestEffect effect;
    for (const auto& c : cases) {
        Bytes record = kGoldenRecord;
        // The current setting is the sixth header word, at bytes 20 to 23, most significant byte
        // first.
        for (int i = 0; i < 4; ++i)
            record[20 + static_cast<size_t>(i)] = static_cast<uint8_t>(c.word >> (24 - 8 * i));
        readExact(effect, record);
        EXPECT_EQ(effect.getCurrentSetting(), c.expected) << c.word;
    }
}

TEST(StateRecord, ValuesAreClampedNotSnappedAndUnknownIdentifiersSkipped) {
    Bytes record = header(4, 2, 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        int32_t id;
        float a, b;
    } entries[] = {{packId("Gain"), 1.5f, -3.0f},
                   {packId("Nope"), 0.9f, 0.9f},
                   {packId("Mode"), 0.4f, nan}, // stepped, but only clamped
                   {4, 0.2f, 0.3f}};            // a small identifier is an index
    for (const auto& e : entries) {
        appendWord(record, static_cast<uint32_t>(e.id));
        appendFloat(record, e.a);
        appendFloat(record, e.b);
    }
    TestEffect effect;
    // The entry with the unknown identifier is stored nowhere but still counts as consumed: 24 + 4
    // * 12 = 72 bytes.
    EXPECT_EQ(readExact(effect, record), static_cast<int32_t>(record.size()));
    // Values outside 0..1 go to the nearer end, so 1.5 becomes 1 and -3 becomes 0. The NaN becomes
    // 0, and 0.4 stays as it is even for the stepped "Mode".
    EXPECT_EQ(effect.stored(0, 2), 1.0f);
    EXPECT_EQ(effect.stored(1, 2), 0.0f);
    EXPECT_EQ(effect.stored(0, 1), 0.4f);
    EXPECT_EQ(effect.stored(1, 1), 0.0f);
    EXPECT_EQ(effect.stored(0, 4), 0.2f);
    EXPECT_EQ(effect.stored(1, 4), 0.3f);
    // Parameters 0, 3 and 5 have no entry in the record and keep their defaults.
    for (int32_t i : {0, 3, 5})
        EXPECT_EQ(effect.stored(0, i), kTestParameters[static_cast<size_t>(i)].defaultA);
}

TEST(StateRecord, CountsBeyondTheDataTakeOnlyTheCurrentSetting) {
    // Each pair asks for more than 96 bytes when computed without overflow: 7 by 2 needs 108 and 6
    // by 3 needs 120. The huge pairs show that the size must not be computed in 32 bits:
    // 0xFFFFFFFF entries of 4 bytes plus the header would wrap to 20 and seem to fit.
    const struct {
        uint32_t parameters, settings;
    } cases[] = {
        {1000, 2},
        {7, 2}, // one entry more than the 96 bytes hold
        {6, 3}, // one setting more
        {0xFFFFFFFF, 0xFFFFFFFF},
        {1, 0x3FFFFFFF}, // entry size wraps to 0 in 32 bits
        {0x40000000, 0xFFFFFFFF},
        {0xFFFFFFFF, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.parameters) + " x " + std::to_string(c.settings));
        Bytes record = kGoldenRecord;
        Bytes counts = header(c.parameters, c.settings, 1);
        // Replaces only the two counts and the current setting. The size words keep the golden
        // values 88 and 96, so the counts alone contradict the data.
        std::copy(counts.begin() + 12, counts.end(), record.begin() + 12);
        TestEffect effect;
        const int32_t before = effect.getChangeCount();
        EXPECT_EQ(readExact(effect, record, true), 24);
        EXPECT_EQ(effect.getCurrentSetting(), 1);
        EXPECT_EQ(effect.stored(1, 3), 0.75f);  // entries were not read
        EXPECT_EQ(effect.hostCalls.size(), 6u); // still announced to the host
        // The change counter holds 16 bits, so the step after 0xFFFF gives 0; the mask allows for
        // that.
        EXPECT_EQ(effect.getChangeCount(), (before + 1) & 0xFFFF);
    }
}

TEST(StateRecord, EmptyCountsReadOnlyTheHeader) {
    TestEffect effect;
    // With no parameters there are no entries, so the setting count of 5 does not matter, and the
    // current setting is still taken.
    EXPECT_EQ(readExact(effect, header(0, 5, 1)), 24);
    EXPECT_EQ(effect.getCurrentSetting(), 1);
    Bytes withTail = header(1, 0, 0);
    appendWord(withTail, packId("Gain"));
    // An entry with no settings is just its identifier, 4 bytes, which makes 28 in all. The
    // setting goes from 1 back to 0, which shows that this header was read too.
    EXPECT_EQ(readExact(effect, withTail), 28);
    EXPECT_EQ(effect.getCurrentSetting(), 0);
}

TEST(StateRecord, TruncatedDataChangesNothing) {
    TestEffect effect;
    // Fewer than four bytes cannot hold even the setting word that opens a legacy record, so the
    // read answers 0 and has no effect, though the host was to be told.
    for (size_t length : {0u, 1u, 3u}) {
        const Bytes record(kGoldenRecord.begin(),
                           kGoldenRecord.begin() + static_cast<std::ptrdiff_t>(length));
        effect.events.clear();
        const int32_t before = effect.getChangeCount();
        EXPECT_EQ(readExact(effect, record, true), 0);
        EXPECT_TRUE(effect.events.empty());
        EXPECT_TRUE(effect.hostCalls.empty());
        EXPECT_EQ(effect.getChangeCount(), before);
    }
    // A null pointer is refused even when the length claims a full record.
    EXPECT_EQ(effect.readState(nullptr, 96, false), 0);
}

// One legacy record with the outcome expected from a fresh effect. Only the (index, value) pairs
// listed are compared; some list defaults to show that a parameter was left alone.
struct LegacyCase {
    const char* name;
    Bytes record;
    int32_t consumed;
    int32_t setting;
    std::vector<std::pair<int32_t, float>> setting0; // (index, value) expected in row 0
    std::vector<std::pair<int32_t, float>> setting1;
};

// A legacy record has no magic, counts or identifiers: one setting word, then all values of
// setting 0, then all values of setting 1. With n the whole number of values per setting, a read
// consumes 4 + 8 * n bytes.
Bytes legacy(uint32_t setting, const std::vector<float>& values) {
    Bytes bytes;
    appendWord(bytes, setting);
    for (float value : values)
        appendFloat(bytes, value);
    return bytes;
}

TEST(LegacyRecord, ReadsValuesByPositionSettingBySetting) {
    // The magic counts only from 24 bytes on. At 20 bytes it is taken as the setting word, which
    // is out of range, so setting 0 stays. The first two values go to setting 0 and the next two
    // to setting 1.
    Bytes shortMagic = legacy(0x506D7472, {0.1f, 0.2f, 0.3f, 0.4f}); // 20 bytes: n = 2
    Bytes oddLength = legacy(1, {0.6f, 0.7f, 0.8f});                 // 16 bytes: n = 1, one value left over
    // This makes 17 bytes, so the length is not a multiple of four either. Neither the third value
    // nor the extra byte is consumed, and the answer is 12.
    oddLength.push_back(0x3F);
    const LegacyCase cases[] = {
        {"twelve bytes", legacy(1, {0.25f, 0.5f}), 12, 1, {{0, 0.25f}, {1, 1.0f}}, {{0, 0.5f}, {1, 1.0f}}},
        {"magic but short",
         shortMagic,
         20,
         0,
         {{0, 0.1f}, {1, 0.2f}, {2, 0.5f}},
         {{0, 0.3f}, {1, 0.4f}, {2, 0.25f}}},
        {"odd length", oddLength, 12, 1, {{0, 0.6f}, {1, 1.0f}}, {{0, 0.7f}}},
        {"clamped", legacy(7, {1.5f, -2.0f}), 12, 0, {{0, 1.0f}}, {{0, 0.0f}}},
        {"more values than parameters",
         legacy(0, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 0.15f, 0.25f, 0.35f, 0.45f, 0.55f,
                    0.65f, 0.75f}),
         68,
         0,
         {{0, 0.1f}, {5, 0.6f}},
         {{0, 0.9f}, {5, 0.55f}}},
        {"setting word only", legacy(1, {}), 4, 1, {{2, 0.5f}}, {{2, 0.25f}}},
        {"setting word and a half", legacy(1, {0.9f}), 4, 1, {{0, 0.0f}}, {{0, 0.0f}}},
    };
    // In the case with 16 values, n is 8, so setting 1 starts at the ninth value, 0.9, and its
    // parameter 5 is the fourteenth, 0.55. Positions 6 and 7 have no parameter and are dropped,
    // yet all 68 bytes count as consumed. A single value after the setting word gives n = 0 and is
    // ignored.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestEffect effect;
        EXPECT_EQ(readExact(effect, c.record), c.consumed);
        EXPECT_EQ(effect.getCurrentSetting(), c.setting);
        for (const auto& [index, value] : c.setting0)
            EXPECT_EQ(effect.stored(0, index), value) << index;
        for (const auto& [index, value] : c.setting1)
            EXPECT_EQ(effect.stored(1, index), value) << index;
    }
}

// An effect that maps a retired small identifier onto a parameter, as effects do for old records.
class RemappingEffect : public TestEffect {
public:
    // Identifier 40 answers index 2, which is valid although 40 lies far outside the table of six;
    // other identifiers keep the base lookup.
    int32_t getParameterIndex(int32_t id) override {
        return id == 40 ? 2 : TestEffect::getParameterIndex(id);
    }
};

TEST(LegacyRecord, PositionsPastTheTableAreDroppedEvenWhenTheirIndexMaps) {
    // 41 positions per setting; position 40 maps to parameter 2 but has no place in the table
    // (storing it by position would write far past the value table: AddressSanitizer sees that).
    std::vector<float> values(82, 0.6f);
    // Position 40 is values[40] for setting 0 and values[41 + 40] for setting 1. If the mapped
    // index were followed, parameter 2 would end up with 0.95 and 0.05 instead of 0.6.
    values[40] = 0.95f;
    values[81] = 0.05f;
    RemappingEffect effect;
    EXPECT_EQ(readExact(effect, legacy(0, values)), 4 + 82 * 4);
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(effect.stored(0, i), 0.6f) << i;
        EXPECT_EQ(effect.stored(1, i), 0.6f) << i;
    }
}

// The verdict a caller asks before it keeps a record is the reader's own: refused short data, every
// other length taken (an older record needs no magic); an effect that refuses more, here records
// without magic, has readState refuse them too, with nothing changed, announced or counted.
class MagicOnlyEffect : public TestEffect {
public:
    bool acceptsState(const uint8_t* data, int32_t length) override {
        // The order of the checks matters: the base verdict rules out null, and the length test
        // comes before memcmp reads four bytes.
        return TestEffect::acceptsState(data, length) && length >= 24 && std::memcmp(data, "Pmtr", 4) == 0;
    }
};

TEST(StateRecord, ReadStateRefusesWhatAcceptsStateRefuses) {
    TestEffect framework;
    MagicOnlyEffect strict;
    const Bytes older = legacy(1, {0.6f, 0.7f});
    struct Case {
        const char* name;
        Bytes record;
        bool frameworkTakes, strictTakes;
    };
    // The accepted record must stay last. The loop clears events but not hostCalls, so the host
    // calls it causes would fail the check in any refused case after it.
    const Case cases[] = {
        {"empty", {}, false, false},
        {"three bytes", {0x50, 0x6D, 0x74}, false, false},
        {"four bytes", {0, 0, 0, 1}, true, false},
        {"older record", older, true, false},
        {"record", kGoldenRecord, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(framework.acceptsState(c.record.data(), static_cast<int32_t>(c.record.size())),
                  c.frameworkTakes);
        EXPECT_EQ(strict.acceptsState(c.record.data(), static_cast<int32_t>(c.record.size())), c.strictTakes);
        EXPECT_EQ(readExact(framework, c.record) > 0, c.frameworkTakes);
        // The whole state is written out before the read, so a refused record that altered any
        // value or the current setting shows as a byte difference.
        const Bytes before = writeAll(strict);
        strict.events.clear();
        const int32_t changes = strict.getChangeCount();
        const int32_t consumed = readExact(strict, c.record, true);
        EXPECT_EQ(consumed > 0, c.strictTakes);
        if (!c.strictTakes) {
            EXPECT_EQ(writeAll(strict), before);
            EXPECT_TRUE(strict.events.empty());
            EXPECT_TRUE(strict.hostCalls.empty());
            EXPECT_EQ(strict.getChangeCount(), changes);
        }
    }
    // The length alone is not enough for acceptance: null data is refused.
    EXPECT_FALSE(framework.acceptsState(nullptr, 96));
}

TEST(StateRecord, ReadingAnnouncesChangesOnceAndTellsTheHostEverything) {
    TestEffect writer;
    // Only parameters 2 and 4 are moved away from their defaults, so they are the only values that
    // differ from those of a fresh reader.
    writer.setParameterNormalized(2, 0.9f, false, true);
    writer.setParameterNormalized(4, 0.0f, false, true);
    const Bytes record = writeAll(writer);

    TestEffect reader;
    const int32_t before = reader.getChangeCount();
    readExact(reader, record, true);
    // Changed values once; parameter 5 is announced on every refresh.
    EXPECT_EQ(reader.changedParameters(),
              (std::vector<std::pair<int32_t, int32_t>>{
                  {ParameterChanged, 2}, {ParameterChanged, 4}, {ParameterChanged, 5}}));
    // Unlike the change events, the host calls cover all six parameters in index order, changed or
    // not, with the values held after the read.
    std::vector<HostCall> expected;
    for (int32_t i = 0; i < 6; ++i)
        expected.push_back({3, i, reader.getParameterNormalized(i)});
    EXPECT_EQ(reader.hostCalls, expected);
    // However many values a record changes, reading it counts as one change.
    EXPECT_EQ(reader.getChangeCount(), before + 1);

    reader.events.clear();
    reader.hostCalls.clear();
    // The second read brings the values the reader already holds, so only parameter 5 is
    // announced, and without notifyHost the host hears nothing. Both logs are cleared first so
    // that the first read does not show in them.
    readExact(reader, record, false);
    EXPECT_EQ(reader.changedParameters(), (std::vector<std::pair<int32_t, int32_t>>{{ParameterChanged, 5}}));
    EXPECT_TRUE(reader.hostCalls.empty());
}

} // namespace
