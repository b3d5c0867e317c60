/*
 * Keeps an array of program slots in step with one effect and converts them to and from chunks.
 * State leaves the effect through stateBuffer, which is also the buffer for factory presets and
 * for the chunks handed out, so its content must be copied into a slot before the next use. build
 * comes first, since the other operations do nothing or report failure while there are no slots.
 * Loading a bank checks the record structure in one pass and fills the slots in a second.
 */
#include "ZTProgramBank.h"

#include "TextHelpers.h"
#include "VSTAdapterProgram.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kBankMagic = 0x5A544261;  // "ZTBa"
constexpr uint32_t kProgramTag = 0x50726F67; // "Prog"
constexpr uint32_t kNameTag = 0x4E616D65;    // "Name"
constexpr uint32_t kDataTag = 0x44617461;    // "Data"

// Assembles the value byte by byte, so neither alignment nor the machine's byte order matters: 00
// 00 01 02 gives 258. Widening to uint32_t first keeps the shift by 24 out of the sign bit of int.
uint32_t peekUInt32BE(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

} // namespace

ZTProgramBank::ZTProgramBank(ZTEffect& effectIn) : effect(effectIn) {}

ZTProgramBank::~ZTProgramBank() {
    std::free(stateBuffer);
    deleteSlots();
}

int32_t ZTProgramBank::programCountFor(ZTEffect& e) {
    const int32_t presets = e.getFactoryPresetCount();
    // Slot 0 is not a preset, so the presets need presets + 1 slots, rounded up to a multiple of
    // 32: 31 presets give 32 * (63 / 32) = 32, while 32 presets give 32 * (64 / 32) = 64.
    return presets < 1 ? 1 : 32 * ((presets + 32) / 32);
}

bool ZTProgramBank::build(int32_t count) {
    // Initial state, then the slots, then the factory presets over them.
    const int32_t initialSize = writeEffectState();
    if (!buildSlots(count)) return false;
    programCount = count;
    current = 0;
    for (int32_t i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Init %d", static_cast<int>(i + 1));
        programs[i]->setName(i == 0 ? "Default" : name);
        // Every slot gets its copy of the initial state here, while stateBuffer still holds it;
        // the preset loop below overwrites that buffer.
        programs[i]->setData(stateBuffer, initialSize);
    }
    const int32_t presets = effect.getFactoryPresetCount();
    // Preset j goes to slot j + 1, which leaves "Default" in slot 0. The loop stops at the first
    // preset that yields no data, and the slots from there on keep their "Init" names and the
    // initial state.
    for (int32_t j = 0; j < presets && j + 1 < count; ++j) {
        char name[kPresetNameCapacity + 1] = {};
        int32_t size = effect.getFactoryPreset(j, name, kPresetNameCapacity, stateBuffer, stateBufferSize);
        // A size above the buffer's means the record did not fit, so the buffer grows to that size
        // and the preset is fetched once more.
        if (size > stateBufferSize) {
            if (!growStateBuffer(size)) break;
            size = effect.getFactoryPreset(j, name, kPresetNameCapacity, stateBuffer, stateBufferSize);
            if (size > stateBufferSize) break;
        }
        if (size <= 0) break;
        programs[j + 1]->setName(name);
        programs[j + 1]->setData(stateBuffer, size);
    }
    return true;
}

// Does not carry the old content over, and a growth invalidates any pointer getChunk has handed
// out. Callers must write the buffer anew afterwards.
bool ZTProgramBank::growStateBuffer(int32_t size) {
    if (size <= stateBufferSize) return true;
    auto* grown = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
    if (!grown) return false;
    std::free(stateBuffer);
    stateBuffer = grown;
    stateBufferSize = size;
    return true;
}

int32_t ZTProgramBank::writeEffectState() {
    // The buffer size starts at -1, so an answer of 100 on the first call leads to a buffer of 100
    // bytes and a second call that fills it. A second answer that still exceeds the buffer counts
    // as failure.
    int32_t size = effect.writeState(stateBuffer, stateBufferSize);
    if (size > stateBufferSize) {
        if (!growStateBuffer(size)) return 0;
        size = effect.writeState(stateBuffer, stateBufferSize);
        if (size > stateBufferSize) return 0;
    }
    return size > 0 ? size : 0;
}

bool ZTProgramBank::buildSlots(int32_t count) {
    // Built completely before it replaces the old array, so a failed allocation changes nothing.
    auto** built = new (std::nothrow) VSTAdapterProgram*[static_cast<size_t>(count)];
    if (!built) return false;
    for (int32_t i = 0; i < count; ++i) {
        built[i] = new (std::nothrow) VSTAdapterProgram();
        if (!built[i]) {
            // Undoes the slots made so far; the members still describe the old array.
            for (int32_t j = 0; j < i; ++j)
                delete built[j];
            delete[] built;
            return false;
        }
    }
    deleteSlots();
    programs = built;
    slotCount = count;
    return true;
}

void ZTProgramBank::deleteSlots() {
    // Runs over slotCount, not programCount, because a loaded bank may have allocated more slots
    // than the host sees.
    for (int32_t i = 0; i < slotCount; ++i)
        delete programs[i];
    delete[] programs;
    programs = nullptr;
    slotCount = 0;
}

void ZTProgramBank::select(int32_t program) {
    if (!programs || program < 0 || program >= programCount) return;
    // The state must be saved before current changes, or the edits would land in the wrong slot.
    // When the effect delivers no state, the slot left keeps its earlier record.
    const int32_t size = writeEffectState();
    if (size > 0) programs[current]->setData(stateBuffer, size);
    current = program;
    VSTAdapterProgram* slot = programs[current];
    effect.readState(slot->getData(), slot->getDataSize(), true);
}

const char* ZTProgramBank::getName(int32_t index) const {
    // The limit is programCount, so extra slots from a larger bank stay out of reach. The pointer
    // belongs to the slot and dies when the slots are rebuilt.
    if (!programs || index < 0 || index >= programCount) return nullptr;
    return programs[index]->getName();
}

const uint8_t* ZTProgramBank::getData(int32_t index, int32_t& size) const {
    size = 0;
    if (!programs || index < 0 || index >= programCount) return nullptr;
    size = programs[index]->getDataSize();
    return programs[index]->getData();
}

void ZTProgramBank::setCurrentName(const char* name) {
    if (programs) programs[current]->setName(name);
}

int32_t ZTProgramBank::getChunk(const uint8_t** data, bool isPreset) {
    *data = nullptr;
    if (!programs) return 0;
    const int32_t size = writeEffectState();
    if (size <= 0) return 0;
    VSTAdapterProgram* slot = programs[current];
    // The slot takes its copy first, because growStateBuffer below may discard the buffer that
    // holds the fresh state.
    slot->setData(stateBuffer, size);
    if (isPreset || programCount == 1) {
        const int32_t dataSize = slot->getDataSize();
        if (!growStateBuffer(dataSize)) return 0;
        if (dataSize > 0) std::memmove(stateBuffer, slot->getData(), static_cast<size_t>(dataSize));
        *data = stateBuffer;
        return dataSize;
    }
    // The header takes 16 bytes and each program 24 more for its three tag and length pairs. A
    // program named "Init 2" with 10 data bytes adds 24 + 6 + 10 = 40. Summing in 64 bits lets a
    // total beyond int32_t be detected and refused.
    int64_t length = 16;
    for (int32_t i = 0; i < programCount; ++i)
        length += 24 + static_cast<int64_t>(std::strlen(programs[i]->getName())) + programs[i]->getDataSize();
    if (length > 0x7FFFFFFF || !growStateBuffer(static_cast<int32_t>(length))) return 0;
    uint8_t* out = stateBuffer;
    out = writeUInt32BE(out, kBankMagic);
    // The length field leaves out the tag and itself, the first 8 bytes.
    out = writeUInt32BE(out, static_cast<uint32_t>(length - 8));
    out = writeUInt32BE(out, static_cast<uint32_t>(programCount));
    out = writeUInt32BE(out, static_cast<uint32_t>(current));
    for (int32_t i = 0; i < programCount; ++i) {
        const char* name = programs[i]->getName();
        const auto nameLength = static_cast<uint32_t>(std::strlen(name));
        const auto dataLength = static_cast<uint32_t>(programs[i]->getDataSize());
        out = writeUInt32BE(out, kProgramTag);
        // Counts the name, the data and their two 8-byte headers, but not the record's own header:
        // 6 + 10 + 16 = 32 for a 6-byte name and 10 data bytes.
        out = writeUInt32BE(out, nameLength + dataLength + 16);
        out = writeUInt32BE(out, kNameTag);
        out = writeUInt32BE(out, nameLength);
        std::memcpy(out, name, nameLength);
        out += nameLength;
        out = writeUInt32BE(out, kDataTag);
        out = writeUInt32BE(out, dataLength);
        if (dataLength > 0) std::memcpy(out, programs[i]->getData(), dataLength);
        out += dataLength;
    }
    *data = stateBuffer;
    return static_cast<int32_t>(length);
}

// Walks the program records of a bank. Without apply it only checks that every record and
// sub-record lies inside the data (the answer: 1 fine, 0 refused); with apply it also fills slots.
int32_t ZTProgramBank::scanBank(const uint8_t* data, int32_t byteSize, bool apply) {
    const uint32_t count = peekUInt32BE(data + 8);
    // The first record follows the 16-byte header. Positions are 64-bit, so adding a 32-bit length
    // read from the data cannot wrap past the bounds checks.
    int64_t position = 16;
    const int64_t end = byteSize;
    for (uint32_t k = 0; k < count; ++k) {
        if (position + 8 > end) return 0;
        if (peekUInt32BE(data + position) != kProgramTag) return 0;
        const int64_t recordLength = peekUInt32BE(data + position + 4);
        const int64_t recordStart = position + 8;
        if (recordStart + recordLength > end) return 0;
        int64_t c = 0;
        while (c + 8 < recordLength) {
            const uint8_t* sub = data + recordStart + c;
            const uint32_t tag = peekUInt32BE(sub);
            const int64_t subLength = peekUInt32BE(sub + 4);
            if (c + 8 + subLength > recordLength) return 0;
            if (apply) {
                if (tag == kNameTag) {
                    // The zeroed extra byte keeps the name terminated when it is cut: of a
                    // 300-byte name the first 255 bytes remain.
                    char name[kPresetNameCapacity + 1] = {};
                    std::memcpy(name, sub + 8,
                                static_cast<size_t>(std::min<int64_t>(subLength, kPresetNameCapacity)));
                    programs[k]->setName(name);
                } else if (tag == kDataTag) {
                    programs[k]->setData(sub + 8, static_cast<int32_t>(subLength));
                }
            }
            // Sub-records with other tags are stepped over by their length, so they do not make
            // the bank fail.
            c += 8 + subLength;
        }
        position = recordStart + recordLength;
    }
    return 1;
}

// A state record is judged by the effect's reader before the slot keeps it, and the slot has room
// for it before the effect reads it, so that a refused record changes nothing and an accepted one
// is kept whole.
bool ZTProgramBank::keepRecord(int32_t index, const uint8_t* bytes, int32_t byteSize) {
    VSTAdapterProgram* slot = programs[index];
    if (!effect.acceptsState(bytes, byteSize) || !slot->reserveData(byteSize)) return false;
    // Only the current slot's record goes into the effect; a record for another slot waits there
    // until select loads it.
    if (index == current && effect.readState(bytes, byteSize, true) <= 0) return false;
    slot->setData(bytes, byteSize);
    return true;
}

int32_t ZTProgramBank::setChunk(const uint8_t* bytes, int32_t byteSize, bool isPreset) {
    if (!programs || !bytes || byteSize < 0) return 0;
    if (isPreset) return keepRecord(current, bytes, byteSize) ? 1 : 0;
    // Fewer than 8 bytes cannot hold the tag and length, so such data is treated as a single state
    // record.
    const uint32_t magic = byteSize >= 8 ? peekUInt32BE(bytes) : 0;
    if (magic != kBankMagic) {
        // A single state record handed over as a bank: it becomes slot 0 ("Default"), and the
        // effect's state only when program 0 is current.
        if (!keepRecord(0, bytes, byteSize)) return 0;
        programs[0]->setName("Default");
        return 1;
    }
    const int64_t bodyLength = peekUInt32BE(bytes + 4);
    if (byteSize < bodyLength + 8 || bodyLength < 8) return 0;
    const int64_t count = peekUInt32BE(bytes + 8);
    // Each record needs at least its 8-byte header, so this bounds count by the size of the data.
    // It also keeps count within int32_t for the cast below, before any slot is allocated.
    if (bodyLength < 8 * count) return 0;
    // The checking pass comes before buildSlots and the filling pass, so a malformed record is
    // refused while the slots are still untouched.
    if (!scanBank(bytes, byteSize, false)) return 0;
    // Slots only grow here and programCount stays the same. A bank with fewer programs leaves the
    // slots behind its last one as they were.
    if (count > slotCount) {
        if (!buildSlots(static_cast<int32_t>(count))) return 0;
    }
    scanBank(bytes, byteSize, true);
    // The host's current program stays selected; the index stored in the bank's header is not
    // read. The effect then takes the record this slot now holds.
    VSTAdapterProgram* slot = programs[current];
    effect.readState(slot->getData(), slot->getDataSize(), true);
    return 1;
}
