// The effect's parameters as plug-in formats that speak in the units a user reads show them (LV2
// control ports, CLAP parameters): a continuous parameter in the range its value text shows (the
// de-esser's "S-Reduction" reads 0.00 to 20.00), a stepped one as whole steps with the labels of
// its value texts. Everything is read from the effect itself, so the descriptions cannot drift
// from it. Free of any plug-in format's types.
#pragma once

#include "ZTEffect.h"

#include <cstdint>

struct ZTUserParameter {
    static constexpr int32_t kMaxSteps = 8;
    static constexpr int32_t kTextCapacity = 63;

    int32_t index = -1;                  // the effect's parameter index
    int32_t id = 0;                      // the effect's stable parameter identifier ("Red1")
    char symbol[kTextCapacity + 1] = {}; // lower case, digits and '_': "s_reduction"
    char name[kTextCapacity + 1] = {};   // the full name: "S-Reduction"
    char unit[kTextCapacity + 1] = {};
    float minimum = 0.0f, maximum = 1.0f, defaultValue = 0.0f; // in user units
    int32_t steps = 1;                                         // > 1: the whole values 0 .. steps - 1
    bool toggle = false;                                       // two steps read as off and on
    bool automatable = true;
    char labels[kMaxSteps][kTextCapacity + 1] = {}; // the value text of each step

    // User value of a normalised value and back (clamped; steps rounded to the nearest whole one).
    float toUser(float normalized) const;
    float toNormalized(float user) const;
    // The effect's own text of a user value; false for no number.
    bool format(ZTEffect& effect, float user, char* buffer, int32_t maxLength) const;
    // Parses what format prints (a number within the range, or a step's label, in any case). False,
    // with value untouched, for a text outside the range or no value at all.
    bool parse(const char* text, float& value) const;
};

// Describes effect parameter index; false for an index the effect does not have.
bool describeUserParameter(ZTEffect& effect, int32_t index, ZTUserParameter& out);
