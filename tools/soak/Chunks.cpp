/*
 * Builds random program and bank chunks, loads them into a running instance and checks that the
 * plug-in gives back the same bytes. randomRecord makes the parameter data of one program,
 * randomBank wraps several of them with names, and compareChunk reports a mismatch with the bytes
 * around it. chunkStep chooses among copying from another instance, loading a record or a bank,
 * switching programs and sending damaged data. parameterIds has to be filled before the first
 * step.
 */
#include "SoakRun.h"

#include <cstring>
#include <string>

namespace soak {

// ---- Programs and chunks ----

namespace {

// Chunks are big-endian whatever the machine, so 0x506D7472 goes out as 50 6D 74 72 and its tag
// reads as text in a dump.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

} // namespace

uint32_t get32(const uint8_t* p) {
    // Widening each byte to uint32_t before the shift keeps a first byte of 0x80 or more out of
    // the sign bit of an int. The caller must have four readable bytes at p.
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

std::vector<uint8_t> getChunk(AEffect* fx, bool preset) {
    void* data = nullptr;
    const intptr_t size = dispatch(fx, effGetChunk, preset ? 1 : 0, 0, &data);
    // An empty vector stands for both a refusal and a missing pointer. Otherwise the bytes are
    // copied, so the result does not depend on what the plug-in later does with its own buffer.
    if (size <= 0 || !data) return {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

namespace {

intptr_t setChunk(AEffect* fx, std::vector<uint8_t> bytes, bool preset) {
    // The host's buffer is exactly the chunk's size, so a read past its end is a sanitizer report.
    return dispatch(fx, effSetChunk, preset ? 1 : 0, static_cast<intptr_t>(bytes.size()),
                    bytes.empty() ? nullptr : bytes.data());
}

} // namespace

// Written into each record in parameter order by randomRecord. Static storage starts at zero, so
// records built before it is filled would carry an id of 0 for every parameter.
uint32_t parameterIds[kParameters];

namespace {

std::vector<uint8_t> randomRecord(Rng& rng) {
    std::vector<uint8_t> record;
    put32(record, 0x506D7472); // "Pmtr"
    // The size field leaves out the tag and itself, 8 bytes. The whole record is 24 header bytes
    // plus 12 for each parameter (an id and two floats), 96 bytes for six parameters; kRecordSize
    // must agree with that or the size fields are wrong.
    put32(record, kRecordSize - 8);
    put32(record, kRecordSize);
    put32(record, kParameters);
    put32(record, 2);
    put32(record, rng.below(2));
    for (int32_t p = 0; p < kParameters; ++p) {
        put32(record, parameterIds[p]);
        for (int s = 0; s < 2; ++s) {
            const float v = randomValue(rng, p);
            uint32_t bits;
            // Copies the float's bit pattern unchanged, so the comparison after loading is exact
            // and involves no rounding.
            std::memcpy(&bits, &v, 4);
            put32(record, bits);
        }
    }
    return record;
}

// Length 0: 1 to 30 characters, now and then up to 255.
std::string randomName(Rng& rng, size_t length = 0) {
    if (length == 0) length = rng.chance(0.1) ? 1 + rng.below(255) : 1 + rng.below(30);
    std::string name;
    // Printable ASCII: the space plus 0 to 94 gives codes 32 to 126, so a name holds no zero byte
    // that would end it early.
    for (size_t i = 0; i < length; ++i)
        name.push_back(static_cast<char>(' ' + rng.below(95)));
    return name;
}

std::vector<uint8_t> randomBank(Rng& rng, int32_t currentProgram, size_t nameLength = 0,
                                int32_t programs = kPrograms) {
    std::vector<uint8_t> body;
    put32(body, static_cast<uint32_t>(programs));
    put32(body, static_cast<uint32_t>(currentProgram));
    for (int32_t p = 0; p < programs; ++p) {
        const std::string name = randomName(rng, nameLength);
        const std::vector<uint8_t> record = randomRecord(rng);
        put32(body, 0x50726F67); // "Prog"
        // The 16 covers the tags and lengths of "Name" and "Data"; the "Prog" tag and this field
        // are not counted. An 8-character name and a 96-byte record give 8 + 96 + 16 = 120.
        put32(body, static_cast<uint32_t>(name.size() + record.size() + 16));
        put32(body, 0x4E616D65); // "Name"
        put32(body, static_cast<uint32_t>(name.size()));
        body.insert(body.end(), name.begin(), name.end());
        put32(body, 0x44617461); // "Data"
        put32(body, static_cast<uint32_t>(record.size()));
        body.insert(body.end(), record.begin(), record.end());
    }
    std::vector<uint8_t> bank;
    put32(bank, 0x5A544261); // "ZTBa"
    // The body is built first because its size has to stand in front of it. This puts the number
    // of programs at byte 8 of the bank, where chunkStep looks for it.
    put32(bank, static_cast<uint32_t>(body.size()));
    bank.insert(bank.end(), body.begin(), body.end());
    return bank;
}

std::string differenceText(const std::vector<uint8_t>& written, const std::vector<uint8_t>& read) {
    size_t at = 0;
    // If one chunk is the beginning of the other, the loop stops at the shorter length, and that
    // is the offset reported.
    while (at < written.size() && at < read.size() && written[at] == read[at])
        ++at;
    char text[256];
    std::snprintf(text, sizeof text, "%zu bytes written, %zu read back, first difference at byte %zu",
                  written.size(), read.size(), at);
    std::string result = text;
    for (int side = 0; side < 2; ++side) {
        const auto& bytes = side ? read : written;
        result += side ? "; read:" : "; written:";
        // Prints up to 12 bytes from the multiple of four at or below the difference: for byte 30,
        // bytes 28 to 39. A side that ends sooner prints fewer, perhaps none.
        for (size_t i = at & ~size_t{3}; i < bytes.size() && i < (at & ~size_t{3}) + 12; ++i) {
            std::snprintf(text, sizeof text, " %02X", bytes[i]);
            result += text;
        }
    }
    return result;
}

void compareChunk(Instance& in, const char* what, const std::vector<uint8_t>& written,
                  const std::vector<uint8_t>& read, Totals& totals, Findings& findings) {
    totals.chunkChecks.fetch_add(1, std::memory_order_relaxed);
    if (written != read)
        findings.report(kChunk, "instance %d, %s: %s", in.host.index, what,
                        differenceText(written, read).c_str());
}

} // namespace

bool chunkStep(std::vector<std::unique_ptr<Instance>>& instances, Rng& rng, Totals& totals,
               Findings& findings) {
    Instance& in = *instances[rng.below(static_cast<uint32_t>(instances.size()))];
    AEffect* fx = in.host.effect;
    if (quiet(in)) return false;
    const double pick = rng.uniform();
    if (pick < 0.15) {
        // A program chunk of another instance, taken while that instance runs and is automated.
        Instance& other = *instances[rng.below(static_cast<uint32_t>(instances.size()))];
        std::vector<uint8_t> copied;
        // Nothing is read when the same instance was drawn twice; copied then stays empty and the
        // step counts as not done, just as when the other instance gives no chunk. The read
        // happens before change(), which is given the receiving instance alone.
        if (&other != &in) copied = getChunk(other.host.effect, true);
        if (copied.empty()) return false;
        change(in, [&] {
            if (setChunk(fx, copied, true) != 1)
                findings.report(kChunk, "instance %d refused the program chunk of instance %d", in.host.index,
                                other.host.index);
            compareChunk(in, "program chunk of another instance", copied, getChunk(fx, true), totals,
                         findings);
        });
        totals.copiedChunks.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    change(in, [&] {
        if (pick < 0.40) {
            const std::vector<uint8_t> record = randomRecord(rng);
            if (setChunk(fx, record, true) != 1)
                findings.report(kChunk, "instance %d refused a program chunk", in.host.index);
            compareChunk(in, "program chunk", record, getChunk(fx, true), totals, findings);
            totals.programChunks.fetch_add(1, std::memory_order_relaxed);
        } else if (pick < 0.55) {
            // The bank names the program that is already current, so loading it does not also ask
            // for a program switch.
            const int32_t current = static_cast<int32_t>(dispatch(fx, effGetProgram));
            const std::vector<uint8_t> bank = randomBank(rng, current);
            if (setChunk(fx, bank, false) != 1)
                findings.report(kChunk, "instance %d refused a bank chunk", in.host.index);
            compareChunk(in, "bank chunk", bank, getChunk(fx, false), totals, findings);
            totals.bankChunks.fetch_add(1, std::memory_order_relaxed);
        } else if (pick < 0.62) {
            // A bare record handed over as a bank: slot 0 "Default", loaded when program 0 is current.
            const std::vector<uint8_t> record = randomRecord(rng);
            if (setChunk(fx, record, false) != 1)
                findings.report(kChunk, "instance %d refused a record given as a bank", in.host.index);
            // The program chunk read back is that of the current program, so it can match slot 0
            // only while program 0 is current. With another program current, acceptance alone is
            // checked.
            if (dispatch(fx, effGetProgram) == 0)
                compareChunk(in, "record given as a bank, program 0 current", record, getChunk(fx, true),
                             totals, findings);
            totals.defaultChunks.fetch_add(1, std::memory_order_relaxed);
        } else if (pick < 0.90) {
            const int32_t program = static_cast<int32_t>(rng.below(kPrograms));
            dispatch(fx, effSetProgram, 0, program);
            char name[256] = {};
            dispatch(fx, effGetProgramName, 0, 0, name);
            // The index runs from 0 to kPrograms inclusive, so now and then it is one past the
            // last program. The buffer has room for the longest name randomName makes, 255
            // characters and the terminator.
            dispatch(fx, effGetProgramNameIndexed, static_cast<int32_t>(rng.below(kPrograms + 1)), 0, name);
            if (dispatch(fx, effGetProgram) != program)
                findings.report(kChunk, "instance %d: program %d selected, %ld current", in.host.index,
                                program, static_cast<long>(dispatch(fx, effGetProgram)));
            // The bytes are dropped; the point is to have the plug-in build a chunk right after
            // the switch.
            getChunk(fx, rng.chance(0.5));
            totals.programSwitches.fetch_add(1, std::memory_order_relaxed);
        } else {
            // A hostile host's chunk: a valid one cut short or with bytes changed; it may be refused,
            // and the instance must go on giving a well-formed bank afterwards.
            // A program slot keeps the largest data it was ever given (its buffer never shrinks), so
            // the damaged chunks stay small (a bank of four programs with 8-character names, 500
            // bytes): memory settles instead of creeping with the largest chunk seen in each slot.
            std::vector<uint8_t> bytes = rng.chance(0.5) ? randomBank(rng, 0, 8, 4) : randomRecord(rng);
            // The new length may be anything from 0 to the full size, hence the + 1. Length 0
            // reaches the plug-in as a null pointer with size 0.
            if (rng.chance(0.5)) bytes.resize(rng.below(static_cast<uint32_t>(bytes.size()) + 1));
            // Overwrites up to seven bytes, possibly the same one twice or with its old value, so
            // the chunk may still be valid. The empty() test matters because below(0) returns 0,
            // which would index an empty vector.
            for (uint32_t k = rng.below(8); k > 0 && !bytes.empty(); --k)
                bytes[rng.below(static_cast<uint32_t>(bytes.size()))] = static_cast<uint8_t>(rng.next());
            // The result is ignored, since refusing and accepting are both allowed, and a record
            // may be sent as a bank or a bank as a program.
            setChunk(fx, bytes, rng.chance(0.5));
            const std::vector<uint8_t> bank = getChunk(fx, false);
            // The length test comes first so that get32 does not read past a short bank. The bank
            // must then start with its tag, state its size less the 8 header bytes, and hold
            // kPrograms programs, even if the damaged one held four.
            if (bank.size() < 16 || get32(bank.data()) != 0x5A544261 ||
                get32(bank.data() + 4) != bank.size() - 8 || get32(bank.data() + 8) != kPrograms)
                findings.report(kChunk,
                                "instance %d gives no well-formed bank after a damaged chunk (%zu bytes)",
                                in.host.index, bank.size());
            totals.hostileChunks.fetch_add(1, std::memory_order_relaxed);
        }
    });
    return true;
}

} // namespace soak
