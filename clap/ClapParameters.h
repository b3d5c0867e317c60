// The CLAP parameters of one instance: the effect's parameters in user units (from
// ZTUserParameters), in the effect's display order, without those the instance's channel count does
// not have (hasParameterForChannels), and one
// parameter flagged as the host's bypass. Ids are the effect's stable parameter identifiers ("Red1")
// and 'Byps' for the bypass; hosts keep them in sessions and automation.
#pragma once

#include "clap_abi.h"
#include "ZTEffect.h"
#include "ZTUserParameters.h"

#include <cstdint>

constexpr clap_id kClapBypassId = 0x42797073; // 'Byps'

struct ClapParameter {
    clap_id id = CLAP_INVALID_ID;
    int32_t effectIndex = -1; // -1: the bypass
    uint32_t flags = 0;
    ZTUserParameter user; // range, steps and labels in user units
};

class ClapParameterTable {
public:
    static constexpr uint32_t kMaxParameters = 8;

    // [main] Describes the effect's parameters that exist for channels channels.
    void build(ZTEffect& effect, int32_t channels);

    uint32_t count() const { return entryCount; }
    const ClapParameter* at(uint32_t position) const;
    const ClapParameter* find(clap_id id) const;
    const ClapParameter* findIndex(int32_t effectIndex) const;

    // [main] The parameter record a host reads.
    static void fillInfo(const ClapParameter& parameter, clap_param_info& info);
    // [any] The effect's own text of a user value; false for a value outside the range, no number,
    // or no room. capacity counts the terminating zero.
    static bool format(ZTEffect& effect, const ClapParameter& parameter, double value, char* buffer,
                       uint32_t capacity);
    // [any] What format prints (at any room), a number within the range or a step's label; false,
    // value untouched, for anything else.
    static bool parse(ZTEffect& effect, const ClapParameter& parameter, const char* text, double& value);

private:
    ClapParameter entries[kMaxParameters];
    uint32_t entryCount = 0;
};
