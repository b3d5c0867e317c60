/*
 * Builds the fixed table of parameters a host sees and converts between their values and text.
 * build fills the entries from the effect and puts the bypass last; the lookups then return
 * pointers into those entries, which the next build overwrites. fillInfo, format and parse keep no
 * state and work on one entry at a time. A negative effect index marks the bypass, whose text
 * comes from its own labels because the effect has no such parameter.
 */
#include "ClapParameters.h"

#include "TextHelpers.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace {

bool equalIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    // The loop stops at the end of the shorter text, so this is true only when both end together:
    // "On" and "one" differ here.
    return *a == *b;
}

// Steps whose labels read as off and on are plain steps; any other labels make an enumeration.
bool isOffOn(const ZTUserParameter& user) {
    return user.steps == 2 && std::strcmp(user.labels[0], "Off") == 0 &&
           std::strcmp(user.labels[1], "On") == 0;
}

void describeBypass(ClapParameter& p) {
    p = ClapParameter{};
    p.id = kClapBypassId;
    p.effectIndex = -1;
    p.flags = CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_AUTOMATABLE;
    p.user.index = -1;
    p.user.id = static_cast<int32_t>(kClapBypassId);
    copyText(p.user.name, "Bypass", ZTUserParameter::kTextCapacity, 0, 0);
    copyText(p.user.symbol, "bypass", ZTUserParameter::kTextCapacity, 0, 0);
    p.user.minimum = 0.0f;
    p.user.maximum = 1.0f;
    p.user.defaultValue = 0.0f;
    p.user.steps = 2;
    p.user.toggle = true;
    copyText(p.user.labels[0], "Off", ZTUserParameter::kTextCapacity, 0, 0);
    copyText(p.user.labels[1], "On", ZTUserParameter::kTextCapacity, 0, 0);
}

bool inRange(const ClapParameter& p, double value) {
    return std::isfinite(value) && value >= p.user.minimum && value <= p.user.maximum;
}

} // namespace

void ClapParameterTable::build(ZTEffect& effect, int32_t channels) {
    entryCount = 0;
    int32_t order[kMaxParameters] = {};
    const int32_t effectCount = effect.getParameterCount();
    int32_t listed = effect.getParameterList(0, 1, nullptr);
    // The display order is fetched only when it covers every parameter and leaves one of the 8
    // slots for the bypass, so at most 7 indexes are written to order. Otherwise up to 7
    // parameters are taken in index order.
    if (listed == effectCount && listed <= static_cast<int32_t>(kMaxParameters) - 1) {
        effect.getParameterList(0, 1, order);
    } else {
        listed = std::min(effectCount, static_cast<int32_t>(kMaxParameters) - 1);
        for (int32_t i = 0; i < listed; ++i)
            order[i] = i;
    }
    for (int32_t position = 0; position < listed; ++position) {
        const int32_t index = order[position];
        if (!effect.hasParameterForChannels(index, channels)) continue;
        ClapParameter& p = entries[entryCount];
        // Clears what an earlier build or a failed description left here. A skipped parameter does
        // not advance entryCount, so the next one reuses the slot and positions have no gaps.
        p = ClapParameter{};
        if (!describeUserParameter(effect, index, p.user)) continue;
        p.id = static_cast<clap_id>(p.user.id);
        p.effectIndex = index;
        p.flags = p.user.automatable ? CLAP_PARAM_IS_AUTOMATABLE : 0;
        if (p.user.steps > 1) {
            p.flags |= CLAP_PARAM_IS_STEPPED;
            if (!isOffOn(p.user)) p.flags |= CLAP_PARAM_IS_ENUM;
        }
        ++entryCount;
    }
    describeBypass(entries[entryCount++]);
}

const ClapParameter* ClapParameterTable::at(uint32_t position) const {
    return position < entryCount ? &entries[position] : nullptr;
}

const ClapParameter* ClapParameterTable::find(clap_id id) const {
    for (uint32_t i = 0; i < entryCount; ++i)
        if (entries[i].id == id) return &entries[i];
    return nullptr;
}

const ClapParameter* ClapParameterTable::findIndex(int32_t effectIndex) const {
    // The bypass entry holds -1, so a negative index would otherwise find it.
    if (effectIndex < 0) return nullptr;
    for (uint32_t i = 0; i < entryCount; ++i)
        if (entries[i].effectIndex == effectIndex) return &entries[i];
    return nullptr;
}

void ClapParameterTable::fillInfo(const ClapParameter& p, clap_param_info& info) {
    // Fields not set below, such as the module path, reach the host as zeros.
    std::memset(&info, 0, sizeof info);
    info.id = p.id;
    info.flags = p.flags;
    info.cookie = nullptr;
    copyText(info.name, p.user.name, CLAP_NAME_SIZE - 1, 0, 0);
    info.min_value = p.user.minimum;
    info.max_value = p.user.maximum;
    info.default_value = p.user.defaultValue;
}

bool ClapParameterTable::format(ZTEffect& effect, const ClapParameter& p, double value, char* buffer,
                                uint32_t capacity) {
    if (!buffer || capacity == 0) return false;
    buffer[0] = 0;
    if (!inRange(p, value)) return false;
    // Keeps room for the terminating zero and caps the text at 255 characters: a capacity of 64
    // gives 63.
    const auto maxLength = static_cast<int32_t>(capacity - 1 < 255 ? capacity - 1 : 255);
    if (p.effectIndex < 0) {
        copyText(buffer, p.user.labels[value >= 0.5 ? 1 : 0], maxLength, 0, 0);
        return true;
    }
    return p.user.format(effect, static_cast<float>(value), buffer, maxLength);
}

bool ClapParameterTable::parse(ZTEffect& effect, const ClapParameter& p, const char* text, double& value) {
    if (!text) return false;
    float parsed = 0.0f;
    if (p.user.parse(text, parsed)) {
        value = parsed;
        return true;
    }
    // The shorter texts come from the effect, which can be asked only about a stepped parameter
    // that has an index there.
    if (p.user.steps <= 1 || p.effectIndex < 0) return false;
    // The shorter forms a step's text takes in less room ("L/R" for "Left/Right").
    for (int32_t s = 0; s < p.user.steps; ++s) {
        const float normalized = effect.stepToNormalized(p.effectIndex, s);
        // Tries the step's text at each length from 1 up, as the effect may shorten it differently
        // for each. The first match wins, so if two steps shorten to the same text, the lower step
        // is returned.
        for (int32_t room = 1; room <= ZTUserParameter::kTextCapacity; ++room) {
            char shown[ZTUserParameter::kTextCapacity + 1] = {};
            if (effect.normalizedToText(p.effectIndex, shown, room, normalized) && shown[0] &&
                equalIgnoringCase(text, shown)) {
                value = s;
                return true;
            }
        }
    }
    return false;
}
