// What the POSIX and the Windows implementations of the operating-system services share: the
// tables of embedded resources registered at load time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace os {

// [any] Searches the registered tables, the latest first, by name without regard to case.
bool findRegisteredResource(const char* name, const uint8_t*& data, size_t& size);

} // namespace os
