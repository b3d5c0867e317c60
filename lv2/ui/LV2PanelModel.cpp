#include "LV2PanelModel.h"

#include <cmath>

LV2PanelModel::LV2PanelModel(lv2desc::Variant variant) : DeEsser(2, 0) {
    const int32_t channels = variant == lv2desc::Variant::Mono ? 1 : 2;
    setChannelConfig(channels, channels);
}

void LV2PanelModel::setMeterDecibels(float decibels) {
    if (!(decibels > 0.0f)) decibels = 0.0f; // NaN too
    if (decibels > lv2desc::kMeterMaximum) decibels = lv2desc::kMeterMaximum;
    meterDecibels = decibels;
}

void LV2PanelModel::setIndicatorValue(float state) {
    if (!(state > 0.0f)) state = 0.0f;
    if (state > 2.0f) state = 2.0f;
    indicatorState = static_cast<int32_t>(std::lround(state));
}

float LV2PanelModel::getMeterNormalized(int32_t meter) {
    // The meter's ten lamps stand for 2 dB each: its position is the reduction over the full 20 dB,
    // the inverse of the DSP's port value (-20 log10 of getMeterValue).
    if (meter != 0) return DeEsser::getMeterNormalized(meter);
    return meterDecibels / lv2desc::kMeterMaximum;
}

float LV2PanelModel::getMeterValue(int32_t meter) {
    if (meter != 0) return DeEsser::getMeterValue(meter);
    return std::pow(10.0f, -meterDecibels / 20.0f);
}

int32_t LV2PanelModel::getIndicatorState(int32_t index) {
    return index == 0 ? indicatorState : DeEsser::getIndicatorState(index);
}
