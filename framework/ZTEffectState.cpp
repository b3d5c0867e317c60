// The state record: every parameter's value in every setting plus the current setting, big-endian,
// magic "Pmtr", one entry per parameter named by its identifier so records survive a change of
// parameter order. The reader also takes the older record without magic, and never reads past the
// length it is given, whatever the record's counts claim.
#include "ZTEffect.h"

#include "TextHelpers.h"

namespace {
constexpr uint32_t kStateMagic = 0x506D7472; // "Pmtr"
constexpr int32_t kStateHeaderSize = 24;

float clampUnit(float value) {
    if (!(value >= 0.0f)) return 0.0f;
    return value > 1.0f ? 1.0f : value;
}
} // namespace

int32_t ZTEffect::writeState(uint8_t* buffer, int32_t capacity) {
    const int32_t size = (settingCount * 4 + 4) * parameterCount + kStateHeaderSize;
    if (!valuesBuilt || !buffer || capacity < size) return size;

    uint8_t* position = buffer;
    position = writeUInt32BE(position, kStateMagic);
    position = writeUInt32BE(position, static_cast<uint32_t>(size - 8));
    position = writeUInt32BE(position, static_cast<uint32_t>(size));
    position = writeUInt32BE(position, static_cast<uint32_t>(parameterCount));
    position = writeUInt32BE(position, static_cast<uint32_t>(settingCount));
    position = writeUInt32BE(position, static_cast<uint32_t>(currentSetting));
    for (int32_t i = 0; i < parameterCount; ++i) {
        position = writeUInt32BE(position, static_cast<uint32_t>(getParameterId(i)));
        for (int32_t row = 0; row < settingCount; ++row)
            position = writeFloatBE(position, valueAt(row, i));
    }
    return size;
}

int32_t ZTEffect::readState(const uint8_t* data, int32_t length, bool notifyHost) {
    if (!data || length < 4 || !acceptsState(data, length)) return 0;
    const uint8_t* position = data;
    const uint32_t first = readUInt32BE(position);
    int32_t consumed = 4;

    if (first == kStateMagic && length >= kStateHeaderSize) {
        readUInt32BE(position); // body size: not checked, only the counts are
        readUInt32BE(position); // total size
        const uint64_t recordParameters = readUInt32BE(position);
        const uint64_t recordSettings = readUInt32BE(position);
        const auto setting = static_cast<int32_t>(readUInt32BE(position));
        if (setting >= 0 && setting < settingCount) currentSetting = setting;
        consumed = kStateHeaderSize;

        // Entries fit when P entries of (S + 1) words lie within the data; dividing the room
        // by the entry size instead of multiplying the counts keeps hostile counts from overflowing.
        const uint64_t entrySize = recordSettings * 4 + 4;
        const uint64_t room = static_cast<uint64_t>(length) - kStateHeaderSize;
        if (recordParameters <= room / entrySize) {
            for (uint64_t entry = 0; entry < recordParameters; ++entry) {
                const int32_t index = getParameterIndex(static_cast<int32_t>(readUInt32BE(position)));
                const bool known = index >= 0 && index < parameterCount;
                for (uint64_t row = 0; row < recordSettings; ++row) {
                    const float value = readFloatBE(position);
                    if (known && row < static_cast<uint64_t>(settingCount))
                        valueAt(static_cast<int32_t>(row), index) = clampUnit(value);
                }
            }
            consumed = static_cast<int32_t>(kStateHeaderSize + recordParameters * entrySize);
        }
    } else {
        // Older record: the current setting, then the values setting by setting, indexed by position.
        const auto setting = static_cast<int32_t>(first);
        if (setting >= 0 && setting < settingCount) currentSetting = setting;
        const int32_t perSetting = (length - 4) / settingCount / 4;
        for (int32_t row = 0; row < settingCount; ++row) {
            const uint8_t* rowStart = data + 4 + static_cast<int64_t>(row) * perSetting * 4;
            // Positions past the table can hold nothing; they are skipped without being looked at.
            const int32_t stored = perSetting < parameterCount ? perSetting : parameterCount;
            for (int32_t l = 0; l < stored; ++l) {
                const uint8_t* valuePosition = rowStart + static_cast<int64_t>(l) * 4;
                const float value = readFloatBE(valuePosition);
                const int32_t index = getParameterIndex(l);
                if (index >= 0 && index < parameterCount) valueAt(row, l) = clampUnit(value);
            }
        }
        consumed = 4 + 4 * perSetting * settingCount;
    }

    for (int32_t i = 0; i < parameterCount; ++i) {
        refreshParameter(i);
        if (notifyHost)
            callHost(static_cast<int32_t>(ZTHostAction::ParameterValueChanged), i, getParameterNormalized(i),
                     0, 0);
    }
    bumpChangeCount();
    return consumed;
}
