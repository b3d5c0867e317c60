// The host's program slots of an effect and the chunks that carry them, for any plug-in format:
// slots holding whole state records ("Default", the factory presets, "Init %d"), program switches
// that keep the edited state in the slot left, the program chunk (the bare state record) and the
// bank chunk (the big-endian "ZTBa" container of "Prog" records with "Name" and "Data" records).
#pragma once

#include "ZTEffect.h"

#include <cstdint>

class VSTAdapterProgram;

class ZTProgramBank {
public:
    static constexpr int32_t kPresetNameCapacity = 255;

    explicit ZTProgramBank(ZTEffect& effect);
    ~ZTProgramBank();
    ZTProgramBank(const ZTProgramBank&) = delete;
    ZTProgramBank& operator=(const ZTProgramBank&) = delete;

    // [any] The program count a host is shown for the effect: 32 per started group of 32 slots
    // ("Default" and the factory presets), or 1 for an effect without presets.
    static int32_t programCountFor(ZTEffect& effect);

    // [param] Builds count slots named "Default" and "Init 2" ... with the effect's current state,
    // then the factory presets over slots 1 onwards. False when the slots could not be allocated.
    bool build(int32_t count);
    bool isBuilt() const { return programs != nullptr; }
    // [any] The number of programs the host sees, and the current one.
    int32_t getCount() const { return programCount; }
    int32_t getCurrent() const { return current; }
    // [param] Keeps the effect's state in the current slot, then loads the state of slot program.
    // Out-of-range programs are ignored.
    void select(int32_t program);
    // [param] The name of slot index (nullptr when out of range); the current slot's new name.
    const char* getName(int32_t index) const;
    void setCurrentName(const char* name);
    // [param] The state record held by slot index (null and size 0 when out of range); the current
    // slot's as last stored, not the effect's edits since.
    const uint8_t* getData(int32_t index, int32_t& size) const;

    // [param] The program chunk (isPreset) or the bank chunk, in a buffer of the bank's that stays
    // valid until the next call; the size, 0 (data null) when it could not be written.
    int32_t getChunk(const uint8_t** data, bool isPreset);
    // [param] Loads a program or bank chunk; 1 when accepted, 0 when refused (slots and effect as
    // they were). A single state record handed over as a bank becomes slot 0 ("Default"). A state
    // record is kept only when the effect's reader takes it (acceptsState), loaded or not.
    int32_t setChunk(const uint8_t* data, int32_t byteSize, bool isPreset);

private:
    // Writes the effect's state into stateBuffer, growing it once; the record size, or 0.
    int32_t writeEffectState();
    bool growStateBuffer(int32_t size);
    bool buildSlots(int32_t count);
    void deleteSlots();
    int32_t scanBank(const uint8_t* data, int32_t byteSize, bool apply);
    // Keeps a single state record in slot index, loaded into the effect when that slot is current;
    // false (slot and effect as they were) when the effect's reader refuses it.
    bool keepRecord(int32_t index, const uint8_t* bytes, int32_t byteSize);

    ZTEffect& effect;
    VSTAdapterProgram** programs = nullptr;
    int32_t slotCount = 0;    // slots allocated (a bank may bring more than the host sees)
    int32_t programCount = 0; // slots the host sees
    int32_t current = 0;
    uint8_t* stateBuffer = nullptr;
    int32_t stateBufferSize = -1;
};
