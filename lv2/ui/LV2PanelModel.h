// The panel's effect in the UI module: a de-esser used only as a parameter model, never processed.
// It holds the values the panel shows and edits (both settings and the current one, as the DSP's
// effect does) and answers the meter and the overload indicator from the DSP's output ports, which
// the host passes to the UI. So the UI needs no access to the DSP's instance: the host may run the
// two apart. All operations run on the UI thread.
#pragma once

#include "DeEsser.h"
#include "LV2Description.h"

#include <cstdint>

class LV2PanelModel : public DeEsser {
public:
    // [UI] The model of the stereo or the mono plug-in (the mono one runs with one input, so the panel
    // hides the mode pair as it does for a mono VST host).
    explicit LV2PanelModel(lv2desc::Variant variant);

    // [UI] The "sr" port: dB of reduction, 0 .. lv2desc::kMeterMaximum (other values are clamped; no
    // number reads as 0).
    void setMeterDecibels(float decibels);
    // [UI] The "overload" port: 0 off, 1 dim, 2 lit (other values are clamped; no number reads as 0).
    void setIndicatorValue(float state);

    float getMeterNormalized(int32_t meter) override;  // [UI]
    float getMeterValue(int32_t meter) override;       // [UI]
    int32_t getIndicatorState(int32_t index) override; // [UI]

private:
    float meterDecibels = 0.0f;
    int32_t indicatorState = 0;
};
