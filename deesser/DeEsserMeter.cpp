// The S-Reduction meter ("SR", in dB) and the output overload indicator. The meter shows the peak of
// the eight meter detectors against the detector level of full reduction, 9.1 V at the divider.
#include "DeEsser.h"

#include "FullScale.h"
#include "Tables.h"
#include "TextHelpers.h"

#include <array>
#include <cmath>

namespace {

constexpr int32_t kMeterTableSize = 11;

// Built at compile time, so no thread can ever see them half filled.
constexpr double meterFullScale = 9.1 / fullScaleVoltage;

// Positions of the ten equal LED segments (lengths 1000 each): 0, 0.1, ..., 1.0.
constexpr std::array<double, kMeterTableSize> buildMeterPositionTable() {
    std::array<double, kMeterTableSize> table{};
    constexpr double segmentLength = 1000.0;
    const double total = segmentLength * (kMeterTableSize - 1);
    double sum = 0.0;
    for (int32_t i = 1; i < kMeterTableSize; ++i) {
        sum += segmentLength;
        table[static_cast<size_t>(i)] = sum / total;
    }
    return table;
}
constexpr std::array<double, kMeterTableSize> meterPositionTable = buildMeterPositionTable();

constexpr double meterDecibelTable[kMeterTableSize] = {0, -2, -4, -6, -8, -10, -12, -14, -16, -18, -20};

} // namespace

float DeEsser::getMeterNormalized(int32_t meter) {
    if (meter != 0) return ZTEffect::getMeterNormalized(meter);
    double peak = 0.0;
    for (const auto& voltage : meterVoltage[0]) {
        const double v = voltage.load(std::memory_order_relaxed);
        peak = v > peak ? v : peak;
    }
    if (!bandActive.load(std::memory_order_relaxed) || isBypassed()) return 0.0f;
    const auto m = static_cast<float>(
        inverseLookupTable(meterPositionTable.data(), kMeterTableSize, peak / meterFullScale));
    if (m > 1.0f) return 1.0f;
    if (m < 0.0f) return 0.0f;
    return m;
}

float DeEsser::getMeterValue(int32_t meter) {
    if (meter != 0) return ZTEffect::getMeterValue(meter);
    const double decibels = lookupTable(meterDecibelTable, kMeterTableSize, getMeterNormalized(0));
    return static_cast<float>(std::pow(10.0, decibels / 20.0));
}

int32_t DeEsser::getMeterType(int32_t meter) {
    return meter == 0 ? 3 : ZTEffect::getMeterType(meter);
}

void DeEsser::getMeterName(int32_t meter, char* buffer, int32_t maxLength) {
    if (meter != 0) {
        ZTEffect::getMeterName(meter, buffer, maxLength);
        return;
    }
    copyText(buffer, "SR", maxLength, 0, 0);
}

bool DeEsser::meterToText(int32_t meter, char* buffer, int32_t maxLength, float value) {
    if (meter != 0) return ZTEffect::meterToText(meter, buffer, maxLength, value);
    formatNumber(static_cast<float>(lookupTable(meterDecibelTable, kMeterTableSize, value)), buffer,
                 maxLength, false, 2);
    return true;
}

void DeEsser::getMeterUnit(int32_t meter, char* buffer, int32_t maxLength) {
    if (meter != 0) {
        ZTEffect::getMeterUnit(meter, buffer, maxLength);
        return;
    }
    copyText(buffer, "dB", maxLength, 0, 0);
}

// 0 off, 1 dim (an overload happened), 2 lit (within the last quarter second); lit shows as dim
// while the band is off or bypassed.
int32_t DeEsser::getIndicatorState(int32_t index) {
    if (index != 0) return ZTEffect::getIndicatorState(index);
    const int32_t state = clipState.load(std::memory_order_relaxed);
    if (state == 2 && (!bandActive.load(std::memory_order_relaxed) || isBypassed())) return 1;
    return state;
}
