/*
 * Keeps one name and one block of bytes in two heap buffers that the object owns. The setters copy
 * their input and allocate a replacement before freeing the old buffer, so a failed allocation
 * leaves the former content in place. Capacities start at -1, below any valid length, so the first
 * store has to allocate. A pointer from a getter is good only until a call that grows that buffer.
 */
#include "VSTAdapterProgram.h"

#include <cstdlib>
#include <cstring>

VSTAdapterProgram::VSTAdapterProgram() {
    setName("Empty");
}

VSTAdapterProgram::~VSTAdapterProgram() {
    std::free(name);
    std::free(data);
}

const char* VSTAdapterProgram::getName() {
    return name ? name : "";
}

bool VSTAdapterProgram::setName(const char* text) {
    if (!text) text = "";
    const size_t length = std::strlen(text);
    if (length >= 0x7FFFFFFF) return false;
    // The bound above keeps length + 1, which counts the terminator, within int32_t.
    const auto needed = static_cast<int32_t>(length + 1);
    if (nameCapacity < needed) {
        auto* grown = static_cast<char*>(std::malloc(static_cast<size_t>(needed)));
        if (!grown) return false;
        std::free(name);
        name = grown;
        nameCapacity = needed;
    }
    std::memcpy(name, text, length + 1);
    return true;
}

const uint8_t* VSTAdapterProgram::getData() {
    return data;
}

int32_t VSTAdapterProgram::getDataSize() {
    return dataSize;
}

bool VSTAdapterProgram::setData(const uint8_t* bytes, int32_t length) {
    if (length < 0 || (length > 0 && !bytes)) return false;
    if (dataCapacity < length) {
        auto* grown = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length)));
        if (!grown) return false;
        std::free(data);
        data = grown;
        dataCapacity = length;
    }
    if (length > 0) std::memmove(data, bytes, static_cast<size_t>(length));
    dataSize = length;
    return true;
}

bool VSTAdapterProgram::reserveData(int32_t length) {
    if (length < 0) return false;
    if (dataCapacity >= length) return true;
    // Asks for at least one byte, because malloc(0) may return null and would then look like a
    // failure.
    auto* grown = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length > 0 ? length : 1)));
    if (!grown) return false;
    if (dataSize > 0) std::memcpy(grown, data, static_cast<size_t>(dataSize));
    std::free(data);
    data = grown;
    dataCapacity = length;
    return true;
}
