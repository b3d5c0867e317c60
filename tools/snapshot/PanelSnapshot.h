// Draws the de-esser's panel off screen for a given state: parameter values, meter level, input
// count and whether the version panel is up. Used by tzm-snapshot and by the tests that compare a
// screenshot of the real editor window with what the panel should show.
#pragma once

#include "PixelView.h"

#include <cstdint>
#include <string>
#include <vector>

namespace snapshot {

struct PanelState {
    // Normalised parameter values (index, value); parameters not named keep their defaults.
    std::vector<std::pair<int32_t, float>> parameters;
    float meter = 0.0f; // the reduction meter's normalised value (0.1 is 2 dB)
    int32_t inputs = 2; // the mode pair shows only with two inputs
    bool about = false; // the version panel laid over the panel
};

// The panel's picture (588 x 120); empty with a message when it cannot be drawn.
kit::PixelBuffer renderPanel(const PanelState& state, std::string& error);

// Parses "INDEX=VALUE" or "NAME=VALUE" (the parameter's name as the effect gives it, any case) with
// VALUE a normalised number 0..1. False with a message for anything else.
bool parseParameter(const std::string& text, std::pair<int32_t, float>& parameter, std::string& error);

// Writes the picture's colours (no alpha) as a PNG under a temporary name beside `path`, renamed
// when complete.
bool writePng(const kit::PixelView& image, const std::string& path, std::string& error);

} // namespace snapshot
