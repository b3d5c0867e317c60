// Text helpers: alternative selection and bounds of copyText/appendText, the number formatter's
// rounding, cutting and infinity text, and the big-endian readers and writers.
#include "TextHelpers.h"

#include "os.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Five alternatives of 14, 11, 7, 4 and 2 characters, longest first; the expected texts below
// depend on these lengths.
constexpr const char* kAutoThreshold = "Auto Threshold\nAuto Thresh\nAutoThr\nAThr\nAT";

// A buffer with guard bytes after position maxLength, so a write past the terminator shows.
struct GuardedBuffer {
    // maxLength counts characters without the terminator, so one byte is added for it and eight
    // for the guards. With maxLength 8 there are 17 bytes, of which 9 to 16 are guards. The text
    // area is filled with '#' too, so a byte that was not cleared can be told from a zero.
    explicit GuardedBuffer(int32_t maxLength)
        : bytes(static_cast<size_t>(maxLength) + 1 + 8, '#'), max(maxLength) {}
    char* data() { return bytes.data(); }
    // Reads up to the first zero byte, so the buffer must hold a terminator.
    std::string text() const { return std::string(bytes.data()); }
    bool guardsIntact() const {
        for (size_t i = static_cast<size_t>(max) + 1; i < bytes.size(); ++i)
            if (bytes[i] != '#') return false;
        return true;
    }
    // Includes position max, the terminator's own place.
    bool zeroFrom(int32_t position) const {
        for (int32_t i = position; i <= max; ++i)
            if (bytes[static_cast<size_t>(i)] != 0) return false;
        return true;
    }
    std::vector<char> bytes;
    int32_t max;
};

// One call of copyText. maxLength covers the whole destination, so the room for the source is
// maxLength - offset. A separator of 0 means that the source is one text without alternatives.
struct CopyCase {
    const char* source;
    char separator;
    int32_t maxLength;
    int32_t offset;
    const char* prefix; // destination contents before offset
    const char* expected;
};

TEST(CopyText, PicksFirstAlternativeThatFitsAndCutsTheLast) {
    // With 8 characters of room the texts of 14 and 11 are passed over and "AutoThr" is taken.
    // With room for 1 none fits, so the last one, "AT", is cut to "A". With maxLength 10 and
    // offset 3 there is room for 7, and with offset 4 of 4 there is none, so the prefix stays
    // alone.
    const CopyCase cases[] = {
        {kAutoThreshold, '\n', 14, 0, "", "Auto Threshold"},
        {kAutoThreshold, '\n', 13, 0, "", "Auto Thresh"},
        {kAutoThreshold, '\n', 11, 0, "", "Auto Thresh"}, // exactly as long as the room
        {kAutoThreshold, '\n', 8, 0, "", "AutoThr"},
        {kAutoThreshold, '\n', 7, 0, "", "AutoThr"},
        {kAutoThreshold, '\n', 4, 0, "", "AThr"},
        {kAutoThreshold, '\n', 3, 0, "", "AT"},
        {kAutoThreshold, '\n', 1, 0, "", "A"}, // the last alternative cut to fit
        {kAutoThreshold, '\n', 0, 0, "", ""},
        {kAutoThreshold, 0, 8, 0, "", "Auto Thr"},
        {kAutoThreshold, 0, 20, 0, "", "Auto Threshold\nAuto "}, // line feeds within the cut stay
        {"S-Reduction\nReduct\nRed", '\n', 31, 0, "", "S-Reduction"},
        {"S-Reduction\nReduct\nRed", '\n', 6, 0, "", "Reduct"},
        {"S-Reduction\nReduct\nRed", '\n', 5, 0, "", "Red"},
        {"abc", 0, 8, 0, "", "abc"},
        {"", '\n', 5, 0, "", ""},
        // With an offset the room is what is left after it.
        {kAutoThreshold, '\n', 10, 3, "ab ", "ab AutoThr"},
        {kAutoThreshold, '\n', 6, 2, "ab", "abAThr"},
        {"xyz", 0, 4, 4, "abcd", "abcd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " max " + std::to_string(c.maxLength) + " offset " +
                     std::to_string(c.offset));
        GuardedBuffer buffer(c.maxLength);
        // The prefix is copied without its terminator, so copyText itself has to end the text,
        // even when there is no room for any of the source.
        std::memcpy(buffer.data(), c.prefix, std::strlen(c.prefix));
        EXPECT_EQ(copyText(buffer.data(), c.source, c.maxLength, c.separator, c.offset), buffer.data());
        EXPECT_EQ(buffer.text(), c.expected);
        EXPECT_TRUE(buffer.zeroFrom(static_cast<int32_t>(std::strlen(c.expected))));
        EXPECT_TRUE(buffer.guardsIntact());
    }
}

TEST(CopyText, ZeroFillsThroughMaxLength) {
    GuardedBuffer buffer(8);
    copyText(buffer.data(), "abc", 8, 0, 0);
    EXPECT_EQ(buffer.text(), "abc");
    // Positions 3 to 8 must all be zero, not just the terminator at 3.
    EXPECT_TRUE(buffer.zeroFrom(3));
    EXPECT_TRUE(buffer.guardsIntact());
}

TEST(CopyText, RefusesImpossibleArgumentsWithoutWriting) {
    GuardedBuffer buffer(4);
    // Five bytes include the terminator, so text() can show that the three refused calls below
    // left the contents alone.
    std::memcpy(buffer.data(), "wxyz", 5);
    copyText(buffer.data(), "abc", 4, 0, 5); // offset past maxLength
    copyText(buffer.data(), "abc", -1, 0, 0);
    copyText(buffer.data(), "abc", 4, 0, -1);
    EXPECT_EQ(buffer.text(), "wxyz");
    EXPECT_EQ(copyText(nullptr, "abc", 4, 0, 0), nullptr);
    // A missing source differs from a bad offset or length: the destination is written and becomes
    // empty.
    copyText(buffer.data(), nullptr, 4, 0, 0); // no source: the empty text
    EXPECT_EQ(buffer.text(), "");
    EXPECT_TRUE(buffer.guardsIntact());
}

TEST(AppendText, ChoosesAlternativeByRoomLeftAndLeavesFullBuffers) {
    struct Case {
        const char* start;
        const char* source;
        char separator;
        int32_t maxLength;
        const char* expected;
    };
    // "Mode " takes 5 characters, so maxLength 12 leaves room for the 7 of "AutoThr" and maxLength
    // 9 for the 4 of "AThr". Without a separator the source is cut at the same room.
    const Case cases[] = {
        {"Mode ", kAutoThreshold, '\n', 12, "Mode AutoThr"},
        {"Mode ", kAutoThreshold, '\n', 9, "Mode AThr"},
        {"Mode ", "12345678", 0, 9, "Mode 1234"},
        {"12345678", "abc", 0, 8, "12345678"}, // already full: unchanged
        {"", "abc", 0, 8, "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " + " + c.source);
        GuardedBuffer buffer(c.maxLength);
        // The terminator is copied along, because appendText finds the end of the existing text by
        // it.
        std::memcpy(buffer.data(), c.start, std::strlen(c.start) + 1);
        appendText(buffer.data(), c.source, c.maxLength, c.separator);
        EXPECT_EQ(buffer.text(), c.expected);
        EXPECT_TRUE(buffer.guardsIntact());
    }
}

TEST(AppendText, UnterminatedDestinationIsTreatedAsFull) {
    GuardedBuffer buffer(4);
    std::memset(buffer.data(), 'x', 5); // no terminator within maxLength + 1 bytes
    appendText(buffer.data(), "abc", 4, 0);
    EXPECT_TRUE(buffer.guardsIntact());
    // The length is given explicitly because the buffer holds no zero byte; text() would run past
    // its end.
    EXPECT_EQ(std::string(buffer.data(), 5), "xxxxx");
}

TEST(FormatNumber, RoundsOnceCutsFractionAndPrintsInfinity) {
    struct Case {
        float value;
        int32_t maxLength;
        bool forcePlus;
        int32_t decimals;
        const char* expected;
    };
    // Rounding comes before cutting: 12.345 becomes 12.35 and then loses its last digit at
    // maxLength 4. The sign follows the value before rounding, so -0.001 prints "-0.00", while
    // neither zero gets a sign, even with forcePlus.
    const Case cases[] = {
        {12.345f, 8, false, 2, "12.35"},
        {-0.001f, 8, false, 2, "-0.00"},
        {1.5f, 8, true, 1, "+1.5"},
        {0.0f, 8, true, 2, "0.00"},
        {-0.0f, 8, false, 2, "0.00"},
        {2.5f, 8, false, 0, "3"},
        {9999999.0f, 15, false, 0, "9999999"},
        {10000000.0f, 15, false, 0, "oo"},
        {10000000.0f, 15, true, 0, "+oo"},
        {-10000000.0f, 15, true, 0, "-oo"},
        {9999998.0f, 15, false, -1, "oo"}, // reaches eight digits only by rounding
        {12.345f, 4, false, 2, "12.3"},    // the fraction is cut, not rounded again
        {12.345f, 3, false, 2, "12"},      // one character left: no lone "."
        {12.345f, 2, false, 2, "12"},
        {12.345f, 1, false, 2, "1"},
        {2.675f, 8, false, 2, "2.67"}, // stored slightly below 2.675
        {-20.0f, 15, false, 2, "-20.00"},
        {0.5f, 20, false, 9, "0.5000000"}, // at most seven fraction digits
        {123.0f, 10, false, -1, "128"},    // negative decimals round by 5
        {7.25f, 15, true, 3, "+7.250"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " max " + std::to_string(c.maxLength) + " decimals " +
                     std::to_string(c.decimals));
        GuardedBuffer buffer(c.maxLength);
        formatNumber(c.value, buffer.data(), c.maxLength, c.forcePlus, c.decimals);
        EXPECT_EQ(buffer.text(), c.expected);
        EXPECT_TRUE(buffer.guardsIntact());
    }
}

TEST(FormatNumber, NotANumberAndInfinityPrintTheInfinityText) {
    struct Case {
        float value;
        bool forcePlus;
        const char* expected;
    };
    // A NaN is neither below nor equal to zero, so it prints without a minus but does take the
    // forced plus, which a zero does not.
    const Case cases[] = {
        {std::numeric_limits<float>::infinity(), false, "oo"},
        {-std::numeric_limits<float>::infinity(), false, "-oo"},
        {std::numeric_limits<float>::quiet_NaN(), false, "oo"},
        {std::numeric_limits<float>::quiet_NaN(), true, "+oo"},
    };
    for (const auto& c : cases) {
        GuardedBuffer buffer(15);
        formatNumber(c.value, buffer.data(), 15, c.forcePlus, 2);
        EXPECT_EQ(buffer.text(), c.expected);
    }
}

TEST(BigEndian, ReadsAndWritesMostSignificantByteFirst) {
    const uint8_t magic[] = {0x50, 0x6D, 0x74, 0x72, 0x3F, 0x80, 0x00, 0x00};
    // The readers move the pointer they are given past the four bytes read, so a separate variable
    // is needed and consecutive reads need no offsets.
    const uint8_t* position = magic;
    EXPECT_EQ(readUInt32BE(position), 0x506D7472u);
    EXPECT_EQ(position, magic + 4);
    EXPECT_EQ(readFloatBE(position), 1.0f);
    EXPECT_EQ(position, magic + 8);

    uint8_t written[8] = {};
    // The writers leave their argument alone and return the position after the four bytes, which
    // is how the next write is chained.
    uint8_t* next = writeUInt32BE(written, 0x01020304u);
    EXPECT_EQ(next, written + 4);
    EXPECT_EQ(writeFloatBE(next, -2.0f), written + 8);
    const uint8_t expected[] = {0x01, 0x02, 0x03, 0x04, 0xC0, 0x00, 0x00, 0x00};
    EXPECT_EQ(0, std::memcmp(written, expected, sizeof expected));
}

// This tick lies 16 below the 32-bit wrap, so a narrowing or signed conversion on the way would
// change the result.
uint32_t fixedTick() {
    return 0xFFFFFFF0u;
}

TEST(CurrentTime, FollowsTheSystemTickSource) {
    os::setTickSource(&fixedTick);
    EXPECT_EQ(currentTimeMs(), 0xFFFFFFF0u);
    // The tick source outlives this test, so fixedTick is taken out again; otherwise later tests
    // in the process would see time stand still.
    os::setTickSource(nullptr);
}

TEST(OpenUrl, IgnoresTextThatCannotBeOpened) {
    // None of these reaches the desktop's opener; the call must simply return.
    openUrl(nullptr);
    openUrl("");
    // Well-formed text is ignored as well when it names a local file.
    openUrl("file:///etc/passwd");
    // 0xC3 opens a two-byte sequence, but "(" is not a continuation byte.
    openUrl("http://\xC3(");        // malformed UTF-8
    openUrl("http://\xED\xA0\x80"); // an encoded surrogate
    // There is no result to compare; getting here without a crash or a hang is the whole check.
    SUCCEED();
}

} // namespace
