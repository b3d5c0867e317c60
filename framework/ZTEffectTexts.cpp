// The effect object's texts: parameter names, values and units, meters and their texts, indicators
// and info texts, each with its unit where the whole unit fits.
#include "ZTEffect.h"

#include "TextHelpers.h"

#include <cstring>

namespace {

// A value that is no number becomes 0, like any other value below the range.
float clampUnit(float value) {
    // The test is a negated >= because every ordered comparison with NaN is false: with value <
    // 0.0f, NaN would pass both tests and be returned.
    if (!(value >= 0.0f)) return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

// maxLength counts characters without the terminator, so 0 still leaves room for the closing zero,
// while a negative length means nothing may be written.
void writeEmptyText(char* buffer, int32_t maxLength) {
    if (buffer && maxLength >= 0) buffer[0] = 0;
}

// Appends " unit" when the whole unit and its separating space fit; otherwise the value stands alone.
void joinUnit(char* buffer, int32_t maxLength, const char* unit) {
    if (!buffer || maxLength < 0 || unit[0] == 0) return;
    // The search stops after maxLength + 1 bytes, the size of a full buffer with its terminator.
    const size_t valueLength = strnlen(buffer, static_cast<size_t>(maxLength) + 1);
    // With maxLength 7, "12.5" and "dB" need 4 + 1 + 2 = 7 characters and are joined; "-12.5"
    // would need 8 and stays without its unit.
    if (valueLength + 1 + std::strlen(unit) > static_cast<size_t>(maxLength)) return;
    appendText(buffer, " ", maxLength, 0);
    appendText(buffer, unit, maxLength, 0);
}

constexpr int32_t kUnitMaxLength = 7;

} // namespace

void ZTEffect::getParameterName(int32_t, char* buffer, int32_t maxLength) {
    writeEmptyText(buffer, maxLength);
}

void ZTEffect::getParameterValueText(int32_t index, char* buffer, int32_t maxLength) {
    // A false answer may leave the buffer unwritten, as the base normalizedToText does, so the
    // text is emptied here.
    if (!normalizedToText(index, buffer, maxLength, getParameterNormalized(index)))
        writeEmptyText(buffer, maxLength);
}

bool ZTEffect::normalizedToText(int32_t, char*, int32_t, float) {
    return false;
}

void ZTEffect::getParameterUnit(int32_t, char* buffer, int32_t maxLength) {
    writeEmptyText(buffer, maxLength);
}

void ZTEffect::getParameterValueTextWithUnit(int32_t index, char* buffer, int32_t maxLength) {
    // The value has to be in the buffer first, because joinUnit measures it and appends behind it.
    getParameterValueText(index, buffer, maxLength);
    char unit[kUnitMaxLength + 1] = {};
    getParameterUnit(index, unit, kUnitMaxLength);
    joinUnit(buffer, maxLength, unit);
}

bool ZTEffect::normalizedToTextWithUnit(int32_t index, char* buffer, int32_t maxLength, float value) {
    // On false no unit is added, and the caller must not rely on the buffer's content.
    if (!normalizedToText(index, buffer, maxLength, value)) return false;
    char unit[kUnitMaxLength + 1] = {};
    getParameterUnit(index, unit, kUnitMaxLength);
    joinUnit(buffer, maxLength, unit);
    return true;
}

int32_t ZTEffect::getParameterList(int32_t, int32_t, int32_t*) {
    return 0;
}

float ZTEffect::getMeterNormalized(int32_t meter) {
    // Overrides of getMeterValue may return any float; 1.3 is reported as 1 and -0.2 as 0.
    return clampUnit(getMeterValue(meter));
}

float ZTEffect::getMeterValue(int32_t) {
    return 0.0f;
}
int32_t ZTEffect::getMeterType(int32_t) {
    return 0;
}
void ZTEffect::getMeterName(int32_t, char* buffer, int32_t maxLength) {
    writeEmptyText(buffer, maxLength);
}

void ZTEffect::getMeterValueText(int32_t meter, char* buffer, int32_t maxLength) {
    // The text is made from the clamped value, whereas meterToTextWithUnit hands on the caller's
    // value as it is.
    if (!meterToText(meter, buffer, maxLength, getMeterNormalized(meter))) writeEmptyText(buffer, maxLength);
}

bool ZTEffect::meterToText(int32_t, char*, int32_t, float) {
    return false;
}
void ZTEffect::getMeterUnit(int32_t, char* buffer, int32_t maxLength) {
    writeEmptyText(buffer, maxLength);
}

void ZTEffect::getMeterValueTextWithUnit(int32_t meter, char* buffer, int32_t maxLength) {
    getMeterValueText(meter, buffer, maxLength);
    char unit[kUnitMaxLength + 1] = {};
    getMeterUnit(meter, unit, kUnitMaxLength);
    joinUnit(buffer, maxLength, unit);
}

bool ZTEffect::meterToTextWithUnit(int32_t meter, char* buffer, int32_t maxLength, float value) {
    if (!meterToText(meter, buffer, maxLength, value)) return false;
    char unit[kUnitMaxLength + 1] = {};
    getMeterUnit(meter, unit, kUnitMaxLength);
    joinUnit(buffer, maxLength, unit);
    return true;
}

void ZTEffect::resetMeters() {
    // No state is cleared here: an effect with meters does its reset when onEvent delivers this
    // event.
    onEvent(MetersReset, 0);
}
int32_t ZTEffect::getIndicatorState(int32_t) {
    return 0;
}
void ZTEffect::getInfoText(int32_t, char* buffer, int32_t maxLength) {
    writeEmptyText(buffer, maxLength);
}
void ZTEffect::resetIndicators() {
    onEvent(IndicatorsReset, 0);
}
