// What the LV2 bundle says about the de-esser, read from the effect itself: the two plug-ins
// (stereo and mono), their port layout (audio, the effect's parameters in user units in the
// effect's display order, the bypass port, the meter and indicator outputs, the notification port
// to the panel, then an output per parameter with its value in force), the identifiers and the
// factory presets. The DSP module, the UI module, the
// generator of the Turtle files and the tests all take the layout from here, so the descriptions
// cannot drift from the code. Free of LV2 types.
#pragma once

#include "TZMVersion.h"
#include "ZTEffect.h"
#include "ZTUserParameters.h"

#include <cstdint>

namespace lv2desc {

// Identifiers, stable from now on: hosts store them in their sessions.
constexpr const char* kStereoUri = "urn:tzm:deesser:stereo";
constexpr const char* kMonoUri = "urn:tzm:deesser:mono";
constexpr const char* kUiUri = "urn:tzm:deesser:ui";
constexpr const char* kProjectUri = "urn:tzm:deesser";
constexpr const char* kStateKeyUri = "urn:tzm:deesser:state";
constexpr const char* kStateTypeUri = "urn:tzm:deesser:staterecord"; // the bare "Pmtr" record
// Beside the record: the port values the saved state already reflects (a big-endian count, then
// per control port its parameter identifier and the float's bits). On restore, a port that still
// shows its saved value is taken as seen (the record holds that parameter, also where a switch of
// "Setting" left the port showing the other setting's value); a port that differs applies.
constexpr const char* kPortsKeyUri = "urn:tzm:deesser:ports";
constexpr const char* kPortsTypeUri = "urn:tzm:deesser:portvalues";
// The notice the DSP sends its panel over the notification port: a generation count (native
// 32-bit, bumped when the state changed other than through the ports) and the state record.
constexpr const char* kNoticeTypeUri = "urn:tzm:deesser:statenotice";

constexpr const char* kPluginName = "TZM De-Esser";
constexpr const char* kMonoPluginName = "TZM De-Esser (Mono)";
constexpr const char* kVendor = "TZM";
constexpr int32_t kMinorVersion = TZM_VERSION_MINOR; // lv2:minorVersion / lv2:microVersion of the version
constexpr int32_t kMicroVersion = TZM_VERSION_PATCH;

constexpr const char* kDspBinary = "TZMDeEsser_dsp.so";
constexpr const char* kUiBinary = "TZMDeEsser_ui.so";

enum class Variant : int32_t { Stereo = 0, Mono = 1 };
constexpr int32_t kVariantCount = 2;

// Playing: an output beside each control port that shows the value in force (the current setting's,
// which a switch of "Setting" changes without a way to change the host's input ports).
enum class PortKind : int32_t { AudioIn, AudioOut, Control, Enabled, Meter, Indicator, Notify, Playing };

constexpr int32_t kMaxPorts = 24;
constexpr int32_t kMaxControls = 8;
constexpr int32_t kTextCapacity = 63;

struct Port {
    PortKind kind = PortKind::Control;
    uint32_t index = 0;
    char symbol[kTextCapacity + 1] = {};
    char name[kTextCapacity + 1] = {};
    int32_t parameter = -1;     // PortKind::Control and Playing: the effect's parameter index
    int32_t userParameter = -1; // PortKind::Control and Playing: position in Layout::parameters
};

// Labels of the overload indicator's three states (getIndicatorState(0)).
constexpr const char* kIndicatorLabels[3] = {"Off", "Dim", "Lit"};
// The "SR" meter's range in dB of reduction.
constexpr float kMeterMaximum = 20.0f;

struct Layout {
    Variant variant = Variant::Stereo;
    const char* uri = kStereoUri;
    const char* name = kPluginName;
    int32_t channels = 2;
    Port ports[kMaxPorts];
    int32_t portCount = 0;
    ZTUserParameter parameters[kMaxControls]; // the control ports' parameters, in port order
    int32_t controlCount = 0;
    // Port indexes of the single ports.
    uint32_t enabledPort = 0, meterPort = 0, indicatorPort = 0, notifyPort = 0;
    uint32_t audioIn[2] = {}, audioOut[2] = {};

    // The control port of effect parameter index, or -1 (Mode on the mono plug-in).
    int32_t portOfParameter(int32_t parameter) const;
    // True when the two-step parameter reads as off and on (lv2:toggled) rather than two named
    // choices (an enumeration: "Setting" A/B, "Filter" Male/Female).
    static bool isToggle(const ZTUserParameter& parameter);
};

// Builds the layout of a variant from effect (a de-esser, any state; only its descriptions are read).
// False when the effect does not fit (more parameters or steps than the layout holds).
bool describe(ZTEffect& effect, Variant variant, Layout& out);

const char* variantUri(Variant variant);
// "urn:tzm:deesser:stereo:preset:3" for the third factory preset (numbered from 1).
void presetUri(Variant variant, int32_t number, char* buffer, int32_t capacity);

// A float as the shortest decimal that reads back as the same float, always with a point
// ("10.6999989", "0.0", "1.0"): Turtle reads it as an xsd:decimal.
void formatFloat(float value, char* buffer, int32_t capacity);

} // namespace lv2desc
