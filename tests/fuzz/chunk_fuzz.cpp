// libFuzzer target for the chunks a host hands over: the first byte chooses the current program
// (low five bits) and program or bank (top bit); the rest goes to setChunk of a de-esser adapter as
// the host's bytes, in a buffer of exactly that size. After each chunk the adapter must still give
// a well-formed bank of 32 programs whose records load back.
#include "DeEsser.h"
#include "VSTAdapter.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

VstIntPtr fuzzHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

VSTAdapter* adapter() {
    static VSTAdapter* instance = new VSTAdapter(&fuzzHost, createDeEsser(2, 0));
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    VSTAdapter* a = adapter();
    a->setProgram(data[0] & 31);
    const bool preset = (data[0] & 0x80) != 0;
    std::vector<uint8_t> chunk(data + 1, data + size);
    a->setChunk(chunk.empty() ? nullptr : chunk.data(), static_cast<VstInt32>(chunk.size()), preset);

    void* bank = nullptr;
    const VstInt32 length = a->getChunk(&bank, false);
    if (length < 16 || !bank) std::abort();
    const auto* bytes = static_cast<const uint8_t*>(bank);
    if (be32(bytes) != 0x5A544261 || be32(bytes + 4) != static_cast<uint32_t>(length - 8) ||
        be32(bytes + 8) != 32)
        std::abort();
    for (int32_t i = 0; i < 6; ++i) {
        const float value = a->getParameter(i);
        if (!(value >= 0.0f && value <= 1.0f)) std::abort();
    }
    char name[kVstMaxProgNameLen + 1];
    for (int32_t p = 0; p < 32; ++p)
        if (!a->getProgramNameIndexed(0, p, name) || std::memchr(name, 0, sizeof name) == nullptr)
            std::abort();
    return 0;
}
