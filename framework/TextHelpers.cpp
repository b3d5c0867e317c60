// Bounded text helpers, the number formatter and the big-endian byte readers and writers.
// Every text routine writes at most maxLength characters plus the terminator, so a caller's buffer
// of maxLength + 1 bytes is always enough; text that does not fit is cut, never rejected.
#include "TextHelpers.h"

#include "os.h"

#include <bit>
#include <cmath>
#include <cstring>

char* copyText(char* destination, const char* source, int32_t maxLength, char separator, int32_t offset) {
    if (!destination || maxLength < 0 || offset < 0 || offset > maxLength) return destination;
    if (!source) source = "";
    const auto room = static_cast<uint32_t>(maxLength - offset);

    // Alternatives run longest first; the first whose length is at most the room wins, and the
    // last one is taken without measuring (and cut below) when none of the earlier ones fits.
    uint32_t start = 0;
    uint32_t position = 0;
    for (; source[position] != 0; ++position) {
        if (separator == 0 || source[position] != separator) continue;
        if (position - start <= room) break;
        start = position + 1;
    }
    uint32_t length = position - start;
    if (length > room) length = room;

    char* target = destination + offset;
    std::memmove(target, source + start, length);
    std::memset(target + length, 0, static_cast<size_t>(room - length) + 1);
    return destination;
}

char* appendText(char* destination, const char* source, int32_t maxLength, char separator) {
    if (!destination || maxLength < 0) return destination;
    const auto used = static_cast<int32_t>(strnlen(destination, static_cast<size_t>(maxLength) + 1));
    if (used < maxLength) copyText(destination, source, maxLength, separator, used);
    return destination;
}

void formatNumber(float value, char* destination, int32_t maxLength, bool forcePlus, int32_t decimals) {
    constexpr int32_t maxDigits = 7;
    // Rounding to the requested decimals happens once, here; the digits below are then truncated.
    double magnitude = std::fabs(static_cast<double>(value));
    magnitude += 0.5 * std::pow(10.0, -static_cast<double>(decimals));

    // Eight integer digits or more (and a value that is no number at all) print as infinity.
    if (!(magnitude < 10000000.0)) {
        copyText(destination, value < 0 ? "-oo" : (forcePlus ? "+oo" : "oo"), maxLength, 0, 0);
        return;
    }

    // Integer digits from the least significant upward, built from the right of a local buffer.
    char integerText[maxDigits + 2];
    char* start = integerText + sizeof integerText - 1;
    *start = 0;
    auto integerPart = static_cast<uint32_t>(magnitude);
    do {
        *--start = static_cast<char>('0' + integerPart % 10);
        integerPart /= 10;
    } while (integerPart >= 1);
    if (value < 0)
        *--start = '-';
    else if (forcePlus && value > 0)
        *--start = '+';
    copyText(destination, start, maxLength, 0, 0);

    const auto written = static_cast<int32_t>(integerText + sizeof integerText - 1 - start);
    // With a single character of room left a lone "." would be all that fits: leave it out.
    if (maxLength - written <= 1 || decimals <= 0) return;

    const int32_t digits = decimals < maxDigits ? decimals : maxDigits;
    double fraction = std::fmod(magnitude, 1.0) * std::pow(10.0, digits);
    char fractionText[maxDigits + 2];
    fractionText[digits + 1] = 0;
    for (int32_t i = digits; i >= 1; --i) {
        fractionText[i] = static_cast<char>('0' + static_cast<int32_t>(std::fmod(fraction, 10.0)));
        fraction /= 10.0;
    }
    fractionText[0] = '.';
    appendText(destination, fractionText, maxLength, 0);
}

uint32_t readUInt32BE(const uint8_t*& position) {
    const uint32_t value = (static_cast<uint32_t>(position[0]) << 24) |
                           (static_cast<uint32_t>(position[1]) << 16) |
                           (static_cast<uint32_t>(position[2]) << 8) | static_cast<uint32_t>(position[3]);
    position += 4;
    return value;
}

uint8_t* writeUInt32BE(uint8_t* position, uint32_t value) {
    position[0] = static_cast<uint8_t>(value >> 24);
    position[1] = static_cast<uint8_t>(value >> 16);
    position[2] = static_cast<uint8_t>(value >> 8);
    position[3] = static_cast<uint8_t>(value);
    return position + 4;
}

float readFloatBE(const uint8_t*& position) {
    return std::bit_cast<float>(readUInt32BE(position));
}

uint8_t* writeFloatBE(uint8_t* position, float value) {
    return writeUInt32BE(position, std::bit_cast<uint32_t>(value));
}

uint32_t currentTimeMs() {
    return os::tickCount();
}

namespace {
// Whether text is well-formed UTF-8 (shortest forms, no surrogates, at most U+10FFFF): text that
// could not be converted for the desktop's opener is not handed on.
bool isValidUtf8(const unsigned char* text) {
    while (*text) {
        const unsigned char lead = *text++;
        if (lead < 0x80) continue;
        int32_t following = 0;
        uint32_t codePoint = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            following = 1;
            codePoint = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            following = 2;
            codePoint = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            following = 3;
            codePoint = lead & 0x07u;
        } else {
            return false;
        }
        for (int32_t i = 0; i < following; ++i, ++text) {
            if ((*text & 0xC0u) != 0x80u) return false;
            codePoint = (codePoint << 6) | (*text & 0x3Fu);
        }
        if ((following == 2 && codePoint < 0x800) || (following == 3 && codePoint < 0x10000) ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF)
            return false;
    }
    return true;
}
} // namespace

void openUrl(const char* utf8Text) {
    if (!utf8Text || !*utf8Text) return;
    if (!isValidUtf8(reinterpret_cast<const unsigned char*>(utf8Text))) return;
    os::openUrl(utf8Text);
}
