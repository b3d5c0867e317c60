// Builders and readers for the chunks the plug-in exchanges: the 96-byte "Pmtr" state record of the
// de-esser (six parameters, settings A and B) and the "ZTBa" bank of "Prog" records.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace chunks {

inline void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

inline uint32_t get32(const std::vector<uint8_t>& in, size_t at) {
    return (uint32_t{in.at(at)} << 24) | (uint32_t{in.at(at + 1)} << 16) | (uint32_t{in.at(at + 2)} << 8) |
           uint32_t{in.at(at + 3)};
}

inline void putFloat(std::vector<uint8_t>& out, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    put32(out, bits);
}

inline void putText(std::vector<uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

// The de-esser's state record with setting A as given and setting B at the defaults.
// Values in order: Pres, MiSi, Act1, Red1, Aut1, Fltr.
inline std::vector<uint8_t> stateRecord(const float (&a)[6], uint32_t currentSetting = 0) {
    static const char* ids[6] = {"Pres", "MiSi", "Act1", "Red1", "Aut1", "Fltr"};
    static const float defaults[6] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
    std::vector<uint8_t> out;
    putText(out, "Pmtr");
    put32(out, 88);
    put32(out, 96);
    put32(out, 6);
    put32(out, 2);
    put32(out, currentSetting);
    for (int i = 0; i < 6; ++i) {
        putText(out, ids[i]);
        putFloat(out, a[i]);
        putFloat(out, defaults[i]);
    }
    return out;
}

struct Program {
    std::string name;
    std::vector<uint8_t> data;
};

struct Bank {
    uint32_t current = 0;
    std::vector<Program> programs;
};

inline std::vector<uint8_t> programRecord(const Program& p) {
    std::vector<uint8_t> out;
    putText(out, "Prog");
    put32(out, static_cast<uint32_t>(p.name.size() + p.data.size() + 16));
    putText(out, "Name");
    put32(out, static_cast<uint32_t>(p.name.size()));
    putText(out, p.name);
    putText(out, "Data");
    put32(out, static_cast<uint32_t>(p.data.size()));
    out.insert(out.end(), p.data.begin(), p.data.end());
    return out;
}

inline std::vector<uint8_t> bankChunk(const Bank& bank) {
    std::vector<uint8_t> body;
    for (const Program& p : bank.programs) {
        auto record = programRecord(p);
        body.insert(body.end(), record.begin(), record.end());
    }
    std::vector<uint8_t> out;
    putText(out, "ZTBa");
    put32(out, static_cast<uint32_t>(body.size() + 8));
    put32(out, static_cast<uint32_t>(bank.programs.size()));
    put32(out, bank.current);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Reads a bank the way it is written (one Name and one Data sub-record per program). Throws
// std::out_of_range on a malformed bank.
inline Bank parseBank(const std::vector<uint8_t>& in) {
    Bank bank;
    if (get32(in, 0) != 0x5A544261) throw std::out_of_range("no ZTBa magic");
    if (get32(in, 4) != in.size() - 8) throw std::out_of_range("body length");
    const uint32_t count = get32(in, 8);
    bank.current = get32(in, 12);
    size_t at = 16;
    for (uint32_t k = 0; k < count; ++k) {
        if (get32(in, at) != 0x50726F67) throw std::out_of_range("Prog tag");
        const uint32_t length = get32(in, at + 4);
        Program p;
        if (get32(in, at + 8) != 0x4E616D65) throw std::out_of_range("Name tag");
        const uint32_t nameLength = get32(in, at + 12);
        p.name.assign(reinterpret_cast<const char*>(&in.at(at + 16)), nameLength);
        const size_t dataAt = at + 16 + nameLength;
        if (get32(in, dataAt) != 0x44617461) throw std::out_of_range("Data tag");
        const uint32_t dataLength = get32(in, dataAt + 4);
        if (length != nameLength + dataLength + 16) throw std::out_of_range("record length");
        p.data.assign(in.begin() + static_cast<long>(dataAt + 8),
                      in.begin() + static_cast<long>(dataAt + 8 + dataLength));
        bank.programs.push_back(std::move(p));
        at = dataAt + 8 + dataLength;
    }
    if (at != in.size()) throw std::out_of_range("trailing bytes");
    return bank;
}

} // namespace chunks
