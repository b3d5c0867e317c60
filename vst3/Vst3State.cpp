#include "Vst3State.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kRecordMagic = 0x506D7472;     // "Pmtr"
constexpr uint32_t kBypassTag = 0x42797073;       // "Byps"
constexpr uint32_t kBankMagic = 0x5A544261;       // "ZTBa"
constexpr uint32_t kWrapperTag = 0x56737457;      // "VstW"
constexpr uint32_t kContainerTag = 0x43636E4B;    // "CcnK"
constexpr uint32_t kBankChunkTag = 0x46424368;    // "FBCh"
constexpr uint32_t kProgramChunkTag = 0x46504368; // "FPCh"
constexpr int32_t kBankHeader = 160;
constexpr int32_t kProgramHeader = 60;
constexpr int32_t kMaxRecordBytes = 1 << 16;

uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

void putBe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// Reads up to size bytes; how many came (0 at the end or on an error).
int32_t readSome(vst3::IBStream* stream, uint8_t* data, int32_t size) {
    int32_t done = 0;
    while (done < size) {
        int32_t got = 0;
        if (stream->read(data + done, size - done, &got) != vst3::kResultOk || got <= 0 || got > size - done)
            break;
        done += got;
    }
    return done;
}

bool writeFully(vst3::IBStream* stream, const uint8_t* data, int32_t size) {
    int32_t done = 0;
    while (done < size) {
        int32_t wrote = 0;
        if (stream->write(const_cast<uint8_t*>(data + done), size - done, &wrote) != vst3::kResultOk ||
            wrote <= 0 || wrote > size - done)
            return false;
        done += wrote;
    }
    return true;
}

} // namespace

bool readFully(vst3::IBStream* stream, uint8_t* data, int32_t size) {
    return readSome(stream, data, size) == size;
}

Vst3StateReader::Vst3StateReader() = default;

Vst3StateReader::~Vst3StateReader() {
    std::free(buffer);
}

bool Vst3StateReader::grow(int32_t size) {
    if (size <= capacity) return true;
    auto* grown = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
    if (!grown) return false;
    if (capacity > 0) std::memcpy(grown, buffer, static_cast<size_t>(capacity)); // what was read so far
    std::free(buffer);
    buffer = grown;
    capacity = size;
    return true;
}

bool Vst3StateReader::isCompleteRecord(const uint8_t* data, int32_t size) {
    constexpr int32_t kHeader = 24;
    if (!data || size < kHeader || be32(data) != kRecordMagic) return false;
    const uint64_t body = be32(data + 4), total = be32(data + 8);
    const uint64_t count = be32(data + 12), settings = be32(data + 16);
    if (total != static_cast<uint64_t>(size) || body + 8 != total) return false;
    if (count < 1 || count > 65536 || settings < 1 || settings > 4096) return false;
    return (settings * 4 + 4) * count + kHeader == total;
}

bool Vst3StateReader::readRemainder(vst3::IBStream* stream, int32_t have, Vst3LoadedState& out) {
    // The older record carries no length of its own: it is all of the stream that is left.
    for (;;) {
        if (have >= kMaxStreamBytes) return false;
        const int32_t room = std::min(kMaxStreamBytes - have, 4096);
        // The buffer doubles, so that a long stream is copied a few times, not once per piece.
        if (!grow(std::min(kMaxStreamBytes, std::max(have + room, 2 * capacity)))) return false;
        const int32_t got = readSome(stream, buffer + have, room);
        have += got;
        if (got < room) break;
    }
    out = {buffer, have, false, false};
    return true;
}

bool Vst3StateReader::read(vst3::IBStream* stream, Vst3LoadedState& out) {
    if (!stream || !grow(64)) return false;
    uint8_t head[16];
    if (!readFully(stream, head, 4)) return false;
    bool bypass = false;
    if (be32(head) == kWrapperTag) {
        // size, version, bypass; the size is not honoured (hosts write 8 and read exactly these).
        if (!readFully(stream, head + 4, 12)) return false;
        bypass = be32(head + 12) != 0;
        if (!readFully(stream, head, 4) || be32(head) != kContainerTag) return false;
    }
    const uint32_t magic = be32(head);
    if (magic == kRecordMagic && !bypass) {
        // Our own state: a complete record as its header gives it, then the bypass record.
        std::memcpy(buffer, head, 4);
        int32_t have = 4 + readSome(stream, buffer + 4, 8);
        const uint32_t total = have == 12 ? be32(buffer + 8) : 0;
        if (total >= 24 && total <= static_cast<uint32_t>(kMaxRecordBytes) &&
            grow(static_cast<int32_t>(total))) {
            have += readSome(stream, buffer + 12, static_cast<int32_t>(total) - 12);
            if (have == static_cast<int32_t>(total) && isCompleteRecord(buffer, have)) {
                // The bypass record, when there is one; anything else is not ours to read.
                uint8_t tail[8];
                const int32_t got = readSome(stream, tail, 8);
                if (got == 8 && be32(tail) == kBypassTag && be32(tail + 4) <= 1) {
                    bypass = be32(tail + 4) == 1;
                } else if (got > 0) {
                    stream->seek(-got, vst3::kIBSeekCur, nullptr);
                }
                out = {buffer, have, false, bypass};
                return true;
            }
        }
        // A record whose sizes or counts do not hold (cut, lengthened, counts beyond its data): the
        // rest of the stream goes with it to the effect's reader, which takes what it can.
        return readRemainder(stream, have, out);
    }
    if (magic == kBankMagic && !bypass) {
        if (!readFully(stream, head + 4, 4)) return false;
        const uint32_t body = be32(head + 4);
        if (body < 8 || body > static_cast<uint32_t>(kMaxStreamBytes - 8) ||
            !grow(static_cast<int32_t>(body) + 8))
            return false;
        std::memcpy(buffer, head, 8);
        if (!readFully(stream, buffer + 8, static_cast<int32_t>(body))) return false;
        out = {buffer, static_cast<int32_t>(body) + 8, true, false};
        return true;
    }
    if (magic != kContainerTag) {
        // No container: a record of an older version without magic, for the effect's reader.
        std::memcpy(buffer, head, 4);
        return readRemainder(stream, 4, out);
    }
    if (!readFully(stream, head + 4, 4)) return false;
    const uint32_t rest = be32(head + 4);
    if (rest < kProgramHeader - 8 || rest > static_cast<uint32_t>(kMaxStreamBytes - 8) ||
        !grow(static_cast<int32_t>(rest) + 8))
        return false;
    const auto total = static_cast<int32_t>(rest) + 8;
    std::memcpy(buffer, head, 8);
    if (!readFully(stream, buffer + 8, total - 8)) return false;
    if (be32(buffer + 16) != kVst2UniqueId) return false; // another plug-in's
    const uint32_t kind = be32(buffer + 8);
    int32_t header = 0;
    if (kind == kBankChunkTag)
        header = kBankHeader;
    else if (kind == kProgramChunkTag)
        header = kProgramHeader;
    else
        return false; // parameter lists: our VST 2.4 plug-in always saves chunks
    if (total < header) return false;
    const uint32_t chunkSize = be32(buffer + header - 4);
    if (chunkSize < 4 || chunkSize > static_cast<uint32_t>(total - header)) return false;
    out = {buffer + header, static_cast<int32_t>(chunkSize), kind == kBankChunkTag, bypass};
    return true;
}

bool Vst3StateReader::apply(const Vst3LoadedState& state, ZTProgramBank& bank) {
    if (!state.chunk || state.size < 4) return false;
    if (!bank.setChunk(state.chunk, state.size, !state.isBank)) return false;
    if (state.isBank && bank.getCurrent() != 0) bank.select(0);
    return true;
}

bool Vst3StateReader::write(vst3::IBStream* stream, ZTEffect& effect, bool bypass) {
    if (!stream) return false;
    uint8_t record[4096];
    const int32_t size = effect.writeState(nullptr, 0);
    if (size <= 0 || size > static_cast<int32_t>(sizeof record) - 8) return false;
    if (effect.writeState(record, size) != size) return false;
    putBe32(record + size, kBypassTag);
    putBe32(record + size + 4, bypass ? 1 : 0);
    return writeFully(stream, record, size + 8);
}
