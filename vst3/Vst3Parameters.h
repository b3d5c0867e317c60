// The VST 3 parameters of one de-esser instance: the effect's parameters in user units (from
// ZTUserParameters) in the effect's display order, without those the channel count has no use for
// ("Mode" on mono), then the host's bypass and the program list parameter. Ids are the effect's
// stable parameter identifiers ("Red1"), 'Byps' and 'Prgm': hosts keep them in sessions and
// automation. Normalised values follow the VST 3 rule for steps (a stepped parameter of n + 1 values
// reads step / n, and any value in a step's band selects that step).
#pragma once

#include "vst3_abi.h"
#include "ZTEffect.h"
#include "ZTUserParameters.h"

#include <cstdint>

constexpr vst3::ParamID kVst3BypassId = 0x42797073;  // 'Byps'
constexpr vst3::ParamID kVst3ProgramId = 0x5072676D; // 'Prgm'
constexpr int32_t kVst3ProgramListId = 1;

struct Vst3Parameter {
    enum Kind : uint8_t { Effect, Bypass, Program };
    vst3::ParamID id = vst3::kNoParamId;
    Kind kind = Effect;
    int32_t effectIndex = -1;
    int32_t stepCount = 0; // VST 3 steps: 0 continuous, n for n + 1 values
    int32_t flags = 0;
    int32_t rank = 0; // order among changes at one sample: lower first
    ZTUserParameter user;
};

class Vst3ParameterTable {
public:
    static constexpr int32_t kMaxParameters = 12;

    // [main] Describes the effect's parameters for channels channels; programCount programs.
    void build(ZTEffect& effect, int32_t channels, int32_t programCount);

    int32_t count() const { return entryCount; }
    const Vst3Parameter* at(int32_t position) const;
    const Vst3Parameter* find(vst3::ParamID id) const;
    const Vst3Parameter* findIndex(int32_t effectIndex) const;

    // [any] The effect's normalised value for a host value and back (steps snapped).
    static float toEffect(ZTEffect& effect, const Vst3Parameter& p, double normalized);
    static double fromEffect(ZTEffect& effect, const Vst3Parameter& p, float effectNormalized);
    // [any] Host value and the value a user reads (dB, a step number, 0/1).
    static double toPlain(const Vst3Parameter& p, double normalized);
    static double toNormalized(const Vst3Parameter& p, double plain);
    // [any] A step index of a host value (stepped parameters, bypass, program).
    static int32_t stepOf(const Vst3Parameter& p, double normalized);

    // [main] The record a host reads.
    static void fillInfo(const Vst3Parameter& p, vst3::ParameterInfo& info);

private:
    Vst3Parameter entries[kMaxParameters];
    int32_t entryCount = 0;
};

// UTF-16 texts of the interface from 8-bit ones and back (characters above 0x7F become '?').
void toString128(const char* text, vst3::char16* out, int32_t capacity = 128);
void fromString16(const vst3::char16* text, char* out, int32_t capacity);
