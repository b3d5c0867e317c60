/*
 * Turns an effect's parameters into the fixed table a VST 3 host sees, and converts values between
 * the host's 0 to 1 range, the effect's own normalised range and user units. build fills the table
 * and must run before any lookup; a rebuild overwrites the entries in place, so pointers from at,
 * find and findIndex then show new content. The conversions are static and work from one entry,
 * with stepOf deciding the step wherever a host value selects one. The two text helpers carry
 * names across the interface's 16-bit strings.
 */
#include "Vst3Parameters.h"

#include "TextHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Null text gives an empty string, and long text is cut to leave room for the terminator, so
// capacity must be at least 1.
void toString128(const char* text, vst3::char16* out, int32_t capacity) {
    int32_t n = 0;
    for (; text && text[n] && n < capacity - 1; ++n) {
        const auto c = static_cast<unsigned char>(text[n]);
        out[n] = c < 0x80 ? static_cast<vst3::char16>(c) : u'?';
    }
    out[n] = 0;
}

// Works per 16-bit unit, so a surrogate pair gives two question marks. Capacity counts the
// terminator and must be at least 1.
void fromString16(const vst3::char16* text, char* out, int32_t capacity) {
    int32_t n = 0;
    for (; text && text[n] && n < capacity - 1; ++n)
        out[n] = text[n] < 0x80 ? static_cast<char>(text[n]) : '?';
    out[n] = 0;
}

void Vst3ParameterTable::build(ZTEffect& effect, int32_t channels, int32_t programCount) {
    entryCount = 0;
    int32_t order[kMaxParameters] = {};
    const int32_t effectCount = effect.getParameterCount();
    // Two of the 12 entries are kept for bypass and program, which leaves 10 for the effect.
    const int32_t room = kMaxParameters - 2;
    // Called without an array first, to learn the length before anything is written into order.
    int32_t listed = effect.getParameterList(0, 1, nullptr);
    if (listed == effectCount && listed <= room) {
        effect.getParameterList(0, 1, order);
    } else {
        // A display list that does not cover each parameter, or would not fit, is replaced by
        // plain index order, cut to the room there is.
        listed = std::min(effectCount, room);
        for (int32_t i = 0; i < listed; ++i)
            order[i] = i;
    }
    for (int32_t position = 0; position < listed; ++position) {
        const int32_t index = order[position];
        if (!effect.hasParameterForChannels(index, channels)) continue;
        // The entry is filled in place but counted just at the end of the loop, so a parameter
        // that cannot be described leaves its slot to the next one.
        Vst3Parameter& p = entries[entryCount];
        p = Vst3Parameter{};
        if (!describeUserParameter(effect, index, p.user)) continue;
        // VST 3 keeps ids with the top bit set for the host, so that bit is cleared.
        p.id = static_cast<vst3::ParamID>(p.user.id) & 0x7FFFFFFF;
        p.kind = Vst3Parameter::Effect;
        p.effectIndex = index;
        // VST 3 counts the intervals: 5 values give a stepCount of 4, and 0 means continuous.
        p.stepCount = p.user.steps > 1 ? p.user.steps - 1 : 0;
        p.flags = p.user.automatable ? vst3::kCanAutomate : 0;
        // Steps that read as off and on are a switch; any other labels make a list.
        const bool offOn = p.user.steps == 2 && std::strcmp(p.user.labels[0], "Off") == 0 &&
                           std::strcmp(p.user.labels[1], "On") == 0;
        if (p.user.steps > 1 && !offOn) p.flags |= vst3::kIsList;
        p.rank = effect.getParameterApplyRank(index);
        ++entryCount;
    }
    Vst3Parameter& bypass = entries[entryCount++];
    bypass = Vst3Parameter{};
    bypass.id = kVst3BypassId;
    bypass.kind = Vst3Parameter::Bypass;
    bypass.stepCount = 1;
    bypass.flags = vst3::kCanAutomate | vst3::kIsBypass;
    bypass.rank = 1 << 20; // after every value of its sample
    copyText(bypass.user.name, "Bypass", ZTUserParameter::kTextCapacity, 0, 0);
    bypass.user.steps = 2;
    bypass.user.toggle = true;
    bypass.user.maximum = 1.0f;
    copyText(bypass.user.labels[0], "Off", ZTUserParameter::kTextCapacity, 0, 0);
    copyText(bypass.user.labels[1], "On", ZTUserParameter::kTextCapacity, 0, 0);
    // With a single program there is nothing to choose, so the parameter is left out.
    if (programCount > 1) {
        Vst3Parameter& program = entries[entryCount++];
        program = Vst3Parameter{};
        program.id = kVst3ProgramId;
        program.kind = Vst3Parameter::Program;
        program.stepCount = programCount - 1;
        program.flags = vst3::kIsProgramChange | vst3::kIsList;
        program.rank = -(1 << 20); // a whole record: before any value of its sample
        copyText(program.user.name, "Program", ZTUserParameter::kTextCapacity, 0, 0);
        program.user.steps = programCount;
        program.user.maximum = static_cast<float>(programCount - 1);
    }
}

const Vst3Parameter* Vst3ParameterTable::at(int32_t position) const {
    return position >= 0 && position < entryCount ? &entries[position] : nullptr;
}

const Vst3Parameter* Vst3ParameterTable::find(vst3::ParamID id) const {
    for (int32_t i = 0; i < entryCount; ++i)
        if (entries[i].id == id) return &entries[i];
    return nullptr;
}

const Vst3Parameter* Vst3ParameterTable::findIndex(int32_t effectIndex) const {
    for (int32_t i = 0; i < entryCount; ++i)
        if (entries[i].kind == Vst3Parameter::Effect && entries[i].effectIndex == effectIndex)
            return &entries[i];
    return nullptr;
}

// Splits 0 to 1 into n + 1 equal bands: with n = 3, 0.5 * 4 = 2 selects step 2. At 1.0 the product
// is 4, which the minimum brings back to step 3.
int32_t Vst3ParameterTable::stepOf(const Vst3Parameter& p, double normalized) {
    if (!(normalized >= 0.0)) normalized = 0.0; // NaN too
    if (normalized > 1.0) normalized = 1.0;
    const int32_t n = p.stepCount;
    if (n <= 0) return 0;
    if (n == 1) return normalized >= 0.5 ? 1 : 0;
    return std::min(n, static_cast<int32_t>(normalized * (n + 1)));
}

// For Effect entries: effectIndex stays -1 on bypass and program.
float Vst3ParameterTable::toEffect(ZTEffect& effect, const Vst3Parameter& p, double normalized) {
    if (p.stepCount > 0) return effect.stepToNormalized(p.effectIndex, stepOf(p, normalized));
    if (!(normalized >= 0.0)) normalized = 0.0;
    return static_cast<float>(std::min(normalized, 1.0));
}

double Vst3ParameterTable::fromEffect(ZTEffect& effect, const Vst3Parameter& p, float effectNormalized) {
    // The cast comes before the division, which would otherwise drop the fraction: step 2 of 4
    // must read 0.5.
    if (p.stepCount > 0)
        return static_cast<double>(effect.normalizedToStep(p.effectIndex, effectNormalized)) / p.stepCount;
    return effectNormalized;
}

double Vst3ParameterTable::toPlain(const Vst3Parameter& p, double normalized) {
    if (p.stepCount > 0) return stepOf(p, normalized);
    if (!(normalized >= 0.0)) normalized = 0.0;
    return p.user.toUser(static_cast<float>(std::min(normalized, 1.0)));
}

// Rounds to the nearest step and limits it: with 4 steps, 2.4 becomes 2 and reads 0.5, while 9
// becomes 4 and reads 1.0. stepOf leads 0.5 back to 2, so the round trip holds.
double Vst3ParameterTable::toNormalized(const Vst3Parameter& p, double plain) {
    if (p.stepCount > 0) {
        if (!(plain >= 0.0)) plain = 0.0;
        return std::min(std::floor(plain + 0.5), static_cast<double>(p.stepCount)) / p.stepCount;
    }
    return p.user.toNormalized(static_cast<float>(plain));
}

void Vst3ParameterTable::fillInfo(const Vst3Parameter& p, vst3::ParameterInfo& info) {
    // Clears the whole record first, so that the text arrays hold no leftovers behind their
    // terminators.
    std::memset(&info, 0, sizeof info);
    info.id = p.id;
    toString128(p.user.name, info.title);
    char shortName[9] = {};
    copyText(shortName, p.user.name, 8, 0, 0);
    toString128(shortName, info.shortTitle);
    toString128(p.user.unit, info.units);
    info.stepCount = p.stepCount;
    // Bypass and program start at 0, which is off and the first program.
    info.defaultNormalizedValue =
        p.kind == Vst3Parameter::Effect ? toNormalized(p, p.user.defaultValue) : 0.0;
    info.unitId = vst3::kRootUnitId;
    info.flags = p.flags;
}
