/*
 * Builds a description of an effect parameter in user units, then converts and parses values
 * against it. describeUserParameter reads names, flags and value texts from the effect and fixes
 * the steps and range, on which toUser, toNormalized and parse rely without asking the effect
 * again. Stepped parameters use the step number as user value; continuous ones use the range found
 * in their texts.
 */
#include "ZTUserParameters.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// A number as the value texts print it ("12.50", "-3", "+1.5"; a point whatever the host's locale),
// all of text but surrounding blanks; false otherwise.
bool parseNumber(const char* text, double& value) {
    while (*text == ' ' || *text == '\t')
        ++text;
    // std::from_chars accepts a minus sign but no plus sign, so the plus is skipped here.
    if (*text == '+') ++text;
    const char* end = text + std::strlen(text);
    while (end > text && (end[-1] == ' ' || end[-1] == '\t'))
        --end;
    if (end == text) return false;
    double v = 0.0;
    const auto [stop, error] = std::from_chars(text, end, v, std::chars_format::general);
    // The number must reach the end of the trimmed text, so "12.5 dB" is refused. The finite check
    // turns away "inf" and "nan", which from_chars can read.
    if (error != std::errc() || stop != end || !std::isfinite(v)) return false;
    value = v;
    return true;
}

bool equalIgnoringCase(const char* a, const char* b) {
    // The casts matter because std::tolower is undefined for negative char values other than EOF.
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

// Turns each run of other characters between letters or digits into one '_' and drops such runs at
// either end: "S-Reduction" becomes "s_reduction". symbol needs capacity + 1 bytes for the
// terminator.
void makeSymbol(const char* name, char* symbol, int32_t capacity) {
    int32_t n = 0;
    bool gap = false;
    for (const char* c = name; *c && n < capacity; ++c) {
        const auto u = static_cast<unsigned char>(*c);
        if (std::isalnum(u)) {
            if (gap && n > 0 && n < capacity) symbol[n++] = '_';
            if (n < capacity) symbol[n++] = static_cast<char>(std::tolower(u));
            gap = false;
        } else {
            gap = true;
        }
    }
    symbol[n] = 0;
    // A leading digit is replaced, not prefixed, so the length stays the same: "2nd Gain" gives
    // "_nd_gain".
    if (n > 0 && std::isdigit(static_cast<unsigned char>(symbol[0]))) symbol[0] = '_';
}

} // namespace

bool describeUserParameter(ZTEffect& effect, int32_t index, ZTUserParameter& out) {
    if (index < 0 || index >= effect.getParameterCount()) return false;
    out = ZTUserParameter{};
    out.index = index;
    out.id = effect.getParameterId(index);
    effect.getParameterName(index, out.name, ZTUserParameter::kTextCapacity);
    makeSymbol(out.name, out.symbol, ZTUserParameter::kTextCapacity);
    effect.getParameterUnit(index, out.unit, ZTUserParameter::kTextCapacity);
    out.automatable = (effect.getParameterFlags(index) & kParameterNotAutomatable) == 0;
    const int32_t steps = effect.getParameterStepCount(index);
    if (steps > 1) {
        out.steps = steps < ZTUserParameter::kMaxSteps ? steps : ZTUserParameter::kMaxSteps;
        out.minimum = 0.0f;
        out.maximum = static_cast<float>(out.steps - 1);
        out.toggle = steps == 2 && !(effect.getParameterFlags(index) & kParameterNotASwitch);
        for (int32_t s = 0; s < out.steps; ++s)
            effect.normalizedToText(index, out.labels[s], ZTUserParameter::kTextCapacity,
                                    effect.stepToNormalized(index, s));
    } else {
        // The range its text shows at both ends.
        char low[ZTUserParameter::kTextCapacity + 1] = {}, high[ZTUserParameter::kTextCapacity + 1] = {};
        double a = 0.0, b = 1.0;
        // Texts "0.00" and "20.00" give the range 0 to 20. If either end is not a plain number, or
        // the range does not rise, the default range 0 to 1 stays. A rising range matters because
        // toNormalized divides by its width.
        if (effect.normalizedToText(index, low, ZTUserParameter::kTextCapacity, 0.0f) &&
            effect.normalizedToText(index, high, ZTUserParameter::kTextCapacity, 1.0f) &&
            parseNumber(low, a) && parseNumber(high, b) && b > a) {
            out.minimum = static_cast<float>(a);
            out.maximum = static_cast<float>(b);
        }
    }
    // Has to come last, since toUser works with the steps, minimum and maximum set above.
    out.defaultValue = out.toUser(effect.getParameterDefault(index));
    return true;
}

float ZTUserParameter::toUser(float normalized) const {
    if (!(normalized >= 0.0f)) normalized = 0.0f; // NaN too
    if (normalized > 1.0f) normalized = 1.0f;
    // Adding 0.5 before the floor rounds to the nearest step: with 5 steps, 0.6 gives 0.6 * 4 +
    // 0.5 = 2.9 and so step 2.
    if (steps > 1) return std::floor(normalized * static_cast<float>(steps - 1) + 0.5f);
    // minimum + n * (maximum - minimum): for a range from 0 exactly the product the value text shows.
    return minimum + normalized * (maximum - minimum);
}

float ZTUserParameter::toNormalized(float user) const {
    if (!(user >= minimum)) user = minimum; // NaN too
    if (user > maximum) user = maximum;
    // With 5 steps, 2.6 rounds to step 3 and gives 3 / 4 = 0.75. Without steps, 5 in a range of 0
    // to 20 gives 0.25.
    if (steps > 1) return std::floor(user + 0.5f) / static_cast<float>(steps - 1);
    return (user - minimum) / (maximum - minimum);
}

bool ZTUserParameter::format(ZTEffect& effect, float user, char* buffer, int32_t maxLength) const {
    if (!buffer || maxLength < 0) return false;
    buffer[0] = 0;
    // Without this test toNormalized would clamp NaN or an infinity to an end of the range and a
    // text would appear for it.
    if (!std::isfinite(user)) return false;
    return effect.normalizedToText(index, buffer, maxLength, toNormalized(user));
}

bool ZTUserParameter::parse(const char* text, float& value) const {
    if (!text) return false;
    if (steps > 1) {
        // Labels go before numbers, because a label may itself be a number: with labels "1", "2"
        // and "4", the text "2" means step 1. Empty labels are skipped so that an empty text
        // matches none.
        for (int32_t s = 0; s < steps; ++s)
            if (labels[s][0] && equalIgnoringCase(text, labels[s])) {
                value = static_cast<float>(s);
                return true;
            }
    }
    double v = 0.0;
    // The range is tested before rounding, so with a maximum of 3 the text "3.2" is refused,
    // although it would round to 3.
    if (!parseNumber(text, v) || v < minimum || v > maximum) return false;
    value = steps > 1 ? std::floor(static_cast<float>(v) + 0.5f) : static_cast<float>(v);
    return true;
}
