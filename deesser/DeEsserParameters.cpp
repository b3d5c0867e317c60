// What the de-esser declares about its parameters: identifiers, names, steps, defaults, flags and
// value texts, the identifiers of older stored states, the host display order, the factory presets
// and the "Setting" switch.
#include "DeEsser.h"

#include "TextHelpers.h"

#include <array>
#include <cstring>

namespace {

constexpr int32_t fourCharacters(const char (&text)[5]) {
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8) |
                                static_cast<uint32_t>(static_cast<uint8_t>(text[3])));
}

constexpr int32_t kParameterIds[kDeEsserParameterCount] = {
    fourCharacters("Pres"), fourCharacters("MiSi"), fourCharacters("Act1"),
    fourCharacters("Red1"), fourCharacters("Aut1"), fourCharacters("Fltr"),
};

// Identifiers of older stored states: three characters and a zero byte.
constexpr int32_t kLegacyActive = 0x41637400;    // "Act"
constexpr int32_t kLegacyReduction = 0x52656400; // "Red"
constexpr int32_t kLegacyAuto = 0x41757400;      // "Aut"

constexpr const char* kParameterNames[kDeEsserParameterCount] = {
    "Setting\nSett\nSet",
    "Mode",
    "Active\nActv\nAct",
    "S-Reduction\nReduct\nRed",
    "Auto Threshold\nAuto Thresh\nAutoThr\nAThr\nAT",
    "Filter\nFlt",
};

constexpr const char* kSettingTexts[4] = {"A", "B", "C", "D"};
constexpr const char* kModeTexts[4] = {"Left/Right\nL/R\nLR", "Mid\nM", "Side\nS", "Mid/Side\nM/S\nMS"};
constexpr const char* kSwitchTexts[2] = {"Off", "On"};
constexpr const char* kFilterTexts[2] = {"Male\nM", "Female\nF"};

constexpr int32_t kDisplayOrder[kDeEsserParameterCount] = {kParamReduction, kParamActive, kParamAutoThreshold,
                                                           kParamFilter,    kParamMode,   kParamSetting};

// ---- Factory presets: ready-made big-endian state records in constant data ----

// Normalised values by their stored bit patterns. 0.535 and 0.53 are kept at the patterns that
// saved records have always carried, one unit in the last place from the nearest float.
constexpr uint32_t kZero = 0x00000000;
constexpr uint32_t kOne = 0x3F800000;
constexpr uint32_t kThird = 0x3EAAAAAB;
constexpr uint32_t kTwoThirds = 0x3F2AAAAB;

struct PresetValues {
    const char* name;
    uint32_t mode, reduction, filter;
};

constexpr PresetValues kPresets[DeEsser::kFactoryPresetCount] = {
    {"Male Vocals Smooth", kZero, 0x3F08F5C2, kZero},        // 10.70
    {"Female Vocals Smooth", kZero, 0x3F08F5C2, kOne},       // 10.70
    {"Male Vocals Smoother", kZero, 0x3F4B851F, kZero},      // 15.90
    {"Female Vocals Smoother", kZero, 0x3F4B851F, kOne},     // 15.90
    {"Choir M only", kThird, 0x3F4E147B, kZero},             // Mid, 16.10
    {"Kids Choir M only", kThird, 0x3F55C28F, kOne},         // Mid, 16.70
    {"Drum Overheads S only", kTwoThirds, 0x3F3D70A4, kOne}, // Side, 14.80
    {"Mastering MS De-Esser", kOne, 0x3EFD70A4, kOne},       // Mid/Side, 9.90
    {"Rock Mastering M only", kThird, 0x3F07AE15, kZero},    // Mid, 10.60
};

using PresetBytes = std::array<uint8_t, DeEsser::kFactoryPresetCount * DeEsser::kStateRecordSize>;

constexpr void putWord(PresetBytes& bytes, int32_t& at, uint32_t word) {
    bytes[static_cast<size_t>(at++)] = static_cast<uint8_t>(word >> 24);
    bytes[static_cast<size_t>(at++)] = static_cast<uint8_t>(word >> 16);
    bytes[static_cast<size_t>(at++)] = static_cast<uint8_t>(word >> 8);
    bytes[static_cast<size_t>(at++)] = static_cast<uint8_t>(word);
}

// Magic "Pmtr", body size 88, total size 96, 6 parameters, 2 settings, current setting 0, then per
// parameter its identifier, its value in setting A and in setting B (B holds the defaults).
constexpr PresetBytes buildPresetRecords() {
    PresetBytes bytes{};
    int32_t at = 0;
    for (const PresetValues& preset : kPresets) {
        for (uint32_t word : {0x506D7472u, 88u, 96u, 6u, 2u, 0u})
            putWord(bytes, at, word);
        const uint32_t a[kDeEsserParameterCount] = {kZero, preset.mode,  kOne, preset.reduction,
                                                    kOne,  preset.filter};
        const uint32_t b[kDeEsserParameterCount] = {kZero, kZero, kOne, kZero, kOne, kZero};
        for (int32_t i = 0; i < kDeEsserParameterCount; ++i) {
            putWord(bytes, at, static_cast<uint32_t>(kParameterIds[i]));
            putWord(bytes, at, a[i]);
            putWord(bytes, at, b[i]);
        }
    }
    return bytes;
}

constexpr PresetBytes kPresetRecords = buildPresetRecords();

bool isParameter(int32_t index) {
    return index >= 0 && index < kDeEsserParameterCount;
}

} // namespace

const uint8_t* DeEsser::factoryPresetRecords() {
    return kPresetRecords.data();
}

int32_t DeEsser::getFactoryPresetCount() {
    return kFactoryPresetCount;
}

int32_t DeEsser::getFactoryPreset(int32_t index, char* name, int32_t nameMaxLength, uint8_t* record,
                                  int32_t recordCapacity) {
    if (index < 0 || index >= kFactoryPresetCount)
        return ZTEffect::getFactoryPreset(index, name, nameMaxLength, record, recordCapacity);
    if (name && record && recordCapacity >= kStateRecordSize) {
        copyText(name, kPresets[index].name, nameMaxLength, 0, 0);
        std::memcpy(record, kPresetRecords.data() + static_cast<size_t>(index) * kStateRecordSize,
                    kStateRecordSize);
    }
    return kStateRecordSize;
}

uint32_t DeEsser::getFeatureFlags() {
    return ZTEffect::getFeatureFlags() | kFeatureDoublePrecision;
}

uint32_t DeEsser::getCategoryFlags() {
    return ZTEffect::getCategoryFlags() | 0x02;
}

int32_t DeEsser::getParameterId(int32_t index) {
    return isParameter(index) ? kParameterIds[index] : ZTEffect::getParameterId(index);
}

int32_t DeEsser::getParameterIndex(int32_t id) {
    switch (id) {
    case kLegacyActive: return kParamActive;
    case kLegacyReduction: return kParamReduction;
    case kLegacyAuto: return kParamAutoThreshold;
    default: return ZTEffect::getParameterIndex(id);
    }
}

float DeEsser::getParameterDefault(int32_t index) {
    if (index == kParamActive || index == kParamAutoThreshold) return 1.0f;
    if (isParameter(index)) return 0.0f;
    return ZTEffect::getParameterDefault(index);
}

uint32_t DeEsser::getParameterFlags(int32_t index) {
    const uint32_t flags = ZTEffect::getParameterFlags(index);
    return index == kParamSetting ? flags | kParameterShared | kParameterNotASwitch : flags;
}

int32_t DeEsser::getParameterStepCount(int32_t index) {
    switch (index) {
    case kParamSetting:
    case kParamActive:
    case kParamAutoThreshold:
    case kParamFilter: return 2;
    case kParamMode: return 4;
    default: return ZTEffect::getParameterStepCount(index);
    }
}

void DeEsser::setParameterNormalized(int32_t index, float value, bool notifyHost, bool direct) {
    ZTEffect::setParameterNormalized(index, value, notifyHost, direct);
    // A change of "Setting" by the user or the host switches every other parameter to that setting.
    if (direct && index == kParamSetting) selectSetting(getParameterStep(kParamSetting), notifyHost);
}

void DeEsser::getParameterName(int32_t index, char* buffer, int32_t maxLength) {
    if (!isParameter(index)) {
        ZTEffect::getParameterName(index, buffer, maxLength);
        return;
    }
    copyText(buffer, kParameterNames[index], maxLength, '\n', 0);
}

bool DeEsser::normalizedToText(int32_t index, char* buffer, int32_t maxLength, float value) {
    if (!isParameter(index)) return ZTEffect::normalizedToText(index, buffer, maxLength, value);
    if (index == kParamReduction) {
        formatNumber(value * 20.0f, buffer, maxLength, false, 2);
        return true;
    }
    const int32_t step = normalizedToStep(index, value);
    const char* text = "";
    switch (index) {
    case kParamSetting: text = kSettingTexts[step & 3]; break;
    case kParamMode: text = kModeTexts[step & 3]; break;
    case kParamFilter: text = kFilterTexts[step & 1]; break;
    default: text = kSwitchTexts[step & 1]; break;
    }
    copyText(buffer, text, maxLength, '\n', 0);
    return true;
}

// "Mode" chooses how two channels are matrixed: a mono stream has nothing for it to choose.
bool DeEsser::hasParameterForChannels(int32_t index, int32_t channels) {
    return index != kParamMode || channels >= 2;
}

// "Setting" chooses the row every other value is stored in, so it goes first.
int32_t DeEsser::getParameterApplyRank(int32_t index) {
    return index == kParamSetting ? -1 : 0;
}

int32_t DeEsser::getParameterList(int32_t list, int32_t kind, int32_t* indexes) {
    if (list != 0 || kind != 1) return ZTEffect::getParameterList(list, kind, indexes);
    if (indexes) std::memcpy(indexes, kDisplayOrder, sizeof kDisplayOrder);
    return kDeEsserParameterCount;
}
