/*
 * Turns an effect's own parameter descriptions into a port table for the stereo or mono plug-in,
 * and supplies the matching URI and number texts. Ports are numbered by the order in which
 * describe appends them through addPort, so moving a call renumbers the ports behind it. Audio
 * comes first, then the controls in display order, the single ports, and last one Playing output
 * per control. LV2PanelUI uses the finished layout in both directions, from effect parameter to
 * port and from port to control slot.
 */
#include "LV2Description.h"

#include "TextHelpers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lv2desc {

namespace {

void setText(char* destination, const char* text) {
    copyText(destination, text, kTextCapacity, 0, 0);
}

Port& addPort(Layout& layout, PortKind kind, const char* symbol, const char* name) {
    // No bound is tested here. The fullest layout just fits: 4 audio, 8 controls, 4 single ports
    // and 8 Playing outputs make 24, which is kMaxPorts. Raising kMaxControls or adding a port
    // needs a larger kMaxPorts.
    Port& port = layout.ports[layout.portCount];
    port = Port{};
    port.kind = kind;
    port.index = static_cast<uint32_t>(layout.portCount);
    setText(port.symbol, symbol);
    setText(port.name, name);
    ++layout.portCount;
    return port;
}

} // namespace

bool Layout::isToggle(const ZTUserParameter& parameter) {
    return parameter.toggle && std::strcmp(parameter.labels[0], "Off") == 0 &&
           std::strcmp(parameter.labels[1], "On") == 0;
}

// The kind must be tested too, because a Playing port carries the same parameter index as its
// control port.
int32_t Layout::portOfParameter(int32_t parameter) const {
    for (int32_t p = 0; p < portCount; ++p)
        if (ports[p].kind == PortKind::Control && ports[p].parameter == parameter)
            return static_cast<int32_t>(ports[p].index);
    return -1;
}

const char* variantUri(Variant variant) {
    return variant == Variant::Mono ? kMonoUri : kStereoUri;
}

// On false, out may be partly filled and must not be used.
bool describe(ZTEffect& effect, Variant variant, Layout& out) {
    out = Layout{};
    out.variant = variant;
    out.uri = variantUri(variant);
    const bool mono = variant == Variant::Mono;
    out.name = mono ? kMonoPluginName : kPluginName;
    out.channels = mono ? 1 : 2;

    if (mono) {
        out.audioIn[0] = addPort(out, PortKind::AudioIn, "in", "In").index;
        out.audioOut[0] = addPort(out, PortKind::AudioOut, "out", "Out").index;
    } else {
        out.audioIn[0] = addPort(out, PortKind::AudioIn, "in_l", "In L").index;
        out.audioIn[1] = addPort(out, PortKind::AudioIn, "in_r", "In R").index;
        out.audioOut[0] = addPort(out, PortKind::AudioOut, "out_l", "Out L").index;
        out.audioOut[1] = addPort(out, PortKind::AudioOut, "out_r", "Out R").index;
    }

    // The parameters in the effect's display order (the order hosts list them in), every
    // parameter of the effect that the display order leaves out after them.
    const int32_t count = effect.getParameterCount();
    // The fixed arrays below hold kMaxControls entries, so a larger count has to stop here.
    if (count <= 0 || count > kMaxControls) return false;
    int32_t order[kMaxControls] = {};
    // The first call passes no array and only yields the length, so a list too long for order is
    // dropped before the second call could write it. With listed at 0, the parameters follow in
    // index order.
    int32_t listed = effect.getParameterList(0, 1, nullptr);
    if (listed < 0 || listed > kMaxControls) listed = 0;
    if (listed > 0) listed = effect.getParameterList(0, 1, order);
    if (listed < 0 || listed > kMaxControls) listed = 0;
    bool seen[kMaxControls] = {};
    int32_t sequence[kMaxControls] = {};
    int32_t n = 0;
    // Entries out of range or repeated are skipped. With count 4 and order 2, 0, 2 the sequence
    // starts 2, 0, and the next loop appends 1, 3.
    for (int32_t k = 0; k < listed; ++k)
        if (order[k] >= 0 && order[k] < count && !seen[order[k]]) {
            seen[order[k]] = true;
            sequence[n++] = order[k];
        }
    for (int32_t i = 0; i < count; ++i)
        if (!seen[i]) sequence[n++] = i;

    for (int32_t k = 0; k < n; ++k) {
        const int32_t index = sequence[k];
        if (!effect.hasParameterForChannels(index, out.channels)) continue;
        // The slot is claimed only by the increment at the end, so a parameter skipped for this
        // channel count leaves no gap.
        ZTUserParameter& parameter = out.parameters[out.controlCount];
        if (!describeUserParameter(effect, index, parameter)) return false;
        if (effect.getParameterStepCount(index) > ZTUserParameter::kMaxSteps) return false;
        Port& port = addPort(out, PortKind::Control, parameter.symbol, parameter.name);
        // Two numberings meet here: parameter is the effect's index, userParameter the position in
        // out.parameters. They differ once the display order rearranges or a parameter is skipped.
        port.parameter = index;
        port.userParameter = out.controlCount;
        ++out.controlCount;
    }

    out.enabledPort = addPort(out, PortKind::Enabled, "enabled", "Enabled").index;
    char meterName[kTextCapacity + 1] = {};
    effect.getMeterName(0, meterName, kTextCapacity);
    out.meterPort = addPort(out, PortKind::Meter, "sr", meterName[0] ? meterName : "SR").index;
    out.indicatorPort = addPort(out, PortKind::Indicator, "overload", "Overload").index;
    out.notifyPort = addPort(out, PortKind::Notify, "notify", "Notify").index;
    // Last, so that the ports before keep the indexes they have always had.
    for (int32_t k = 0; k < out.controlCount; ++k) {
        const ZTUserParameter& parameter = out.parameters[k];
        char symbol[2 * kTextCapacity] = {}; // room for the suffixes; addPort cuts to the capacity
        char name[2 * kTextCapacity] = {};
        std::snprintf(symbol, sizeof symbol, "%s_playing", parameter.symbol);
        std::snprintf(name, sizeof name, "%s (playing)", parameter.name);
        Port& port = addPort(out, PortKind::Playing, symbol, name);
        port.parameter = parameter.index;
        port.userParameter = k;
    }
    return true;
}

void presetUri(Variant variant, int32_t number, char* buffer, int32_t capacity) {
    if (!buffer || capacity <= 0) return;
    std::snprintf(buffer, static_cast<size_t>(capacity), "%s:preset:%d", variantUri(variant),
                  static_cast<int>(number));
}

void formatFloat(float value, char* buffer, int32_t capacity) {
    if (!buffer || capacity <= 0) return;
    char text[48] = {};
    // Nine significant digits are enough for any finite float to read back exactly. For 20, one
    // digit gives "2e+01", which is passed over; two give "20", which the line after the loop
    // makes "20.0".
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        // An exponent only when nothing shorter reads back ("2e+01" is no way to write 20).
        if (std::strtof(text, nullptr) == value && (!std::strpbrk(text, "eE") || digits == 9)) break;
    }
    // The "n" keeps "inf" and "nan" from getting a suffix.
    if (!std::strpbrk(text, ".eEn")) std::strcat(text, ".0");
    // One byte of capacity is kept back for the terminator, as setText does with its kTextCapacity
    // + 1 buffers.
    copyText(buffer, text, capacity - 1, 0, 0);
}

} // namespace lv2desc
