/*
 * Adds the host's bypass to the effect's state record and reads it back. write lets the effect
 * fill the buffer, checks the result with isComplete, then appends one entry and raises the sizes
 * and count in the header. bypassOf makes the same check before it walks the entries, so the
 * declared counts keep it inside the data. Numbers are stored big-endian.
 */
#include "ClapStateRecord.h"

#include <cstring>

namespace clapstate {
namespace {

constexpr uint32_t kStateMagic = 0x506D7472; // "Pmtr"
constexpr int32_t kHeader = 24;

uint32_t readBE(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

void writeBE(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

} // namespace

bool isComplete(const uint8_t* data, int32_t size) {
    if (!data || size < kHeader || size > kMaxBytes || readBE(data) != kStateMagic) return false;
    // The body size leaves out the first 8 bytes, and an entry is a 4-byte identifier plus 4 bytes
    // per setting. With 9 entries and 1 setting, 8 * 9 + 24 gives a total of 96 and a body of 88.
    const uint64_t body = readBE(data + 4), total = readBE(data + 8);
    const uint64_t count = readBE(data + 12), settings = readBE(data + 16);
    if (total != static_cast<uint64_t>(size) || body + 8 != total) return false;
    if (count < 1 || count > 65536 || settings < 1 || settings > 4096) return false;
    return (settings * 4 + 4) * count + kHeader == total;
}

int32_t write(ZTEffect& effect, bool bypassed, uint8_t* buffer, int32_t capacity) {
    if (!buffer || capacity <= 0) return 0;
    const int32_t size = effect.writeState(buffer, capacity);
    if (size <= 0 || size > capacity || !isComplete(buffer, size)) return 0;
    if (!bypassed) return size;
    const uint32_t settings = readBE(buffer + 16);
    const auto entry = static_cast<int32_t>(4 + 4 * settings);
    // Tested before the header changes; a 96-byte record with 1 setting needs 104 bytes once the
    // entry is added.
    if (entry > capacity - size) return 0;
    const int32_t total = size + entry;
    writeBE(buffer + 4, static_cast<uint32_t>(total - 8));
    writeBE(buffer + 8, static_cast<uint32_t>(total));
    writeBE(buffer + 12, readBE(buffer + 12) + 1);
    writeBE(buffer + size, kBypassId);
    for (uint32_t row = 0; row < settings; ++row) {
        const float on = 1.0f;
        uint32_t bits = 0;
        std::memcpy(&bits, &on, sizeof bits);
        writeBE(buffer + size + 4 + 4 * row, bits);
    }
    return total;
}

int32_t bypassOf(const uint8_t* data, int32_t size) {
    if (!isComplete(data, size)) return -1;
    const uint32_t count = readBE(data + 12), settings = readBE(data + 16);
    const uint8_t* entry = data + kHeader;
    for (uint32_t i = 0; i < count; ++i, entry += 4 + 4 * settings) {
        if (readBE(entry) != kBypassId) continue;
        // Only the first setting's row is read, since write stores the same value in each row.
        const uint32_t bits = readBE(entry + 4);
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof value);
        return value >= 0.5f ? 1 : 0;
    }
    return -1;
}

} // namespace clapstate
