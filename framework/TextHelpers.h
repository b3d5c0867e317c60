// Bounded text and byte helpers used by the whole product: the multi-length copy that picks the
// longest alternative that fits, the bounded append, the number formatter behind every displayed
// value, big-endian readers and writers for stored records, the millisecond clock and the URL opener.
#pragma once

#include <cstdint>

// Copies source into destination[offset..]; with a non-zero separator the source holds alternatives
// of decreasing length and the first one that fits maxLength - offset characters is taken (the last
// one is cut if none fits). Zero-fills through destination[maxLength]. Precondition offset <= maxLength.
char* copyText(char* destination, const char* source, int32_t maxLength, char separator, int32_t offset);
// Appends source (alternatives chosen by the room left) when the destination has room left.
char* appendText(char* destination, const char* source, int32_t maxLength, char separator);
// Writes value with the given decimals; magnitudes of 10 000 000 and above print as "oo".
void formatNumber(float value, char* destination, int32_t maxLength, bool forcePlus, int32_t decimals);

uint32_t readUInt32BE(const uint8_t*& position);
uint8_t* writeUInt32BE(uint8_t* position, uint32_t value);
float readFloatBE(const uint8_t*& position);
uint8_t* writeFloatBE(uint8_t* position, float value);

// The system's millisecond tick, wrapping at 2^32.
uint32_t currentTimeMs();
// Opens a web address (http, https, mailto) with the desktop's handler; silently ignores anything else.
void openUrl(const char* utf8Text);
