// The de-esser's parameters in user units, as the LV2 and CLAP descriptions show them: ranges,
// steps and labels read from the effect, conversions both ways, and texts parsed as printed.
#include "DeEsser.h"
#include "ZTUserParameters.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// Creates the effect directly, without a plug-in host, and checks its parameters in user units.
// describeUserParameter fills a ZTUserParameter from the effect, and that record then converts,
// formats and parses values. One test compares the descriptions with a table, the other sends
// numbers and texts through the conversions. The caller owns the returned effect.
std::unique_ptr<DeEsser> makeDeEsser() {
    return std::unique_ptr<DeEsser>(static_cast<DeEsser*>(createDeEsser(2, 0)));
}

} // namespace

TEST(UserParameters, DescriptionsComeFromTheEffect) {
    auto e = makeDeEsser();
    struct Want {
        int32_t index;
        const char* symbol;
        const char* name;
        float minimum, maximum, defaultValue;
        // 1 marks a continuous parameter without labels. Otherwise it is the number of choices,
        // and the maximum is one less: Mode has 4 steps and runs from 0 to 3.
        int32_t steps;
        // Does not follow from the step count: Setting has two steps and is still no toggle.
        bool toggle;
        const char* firstLabel;
        const char* lastLabel;
    };
    const Want wants[] = {
        {kParamSetting, "setting", "Setting", 0, 1, 0, 2, false, "A", "B"},
        {kParamMode, "mode", "Mode", 0, 3, 0, 4, false, "Left/Right", "Mid/Side"},
        {kParamActive, "active", "Active", 0, 1, 1, 2, true, "Off", "On"},
        {kParamReduction, "s_reduction", "S-Reduction", 0, 20, 0, 1, false, "", ""},
        {kParamAutoThreshold, "auto_threshold", "Auto Threshold", 0, 1, 1, 2, true, "Off", "On"},
        {kParamFilter, "filter", "Filter", 0, 1, 0, 2, true, "Male", "Female"},
    };
    for (const Want& w : wants) {
        ZTUserParameter p;
        ASSERT_TRUE(describeUserParameter(*e, w.index, p));
        EXPECT_STREQ(p.symbol, w.symbol);
        EXPECT_STREQ(p.name, w.name);
        EXPECT_EQ(p.minimum, w.minimum) << w.name;
        EXPECT_EQ(p.maximum, w.maximum) << w.name;
        EXPECT_EQ(p.defaultValue, w.defaultValue) << w.name;
        EXPECT_EQ(p.steps, w.steps) << w.name;
        EXPECT_EQ(p.toggle, w.toggle) << w.name;
        EXPECT_STREQ(p.labels[0], w.firstLabel);
        if (p.steps > 1) {
            EXPECT_STREQ(p.labels[p.steps - 1], w.lastLabel);
        }
    }
    ZTUserParameter none;
    // The indexes just outside both ends of the valid range are refused.
    EXPECT_FALSE(describeUserParameter(*e, -1, none));
    EXPECT_FALSE(describeUserParameter(*e, kDeEsserParameterCount, none));
}

TEST(UserParameters, ConversionsAndTextsRoundTrip) {
    auto e = makeDeEsser();
    ZTUserParameter reduction, mode;
    ASSERT_TRUE(describeUserParameter(*e, kParamReduction, reduction));
    ASSERT_TRUE(describeUserParameter(*e, kParamMode, mode));
    // The user value of a normalised value is the product its text shows.
    const float stored = std::bit_cast<float>(0x3F08F5C2u); // "Male Vocals Smooth"
    // The stored value is about 0.535, which gives about 10.7. Exact equality requires the same
    // single precision product.
    EXPECT_EQ(reduction.toUser(stored), stored * 20.0f);
    EXPECT_EQ(reduction.toNormalized(20.0f), 1.0f);
    // A value between two steps snaps to a step: 2.4 becomes step 2.
    EXPECT_EQ(mode.toNormalized(2.4f), e->stepToNormalized(kParamMode, 2));
    EXPECT_EQ(mode.toUser(e->stepToNormalized(kParamMode, 3)), 3.0f);
    // NaN becomes the minimum, and a value above the range is clamped to 1.
    EXPECT_EQ(reduction.toNormalized(NAN), 0.0f);
    EXPECT_EQ(reduction.toNormalized(99.0f), 1.0f);

    char text[64];
    ASSERT_TRUE(reduction.format(*e, 10.7f, text, 63));
    EXPECT_STREQ(text, "10.70");
    struct Parse {
        const ZTUserParameter* p;
        const char* text;
        bool accepted;
        float value;
    };
    // Unlike toNormalized, parse refuses values outside the range instead of clamping them. Blanks
    // around a number and a leading plus are accepted, a decimal comma is not. A choice can be
    // given by label in any case or by number: "side" and "2" both yield 2, while "4" lies past
    // the last step, 3.
    const Parse parses[] = {
        {&reduction, "10.70", true, 10.7f},
        {&reduction, " 20 ", true, 20.0f},
        {&reduction, "+0.5", true, 0.5f},
        {&reduction, "20.01", false, 0},
        {&reduction, "-1", false, 0},
        {&reduction, "", false, 0},
        {&reduction, "10,7", false, 0},
        {&reduction, "nan", false, 0},
        {&reduction, "1e400", false, 0},
        {&mode, "Mid/Side", true, 3.0f},
        {&mode, "side", true, 2.0f},
        {&mode, "2", true, 2.0f},
        {&mode, "4", false, 0},
        {&mode, "Stereo", false, 0},
    };
    for (const Parse& c : parses) {
        // -7 lies outside both ranges, so finding it again proves that a refused text left the
        // output value alone.
        float value = -7.0f;
        EXPECT_EQ(c.p->parse(c.text, value), c.accepted) << c.text;
        EXPECT_EQ(value, c.accepted ? c.value : -7.0f) << c.text;
    }
}
