// Parameter store and effect context: step quantisation and clamping, the announcement rule,
// the event order of reset, shared parameters, identifiers, channel and processing bounds, the
// change counter, host actions, the unit join and the live-effect count.
#include "TestEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace {

using Events = std::vector<std::pair<int32_t, int32_t>>;

// A parameter with n steps holds multiples of 1 / (n - 1), and a value goes to the nearest one.
// With four steps, 0.5 * 3 = 1.5 rounds up to step 2, stored as 2/3, while 0.16 * 3 = 0.48 falls
// to 0 and 0.17 * 3 = 0.51 rises to 1/3.
TEST(ParameterStore, SnapsSteppedValuesAndClamps) {
    struct Case {
        int32_t index; // 1: four steps, 4: two steps, 3: continuous
        float value;
        float expected;
    };
    // NaN fails every ordered comparison, so a clamp has to treat it on purpose; the rule here is
    // that it is stored as 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {1, 0.5f, 2.0f / 3.0f}, {1, 0.16f, 0.0f}, {1, 0.17f, 1.0f / 3.0f}, {1, 1.7f, 1.0f}, {1, -0.2f, 0.0f},
        {1, 1e30f, 1.0f},       {1, nan, 0.0f},   {4, 0.49f, 0.0f},        {4, 0.5f, 1.0f}, {4, 0.9f, 1.0f},
        {3, 0.123f, 0.123f},    {3, 1.7f, 1.0f},  {3, -0.2f, 0.0f},        {3, nan, 0.0f},  {3, 1.0f, 1.0f},
    };
    // One effect serves all cases, so each starts from the value the last one stored. For index 1,
    // NaN comes right after a stored 1, so the expected 0 must really have been written.
    TestEffect effect;
    for (const auto& c : cases) {
        SCOPED_TRACE("index " + std::to_string(c.index) + " value " + std::to_string(c.value));
        effect.setParameterNormalized(c.index, c.value, false, true);
        EXPECT_EQ(effect.getParameterNormalized(c.index), c.expected);
        // Minus zero compares equal to zero, so the check above would let it pass; the sign bit
        // shows it.
        EXPECT_FALSE(std::signbit(effect.getParameterNormalized(c.index)));
    }
}

TEST(ParameterStore, StepConversionsStayInRange) {
    TestEffect effect;
    struct Case {
        int32_t index;
        float value;
        int32_t step;
    };
    // Values are clamped to the last step, so 5.0 gives 3. For 1e30 the clamp must come before the
    // conversion to an integer, which is undefined for a float out of range. A continuous
    // parameter and an unknown index both give step 0.
    const Case toStep[] = {{1, 0.0f, 0},  {1, 0.5f, 2},     {1, 1.0f, 3},  {1, 5.0f, 3},
                           {1, -5.0f, 0}, {1, -1e30f, 0},   {1, 1e30f, 3}, {3, 0.7f, 0},
                           {4, 0.5f, 1},  {1, 1.0f / 6, 1}, {99, 0.5f, 0}};
    for (const auto& c : toStep)
        EXPECT_EQ(effect.normalizedToStep(c.index, c.value), c.step) << c.index << " " << c.value;
    EXPECT_EQ(effect.stepToNormalized(1, 2), 2.0f / 3.0f);
    EXPECT_EQ(effect.stepToNormalized(1, 3), 1.0f);
    // The reverse direction does not clamp: step 4 is one past the last step, 3, and gives 0, not
    // 1.
    EXPECT_EQ(effect.stepToNormalized(1, 4), 0.0f);
    EXPECT_EQ(effect.stepToNormalized(1, -1), 0.0f);
    // A continuous parameter has a step count of 1, so dividing by the count less one would divide
    // by zero; the answer is 0 instead.
    EXPECT_EQ(effect.stepToNormalized(3, 0), 0.0f);
    effect.setParameterNormalized(1, 0.7f, false, true);
    // 0.7 * 3 = 2.1 is stored as step 2, and reading the step back gives the same number.
    EXPECT_EQ(effect.getParameterStep(1), 2);
}

TEST(ParameterStore, AnnouncesOnlyChangedValuesButAlwaysCounts) {
    TestEffect effect;
    // The counter is compared with this starting point, so the test does not depend on what the
    // constructor counted.
    const int32_t before = effect.getChangeCount();
    effect.setParameterNormalized(3, 0.75f, false, true); // its default
    EXPECT_TRUE(effect.changedParameters().empty());
    // The change counter counts calls that set a value, whether or not the value differs, while
    // the event is sent only for a difference.
    EXPECT_EQ(effect.getChangeCount(), before + 1);

    effect.setParameterNormalized(3, 0.3f, false, true);
    EXPECT_EQ(effect.changedParameters(), (Events{{ParameterChanged, 3}}));

    // A stepped value that snaps to the stored step is unchanged too.
    effect.events.clear();
    // 0.95 * 3 = 2.85 rounds to step 3, which is 1.0, the default already stored. The comparison
    // is therefore made after snapping.
    effect.setParameterNormalized(1, 0.95f, false, true);
    EXPECT_TRUE(effect.changedParameters().empty());

    // Flag 0x08 announces on every refresh.
    effect.setParameterNormalized(5, 0.125f, false, true);
    // A refresh announces without setting anything. It adds the second event below but nothing to
    // the counter, which stands at 4 for the four set calls.
    effect.refreshParameter(5);
    EXPECT_EQ(effect.changedParameters(), (Events{{ParameterChanged, 5}, {ParameterChanged, 5}}));
    EXPECT_EQ(effect.getChangeCount(), before + 4);
}

// The event carries the bad index just as it was given, so an event handler must check the index
// before using it to look anything up.
TEST(ParameterStore, OutOfRangeIndexRefreshesAndCountsButStoresAndSendsNothing) {
    TestEffect effect;
    const int32_t before = effect.getChangeCount();
    for (int32_t index : {-1, 6, 1000}) {
        effect.setParameterNormalized(index, 0.5f, true, true);
        EXPECT_EQ(effect.getParameterNormalized(index), 0.0f);
    }
    EXPECT_EQ(effect.changedParameters(),
              (Events{{ParameterChanged, -1}, {ParameterChanged, 6}, {ParameterChanged, 1000}}));
    // The calls above asked for the host to be told, yet an index that names no parameter must not
    // reach it.
    EXPECT_TRUE(effect.hostCalls.empty());
    EXPECT_EQ(effect.getChangeCount(), before + 3);
}

TEST(ParameterStore, NotifiesHostWithSnappedValue) {
    TestEffect effect;
    effect.setParameterNormalized(1, 0.5f, true, true);
    effect.setParameterNormalized(3, 2.0f, true, false);
    effect.setParameterNormalized(2, 0.2f, false, true);
    // In each entry the first number is the host action, 3 for a changed value. The host gets the
    // value as stored, 2/3 for 0.5 and 1 for 2.0, and the third call, made with the host flag off,
    // leaves no entry.
    EXPECT_EQ(effect.hostCalls, (std::vector<HostCall>{{3, 1, 2.0f / 3.0f}, {3, 3, 1.0f}}));
}

TEST(Reset, AnnouncesEveryParameterBetweenResetAndProcessingReset) {
    TestEffect effect;
    // Moves the value away from its default of 0.5, so the last check can tell a kept value from a
    // refilled one.
    effect.setParameterNormalized(2, 0.9f, false, true);
    effect.events.clear();
    effect.reset();
    // Every parameter is announced, changed or not, and before the processing reset. A handler
    // that clears its processing state can thus rely on having been told about all the parameters
    // first.
    const Events expected = {{Reset, 0},
                             {ParameterChanged, 0},
                             {ParameterChanged, 1},
                             {ParameterChanged, 2},
                             {ParameterChanged, 3},
                             {ParameterChanged, 4},
                             {ParameterChanged, 5},
                             {ProcessingReset, 0},
                             {MetersReset, 0},
                             {IndicatorsReset, 0}};
    EXPECT_EQ(effect.events, expected);
    EXPECT_EQ(effect.getParameterNormalized(2), 0.9f); // a later reset keeps stored values
}

// The constructor of the test effect has already called reset(). Only index 2 has different
// defaults, 0.5 and 0.25, so it is the one that would show the rows being mixed up.
TEST(Reset, FirstResetFillsEverySettingWithItsDefaults) {
    TestEffect effect;
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(effect.stored(0, i), kTestParameters[static_cast<size_t>(i)].defaultA) << i;
        EXPECT_EQ(effect.stored(1, i), kTestParameters[static_cast<size_t>(i)].defaultB) << i;
    }
}

// An effect whose constructor does not reset: reads give 0 and writes are dropped.
class UnbuiltEffect : public ZTEffect {
public:
    // Two settings and three parameters, which gives the record size checked below.
    UnbuiltEffect() : ZTEffect(0, 0, 2, 3, 0, 0) {}
    void onEvent(int32_t event, int32_t index) override { events.emplace_back(event, index); }
    Events events;
};

TEST(Reset, BeforeFirstResetReadsGiveZeroAndWritesAreDropped) {
    UnbuiltEffect effect;
    effect.setParameterNormalized(1, 0.7f, false, true);
    EXPECT_EQ(effect.getParameterNormalized(1), 0.0f);
    // The write is dropped, but the event and the count still happen, as they do for an index out
    // of range.
    EXPECT_EQ(effect.events, (Events{{ParameterChanged, 1}}));
    EXPECT_EQ(effect.getChangeCount(), 1);
    uint8_t record[64] = {};
    // Each parameter takes 4 bytes for each of the two settings and 4 more, and 24 bytes are added
    // once: 12 * 3 + 24 = 60. The size is returned even though nothing is written, so it alone
    // does not show that the record was filled.
    EXPECT_EQ(effect.writeState(record, sizeof record), (2 * 4 + 4) * 3 + 24);
    EXPECT_EQ(record[0], 0); // nothing written
    effect.selectSetting(1, false);
    // Choosing a setting is ignored as well until the first reset.
    EXPECT_EQ(effect.getCurrentSetting(), 0);
}

TEST(Context, SampleRateAndBlockSizeDeactivateThenReset) {
    TestEffect effect;
    effect.setSampleRateAndBlockSize(48000.0f, 512);
    EXPECT_EQ(effect.getSampleRate(), 48000.0f);
    EXPECT_EQ(effect.getMaxBlockSize(), 512);
    // Stops the test here if there are too few events, since the next lines index the list
    // directly.
    ASSERT_GE(effect.events.size(), 2u);
    // The effect is deactivated before it is reset, so a handler sees the end of the old state
    // before the new one begins.
    EXPECT_EQ(effect.events[0], (std::pair<int32_t, int32_t>{Deactivate, 0}));
    EXPECT_EQ(effect.events[1], (std::pair<int32_t, int32_t>{Reset, 0}));
    // Invalid values keep the previous ones: a rate that is no finite positive number would leave
    // every coefficient computed from it without meaning.
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    // Positive infinity passes a plain test for being above zero, and NaN fails every ordered
    // comparison, so both need their own rows. Zero is refused as a block size as well as a rate.
    const struct {
        float rate;
        int32_t blockSize;
    } invalid[] = {{0.0f, -4}, {-44100.0f, 0}, {std::nanf(""), -1}, {kInfinity, 0}, {-kInfinity, 0}};
    for (const auto& c : invalid) {
        effect.setSampleRateAndBlockSize(c.rate, c.blockSize);
        EXPECT_EQ(effect.getSampleRate(), 48000.0f) << c.rate;
        EXPECT_EQ(effect.getMaxBlockSize(), 512) << c.rate;
    }
}

TEST(SharedParameter, ReadsTheSameInEverySettingAndWritesRowZero) {
    TestEffect effect;
    effect.selectSetting(1, false);
    effect.setParameterNormalized(0, 1.0f, false, true);
    // Setting 1 is current, yet the value goes to row 0 and row 1 keeps its default. Reads follow
    // the same rule, so the value looks the same after a switch.
    EXPECT_EQ(effect.stored(0, 0), 1.0f);
    EXPECT_EQ(effect.stored(1, 0), 0.0f);
    EXPECT_EQ(effect.getParameterNormalized(0), 1.0f);
    effect.selectSetting(0, false);
    EXPECT_EQ(effect.getParameterNormalized(0), 1.0f);
    // A non-shared parameter lives in the row of the current setting.
    effect.setParameterNormalized(3, 0.2f, false, true);
    EXPECT_EQ(effect.stored(0, 3), 0.2f);
    // The other setting still holds its default of 0.75, untouched by the write to row 0.
    EXPECT_EQ(effect.stored(1, 3), 0.75f);
}

TEST(Identifiers, SmallIdentifiersAreIndexesOthersAreSearched) {
    TestEffect effect;
    EXPECT_EQ(effect.getParameterIndex(5), 5);
    // Identifiers up to 65535 come back unchanged even when the effect has no such parameter, so
    // the caller must check the range of the result.
    EXPECT_EQ(effect.getParameterIndex(65535), 65535);
    // A packed four-letter identifier has its first letter in the top byte, which puts it far
    // above 65535, so it is looked up among the parameters.
    EXPECT_EQ(effect.getParameterIndex(packId("Gain")), 2);
    EXPECT_EQ(effect.getParameterIndex(packId("Anno")), 5);
    EXPECT_EQ(effect.getParameterIndex(packId("Nope")), -1);
    // A negative identifier is not taken as an index; it is searched for and not found.
    EXPECT_EQ(effect.getParameterIndex(-1), -1);
    TestEffect reversed(0, {5, 4, 3, 2, 1, 0});
    // In the reversed order, position i holds table entry 5 - i, so the entry numbered 2 is found
    // at index 3.
    EXPECT_EQ(reversed.getParameterIndex(packId("Gain")), 3);

    UnbuiltEffect small; // a two-or-three-parameter effect still answers small ids unchanged
    EXPECT_EQ(small.getParameterIndex(5), 5);
}

TEST(Channels, ConfigurationBoundsAndEvent) {
    struct Case {
        int32_t inputs, outputs;
        bool accepted;
    };
    // The accepted rows have as many outputs as inputs, from 1 to 8. Unequal, zero, negative and
    // larger counts are refused.
    const Case cases[] = {{2, 1, false}, {9, 9, false}, {0, 0, false}, {-1, -1, false},
                          {1, 1, true},  {2, 2, true},  {8, 8, true}};
    TestEffect effect;
    // Gives the refused cases a known configuration to keep.
    ASSERT_TRUE(effect.setChannelConfig(2, 2));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.inputs) + "x" + std::to_string(c.outputs));
        effect.events.clear();
        const int32_t previousInputs = effect.getInputChannelCount();
        EXPECT_EQ(effect.setChannelConfig(c.inputs, c.outputs), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(effect.getInputChannelCount(), c.inputs);
            EXPECT_EQ(effect.getOutputChannelCount(), c.outputs);
            // An accepted configuration raises exactly one event, and a refused one changes
            // nothing and stays silent.
            EXPECT_EQ(effect.events, (Events{{ChannelConfigChanged, 0}}));
        } else {
            EXPECT_EQ(effect.getInputChannelCount(), previousInputs);
            EXPECT_TRUE(effect.events.empty());
        }
    }
}

TEST(Processing, CanProcessNeedsPreparationBlockSizeAndChannels) {
    TestEffect effect;
    effect.setSampleRateAndBlockSize(44100.0f, 256);
    ASSERT_TRUE(effect.setChannelConfig(2, 2));
    // The rate, the block size and the channels are set, so the missing preparation is the only
    // reason for the refusal.
    EXPECT_FALSE(effect.canProcess(0));
    effect.events.clear();
    effect.prepareToProcess();
    EXPECT_EQ(effect.events, (Events{{ProcessingReset, 0}, {MetersReset, 0}, {IndicatorsReset, 0}}));
    EXPECT_TRUE(effect.canProcess(0));
    // The largest block size is itself allowed, and so is an empty block; 257 and -1 lie just
    // outside.
    EXPECT_TRUE(effect.canProcess(256));
    EXPECT_FALSE(effect.canProcess(257));
    EXPECT_FALSE(effect.canProcess(-1));
    ASSERT_TRUE(effect.setChannelConfig(8, 8));
    // A new channel configuration does not undo the preparation, so processing may go on without
    // another prepareToProcess().
    EXPECT_TRUE(effect.canProcess(1));

    TestEffect unconfigured; // prepared but no channels chosen
    unconfigured.prepareToProcess();
    EXPECT_FALSE(unconfigured.canProcess(1));
}

// The counter stays within 16 bits. Whoever watches it should compare for a difference and not for
// a larger number, because after 65535 comes 0.
TEST(ChangeCounter, WrapsFrom65535ToZero) {
    TestEffect effect;
    effect.setChangeCount(65534);
    effect.bumpChangeCount();
    EXPECT_EQ(effect.getChangeCount(), 65535);
    effect.setParameterNormalized(3, 0.1f, false, true);
    EXPECT_EQ(effect.getChangeCount(), 0);
}

TEST(HostActions, CallHostAndDefaultHandling) {
    TestEffect effect;
    effect.hostAnswer = 42;
    // The host's answer is passed back unchanged; without a callback the answer is 0.
    EXPECT_EQ(effect.callHost(9, 1, 0.5f, 0, 0), 42);
    effect.setHostCallback(nullptr, nullptr);
    EXPECT_EQ(effect.callHost(9, 1, 0.5f, 0, 0), 0);

    // The callback was removed above, so this also shows that actions coming from the host work
    // without one.
    EXPECT_TRUE(effect.handleHostAction(0, 3, 0.4f, 0, 0)); // set without telling the host
    EXPECT_EQ(effect.getParameterNormalized(3), 0.4f);
    EXPECT_TRUE(effect.handleHostAction(1, 3, 0.0f, 0, 0));
    EXPECT_TRUE(effect.handleHostAction(2, 3, 0.0f, 0, 0));
    const char notOpenable[] = "file:///etc/passwd";
    // The text travels as a pointer inside an integer argument, so the array must outlive the
    // call. The answer is true here and also for the null pointer that follows, so true means that
    // the action is known, not that it had an effect.
    EXPECT_TRUE(effect.handleHostAction(10, 0, 0.0f, reinterpret_cast<intptr_t>(notOpenable), 0));
    EXPECT_TRUE(effect.handleHostAction(13, 0, 0.0f, 0, 0)); // no text at all
    // Actions 3, 4 and 5 are the ones the effect itself sends to the host, for values and
    // gestures; they are not accepted in the other direction.
    for (int32_t action : {3, 4, 5, 6, 7, 8, 9, 14, -1})
        EXPECT_FALSE(effect.handleHostAction(action, 0, 0.0f, 0, 0)) << action;
}

TEST(HostActions, GesturesRaiseEventsAndOptionallyTellTheHost) {
    TestEffect effect;
    effect.beginGesture(2, true);
    effect.endGesture(2, true);
    // With the host flag off the event is still raised, but the list of host calls gets no entry
    // for index 4.
    effect.beginGesture(4, false);
    EXPECT_EQ(effect.events, (Events{{GestureBegin, 2}, {GestureEnd, 2}, {GestureBegin, 4}}));
    EXPECT_EQ(effect.hostCalls, (std::vector<HostCall>{{4, 2, 0.0f}, {5, 2, 0.0f}}));
}

TEST(Context, TransportTempoBypassAndBlockEvents) {
    TestEffect effect;
    effect.transportStarted();
    effect.setTempo(120.0f);
    effect.transportStopped();
    effect.setBypass(true);
    effect.blockProcessed();
    effect.deactivate();
    // Events come in the order of the calls. None of them concerns a parameter, so the second
    // number is a fixed -1 or 0 and must not be used as an index.
    EXPECT_EQ(effect.events, (Events{{TransportStarted, -1},
                                     {TempoChanged, -1},
                                     {TransportStopped, -1},
                                     {BypassChanged, 0},
                                     {BlockProcessed, -1},
                                     {Deactivate, 0}}));
    EXPECT_EQ(effect.getTempo(), 120.0f);
    EXPECT_TRUE(effect.isBypassed());
    // These four are the first two and the last two arguments that the test effect hands to the
    // base constructor.
    EXPECT_EQ(effect.getCreatorValue1(), 2);
    EXPECT_EQ(effect.getCreatorValue2(), 0);
    EXPECT_EQ(effect.getEffectValue1(), 1);
    EXPECT_EQ(effect.getEffectValue2(), 1);
}

TEST(UnitJoin, AddsSpaceAndWholeUnitOnlyWhenBothFit) {
    struct Case {
        const char* value;
        const char* unit;
        int32_t maxLength;
        const char* expected;
    };
    // The length does not count the closing zero. "12.34 dB" needs 5 + 1 + 2 = 8 characters, so at
    // 7 both the space and the unit are left out. A value that is itself too long is cut, as "12."
    // is at 3.
    const Case cases[] = {
        {"12.34", "dB", 8, "12.34 dB"},       {"12.34", "dB", 7, "12.34"}, {"12.34", "", 15, "12.34"},
        {"12.34", "Hz", 31, "12.34 Hz"},      {"12.34", "ms", 3, "12."},   {"1", "abcdefg", 9, "1 abcdefg"},
        {"1", "abcdefghij", 31, "1 abcdefg"}, // units are fetched with room for 7 characters
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " " + c.unit + " max " + std::to_string(c.maxLength));
        TestEffect effect;
        effect.valueText = c.value;
        effect.unitText = c.unit;
        char buffer[40];
        // The filler shows how far a call wrote, and refilling before each call keeps an earlier
        // result from passing for a new one.
        std::memset(buffer, '#', sizeof buffer);
        effect.getParameterValueTextWithUnit(2, buffer, c.maxLength);
        EXPECT_EQ(std::string(buffer), c.expected);
        // The closing zero may stand at maxLength, so the caller's buffer needs one byte more than
        // that; the byte after it must be untouched.
        EXPECT_EQ(buffer[c.maxLength + 1], '#');
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_TRUE(effect.normalizedToTextWithUnit(2, buffer, c.maxLength, 0.5f));
        EXPECT_EQ(std::string(buffer), c.expected);
        std::memset(buffer, '#', sizeof buffer);
        effect.getMeterValueTextWithUnit(0, buffer, c.maxLength);
        EXPECT_EQ(std::string(buffer), c.expected);
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_TRUE(effect.meterToTextWithUnit(0, buffer, c.maxLength, 0.5f));
        EXPECT_EQ(std::string(buffer), c.expected);
    }
}

TEST(UnitJoin, NoValueTextGivesFalseOrTheEmptyText) {
    TestEffect effect;
    effect.valueTextAvailable = false;
    effect.unitText = "dB";
    char buffer[16] = "junk";
    // A unit is set, but without a value text there is nothing to join it to, so the result is
    // false.
    EXPECT_FALSE(effect.normalizedToTextWithUnit(2, buffer, 15, 0.5f));
    effect.getParameterValueText(2, buffer, 15);
    // This call returns no success flag, so a missing text has to show as an empty string that
    // replaces the old contents.
    EXPECT_STREQ(buffer, "");
    ZTEffect& base = effect;
    std::strcpy(buffer, "junk");
    // Naming the class in the call bypasses any override and reaches the base version, which gives
    // an empty name.
    base.ZTEffect::getParameterName(2, buffer, 15);
    EXPECT_STREQ(buffer, "");
}

// The raw meter value may lie outside 0 to 1; the normalized one may not, and NaN becomes 0 as it
// does for parameters.
TEST(Meters, NormalizedMeterIsClampedValue) {
    TestEffect effect;
    const struct {
        float value, expected;
    } cases[] = {{0.4f, 0.4f}, {-1.0f, 0.0f}, {3.0f, 1.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const auto& c : cases) {
        effect.meterValue = c.value;
        EXPECT_EQ(effect.getMeterNormalized(0), c.expected);
    }
}

// The hook is a plain function without a context argument, so its count has to live outside the
// test.
int32_t hookCalls = 0;
void countHook() {
    ++hookCalls;
}

TEST(LiveEffects, CountFollowsConstructionAndHookRunsWhenLastGoes) {
    const int32_t before = liveEffectCount();
    // The count is shared by all tests in the program, so this one works only if the others have
    // destroyed their effects.
    ASSERT_EQ(before, 0) << "another test left an effect alive";
    setLastEffectDestroyedHook(&countHook);
    hookCalls = 0;
    {
        auto first = std::make_unique<TestEffect>();
        auto second = std::make_unique<TestEffect>();
        EXPECT_EQ(liveEffectCount(), 2);
        // This is the smart pointer's reset(), which destroys the effect, not the effect's own
        // method of that name.
        second.reset();
        EXPECT_EQ(liveEffectCount(), 1);
        // One effect is still alive, so the hook must wait; it runs once when the block ends and
        // destroys the other.
        EXPECT_EQ(hookCalls, 0);
    }
    EXPECT_EQ(liveEffectCount(), 0);
    EXPECT_EQ(hookCalls, 1);
    // Removes the hook, so that effects destroyed in later tests do not call it.
    setLastEffectDestroyedHook(nullptr);
}

} // namespace
