// The parts of the operating-system services that are the same everywhere: which addresses may be
// opened and the registry of embedded resource tables.
#include "os_common.h"
#include "os.h"

#include <vector>

namespace os {

namespace {
struct ResourceTable {
    const EmbeddedResource* table;
    size_t count;
};
std::vector<ResourceTable>& resourceTables() {
    static std::vector<ResourceTable> tables;
    return tables;
}

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
// Case-insensitive (ASCII) comparison of whole texts, or of the first `limit` characters.
bool sameIgnoringCase(const char* a, const char* b, size_t limit = static_cast<size_t>(-1)) {
    for (size_t i = 0; i < limit; ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
        if (a[i] == '\0') return true;
    }
    return true;
}
} // namespace

bool isOpenableUrl(const char* address) {
    if (!address || !*address) return false;
    for (const char* p = address; *p; ++p)
        if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) return false;
    return sameIgnoringCase(address, "http://", 7) || sameIgnoringCase(address, "https://", 8) ||
           sameIgnoringCase(address, "mailto:", 7);
}

void registerResources(const EmbeddedResource* table, size_t count) {
    resourceTables().push_back({table, count});
}

bool findRegisteredResource(const char* name, const uint8_t*& data, size_t& size) {
    if (!name) return false;
    auto& tables = resourceTables();
    for (auto it = tables.rbegin(); it != tables.rend(); ++it) {
        for (size_t i = 0; i < it->count; ++i) {
            if (sameIgnoringCase(it->table[i].name, name)) {
                data = it->table[i].data;
                size = it->table[i].size;
                return true;
            }
        }
    }
    return false;
}

} // namespace os
