// The de-esser's parameter indices, as the effect, its panel, hosts and the renderer address them
// (host parameter i is effect parameter i). The order is part of saved sessions: never renumber.
#pragma once

#include <cstdint>

enum DeEsserParameter : int32_t {
    kParamSetting = 0,
    kParamMode = 1,
    kParamActive = 2,
    kParamReduction = 3,
    kParamAutoThreshold = 4,
    kParamFilter = 5,
    kDeEsserParameterCount = 6,
};
