// The CLAP plug-in's saved state: the effect's state record ("Pmtr"), and, while the host's bypass
// is on, one more parameter entry with the identifier 'Byps' (1.0 in every setting's row). The
// effect's reader skips identifiers it does not know, so such a record stays readable by every
// reader of the format (older versions of the plug-in, the other formats' builds); a record without
// the entry (one saved with the bypass off, an older save, a factory preset) is exactly the effect's
// own and leaves the bypass as it is. A load takes every record the effect's reader takes (the older
// record without magic too); the bypass entry is looked for in complete records only.
#pragma once

#include "ZTEffect.h"

#include <cstdint>

namespace clapstate {

constexpr int32_t kMaxBytes = 16384;
constexpr uint32_t kBypassId = 0x42797073; // 'Byps'

// A complete "Pmtr" record of exactly size bytes (declared sizes and counts agree), as write makes
// them; false for anything else, the older record without magic included.
bool isComplete(const uint8_t* data, int32_t size);

// The effect's record, with the bypass entry when bypassed; the size, or 0 when it does not fit.
int32_t write(ZTEffect& effect, bool bypassed, uint8_t* buffer, int32_t capacity);

// The bypass a complete record holds: 1 on, 0 off, -1 when it has no bypass entry.
int32_t bypassOf(const uint8_t* data, int32_t size);

} // namespace clapstate
