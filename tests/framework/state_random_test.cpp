// Randomised reading of state records: random bytes, every truncation of a valid record, and valid
// records with random header words. The reader must stay within the data (exact heap copies let
// AddressSanitizer see any over-read), answer at most the length, and leave every value in 0..1.
#include "TestEffect.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

// Copies the first length bytes into a block of just that size, so reading beyond them leaves the
// allocation. length must not exceed bytes.size(). Passing true makes each accepted read append to
// hostCalls.
int32_t readCopy(TestEffect& effect, const std::vector<uint8_t>& bytes, size_t length) {
    auto copy = std::make_unique<uint8_t[]>(length == 0 ? 1 : length);
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length), copy.get());
    return effect.readState(copy.get(), static_cast<int32_t>(length), true);
}

// Checks what must hold after any input at all, accepted or refused. A negative answer fails both
// of the first two checks, because the cast to size_t turns it into a huge number.
void expectSane(TestEffect& effect, int32_t consumed, size_t length) {
    EXPECT_GE(consumed, 0);
    EXPECT_LE(static_cast<size_t>(consumed), length);
    EXPECT_GE(effect.getCurrentSetting(), 0);
    EXPECT_LT(effect.getCurrentSetting(), 2);
    for (int32_t row = 0; row < 2; ++row)
        for (int32_t i = 0; i < 6; ++i) {
            const float value = effect.stored(row, i);
            // A NaN fails both comparisons, so it is reported here like a value out of range.
            EXPECT_TRUE(value >= 0.0f && value <= 1.0f) << row << "," << i << " = " << value;
        }
}

std::vector<uint8_t> validRecord(TestEffect& effect) {
    // The call with a null buffer only answers the size, here 96; the second call fills the
    // buffer.
    std::vector<uint8_t> bytes(static_cast<size_t>(effect.writeState(nullptr, 0)));
    effect.writeState(bytes.data(), static_cast<int32_t>(bytes.size()));
    return bytes;
}

TEST(StateRandom, RandomBytesNeverLeadOutsideTheData) {
    std::mt19937 random(20261231);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<size_t> size(0, 300);
    // One effect serves all rounds, so each record is read on top of whatever the earlier ones
    // left.
    TestEffect effect;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes(size(random));
        for (auto& b : bytes)
            b = static_cast<uint8_t>(byte(random));
        // Four random bytes would almost never match the magic, and nearly every round would take
        // the legacy path.
        if (round % 2 == 0 && bytes.size() >= 4) { // half of them carry the magic
            bytes[0] = 0x50, bytes[1] = 0x6D, bytes[2] = 0x74, bytes[3] = 0x72;
        }
        effect.hostCalls.clear();
        expectSane(effect, readCopy(effect, bytes, bytes.size()), bytes.size());
    }
}

TEST(StateRandom, EveryTruncationOfAValidRecordIsSafe) {
    TestEffect writer;
    writer.setParameterNormalized(2, 0.9f, false, true);
    const auto record = validRecord(writer);
    for (size_t length = 0; length <= record.size(); ++length) {
        TestEffect effect;
        const int32_t consumed = readCopy(effect, record, length);
        expectSane(effect, consumed, length);
        if (length == record.size()) {
            EXPECT_EQ(consumed, 96);
        } else if (length >= 24) {
            // From 24 to 95 bytes the header is whole, but its counts still claim six entries of
            // 12 bytes, so just the header is consumed.
            EXPECT_EQ(consumed, 24);
        }
    }
}

TEST(StateRandom, RandomHeaderWordsAreHarmless) {
    std::mt19937 random(7);
    std::uniform_int_distribution<uint32_t> word;
    std::uniform_int_distribution<uint32_t> small(0, 8);
    TestEffect writer;
    const auto record = validRecord(writer);
    TestEffect effect;
    for (int round = 0; round < 4000; ++round) {
        auto bytes = record;
        // Offsets 4 to 23 hold the five header words after the magic; the magic stays, so the
        // record is not read as a legacy one.
        for (size_t offset = 4; offset < 24; offset += 4) {
            // Mix small counts (that may fit) with arbitrary ones.
            const uint32_t value = (round % 3 == 0) ? small(random) : word(random);
            for (int i = 0; i < 4; ++i)
                bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (24 - 8 * i));
        }
        // The first byte of a big-endian float holds its sign and most of its exponent, so this
        // yields negative, huge and NaN values as well as unknown identifiers.
        for (size_t offset = 24; offset < bytes.size(); offset += 4)
            if (round % 5 == 0) bytes[offset] = static_cast<uint8_t>(word(random));
        effect.hostCalls.clear();
        expectSane(effect, readCopy(effect, bytes, bytes.size()), bytes.size());
    }
}

} // namespace
