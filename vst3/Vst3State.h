// What the processor's setState and the controller's setComponentState read, from where the host
// placed the stream and no further than the state goes: our own state (the effect's state record,
// then a bypass record 'Byps' + 0 or 1), the containers a host hands over when it swaps the VST 2.4
// plug-in for this one (the bank 'CcnK' ... 'FBCh' with our bank chunk at offset 160, the program
// 'CcnK' ... 'FPCh' with our program chunk at offset 60, big-endian, each optionally behind a 'VstW'
// bypass record) and the bare bank chunk. The program chunk is the bare state record, so it reads as
// our own state; a record that is not complete (an older one without magic, one cut short or with
// counts beyond its data) has no length to go by and takes the rest of the stream. Applying goes through the
// program bank, which reads the chunks exactly as the VST 2.4 plug-in's effSetChunk does, so the effect's
// reader judges every record, as in every format.
#pragma once

#include "vst3_abi.h"
#include "ZTEffect.h"
#include "ZTProgramBank.h"

#include <cstdint>

// The controller's message to the processor with its state after an edit: the state record and the
// bypass.
constexpr const char* kVst3StateMessage = "ZTEffectState";
constexpr const char* kVst3StateRecordKey = "record";
constexpr const char* kVst3StateBypassKey = "bypass";

struct Vst3LoadedState {
    const uint8_t* chunk = nullptr; // the state record, or the bank chunk
    int32_t size = 0;
    bool isBank = false;
    bool bypass = false;
};

class Vst3StateReader {
public:
    static constexpr int32_t kMaxStreamBytes = 1 << 20;
    static constexpr uint32_t kVst2UniqueId = 0x545A4431; // 'TZD1'

    Vst3StateReader();
    ~Vst3StateReader();
    Vst3StateReader(const Vst3StateReader&) = delete;
    Vst3StateReader& operator=(const Vst3StateReader&) = delete;

    // [main] Reads one state; false (nothing of it kept) for a container or bank that ends early or
    // is not ours, and for a stream longer than any state. A stream that is neither our complete
    // state nor a container is handed over whole as a state record (an older record without magic,
    // one cut or with counts beyond its data), for the effect's reader to judge when it is applied.
    // The chunk stays valid until the next read.
    bool read(vst3::IBStream* stream, Vst3LoadedState& out);

    // A complete state record: the magic, sizes that agree with each other and with size.
    static bool isCompleteRecord(const uint8_t* data, int32_t size);

    // [main] Applies a loaded state to the bank and its effect as the VST 2.4 plug-in applies the
    // chunk; a bank leaves program 0 current. False, bank and effect as they were, when refused.
    static bool apply(const Vst3LoadedState& state, ZTProgramBank& bank);

    // [main] Writes our own state of effect (record, bypass record) to the stream.
    static bool write(vst3::IBStream* stream, ZTEffect& effect, bool bypass);

private:
    bool grow(int32_t size);
    // Takes the have bytes in buffer and the rest of the stream as one state record; false when
    // the stream is longer than any state.
    bool readRemainder(vst3::IBStream* stream, int32_t have, Vst3LoadedState& out);
    uint8_t* buffer = nullptr;
    int32_t capacity = 0;
};

// Reads exactly size bytes, continuing after short reads; false when the stream ends first.
bool readFully(vst3::IBStream* stream, uint8_t* data, int32_t size);
