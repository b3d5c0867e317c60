// The Linux drawing device: cairo on the kit's pixels, fonts found through fontconfig, which gives
// the metric-compatible face installed for a skin's font name (Liberation Sans for Arial).
#pragma once

#include "DrawDevice.h"

#include <string>

namespace kit {

// [any] The family fontconfig answers for a font name (cached for the process); the name itself
// when fontconfig has no answer.
std::string resolveFontFamily(const char* name);

} // namespace kit
