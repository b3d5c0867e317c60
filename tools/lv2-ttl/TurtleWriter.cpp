#include "TurtleWriter.h"

#include "DeEsser.h"
#include "LV2Description.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace lv2ttl {

namespace {

constexpr const char* kPrefixes = "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
                                  "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
                                  "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
                                  "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                                  "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
                                  "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                                  "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                                  "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                  "@prefix rsz:   <http://lv2plug.in/ns/ext/resize-port#> .\n"
                                  "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                                  "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
                                  "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                                  "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
                                  "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n\n";

constexpr const char* kHeader =
    "# Generated at build time by tzm-lv2-ttl from the effect's own parameter table,\n"
    "# texts and factory presets. Do not edit.\n";

// The effect whose descriptions the texts show: a de-esser as the DSP module makes it.
std::unique_ptr<ZTEffect> makeEffect() {
    return std::unique_ptr<ZTEffect>(createDeEsser(2, 0));
}

std::string number(float value) {
    char text[48] = {};
    lv2desc::formatFloat(value, text, sizeof text);
    return text;
}

// A preset's port value: the shortest decimal that the plug-in reads as the stored value ("10.7" for
// 0.535, where the user value itself prints as 10.699999), else, where no port value reads as the
// stored one (it lies between two), the user value.
std::string presetValue(const ZTUserParameter& parameter, float normalized) {
    const float user = parameter.toUser(normalized);
    if (parameter.steps <= 1)
        for (int digits = 1; digits <= 9; ++digits) {
            char text[48] = {};
            std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(user));
            const float read = std::strtof(text, nullptr);
            if (parameter.toNormalized(read) == normalized) return number(read);
        }
    return number(user);
}

// A Turtle string literal.
std::string quoted(const char* text) {
    std::string out = "\"";
    for (const char* c = text; *c; ++c) {
        if (*c == '"' || *c == '\\') out += '\\';
        out += *c;
    }
    return out + "\"";
}

std::string uri(const char* text) {
    return std::string("<") + text + ">";
}

bool describeVariant(ZTEffect& effect, lv2desc::Variant variant, lv2desc::Layout& layout) {
    return lv2desc::describe(effect, variant, layout);
}

std::string scalePoints(const char* const* labels, int32_t count, const std::string& indent) {
    std::string out;
    for (int32_t s = 0; s < count; ++s) {
        out += s == 0 ? indent + "lv2:scalePoint [\n" : " , [\n";
        out += indent + "    rdfs:label " + quoted(labels[s]) + " ;\n";
        out += indent + "    rdf:value " + number(static_cast<float>(s)) + "\n";
        out += indent + "]";
    }
    return out + " ;\n";
}

std::string portText(const lv2desc::Layout& layout, const lv2desc::Port& port) {
    const std::string in = "        ";
    std::string out = "    [\n";
    auto head = [&](const char* classes) {
        out += in + "a " + classes + " ;\n";
        out += in + "lv2:index " + std::to_string(port.index) + " ;\n";
        out += in + "lv2:symbol " + quoted(port.symbol) + " ;\n";
        out += in + "lv2:name " + quoted(port.name) + " ;\n";
    };
    auto range = [&](float low, float high, float standard) {
        out += in + "lv2:default " + number(standard) + " ;\n";
        out += in + "lv2:minimum " + number(low) + " ;\n";
        out += in + "lv2:maximum " + number(high) + " ;\n";
    };
    // A parameter's value: its range, steps and their labels, its unit.
    auto parameterValue = [&](const ZTUserParameter& p) {
        range(p.minimum, p.maximum, p.defaultValue);
        if (p.steps > 1 && lv2desc::Layout::isToggle(p)) {
            out += in + "lv2:portProperty lv2:toggled ;\n";
        } else if (p.steps > 1) {
            out += in + "lv2:portProperty lv2:integer , lv2:enumeration ;\n";
            const char* labels[ZTUserParameter::kMaxSteps] = {};
            for (int32_t s = 0; s < p.steps; ++s)
                labels[s] = p.labels[s];
            out += scalePoints(labels, p.steps, in);
        }
        if (p.unit[0]) out += in + "units:unit [ rdfs:label " + quoted(p.unit) + " ] ;\n";
    };
    switch (port.kind) {
    case lv2desc::PortKind::AudioIn: head("lv2:AudioPort , lv2:InputPort"); break;
    case lv2desc::PortKind::AudioOut: head("lv2:AudioPort , lv2:OutputPort"); break;
    case lv2desc::PortKind::Control:
        head("lv2:ControlPort , lv2:InputPort");
        parameterValue(layout.parameters[port.userParameter]);
        break;
    case lv2desc::PortKind::Playing:
        head("lv2:ControlPort , lv2:OutputPort");
        parameterValue(layout.parameters[port.userParameter]);
        break;
    case lv2desc::PortKind::Enabled:
        head("lv2:ControlPort , lv2:InputPort");
        range(0.0f, 1.0f, 1.0f);
        out += in + "lv2:designation lv2:enabled ;\n";
        out += in + "lv2:portProperty lv2:toggled ;\n";
        break;
    case lv2desc::PortKind::Meter:
        head("lv2:ControlPort , lv2:OutputPort");
        range(0.0f, lv2desc::kMeterMaximum, 0.0f);
        out += in + "units:unit units:db ;\n";
        break;
    case lv2desc::PortKind::Indicator:
        head("lv2:ControlPort , lv2:OutputPort");
        range(0.0f, 2.0f, 0.0f);
        out += in + "lv2:portProperty lv2:integer , lv2:enumeration ;\n";
        out += scalePoints(lv2desc::kIndicatorLabels, 3, in);
        break;
    case lv2desc::PortKind::Notify:
        head("atom:AtomPort , lv2:OutputPort");
        out += in + "atom:bufferType atom:Sequence ;\n";
        out += in + "lv2:portProperty lv2:connectionOptional ;\n";
        out += in + "rsz:minimumSize 512 ;\n";
        break;
    }
    // Turtle wants no ";" before "]": the last one becomes a plain line end.
    const size_t last = out.rfind(" ;\n");
    if (last != std::string::npos && last + 3 == out.size()) {
        out.resize(last);
        out += '\n';
    }
    return out + "    ]";
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(const uint8_t* data, int32_t size) {
    std::string out;
    for (int32_t i = 0; i < size; i += 3) {
        const uint32_t a = data[i];
        const uint32_t b = i + 1 < size ? data[i + 1] : 0;
        const uint32_t c = i + 2 < size ? data[i + 2] : 0;
        const uint32_t word = (a << 16) | (b << 8) | c;
        out += kBase64[(word >> 18) & 63];
        out += kBase64[(word >> 12) & 63];
        out += i + 1 < size ? kBase64[(word >> 6) & 63] : '=';
        out += i + 2 < size ? kBase64[word & 63] : '=';
    }
    return out;
}

} // namespace

std::string manifestText(bool withUi) {
    std::string out = kHeader;
    out += kPrefixes;
    for (const char* plugin : {lv2desc::kStereoUri, lv2desc::kMonoUri}) {
        out += uri(plugin) + "\n    a lv2:Plugin ;\n";
        out += std::string("    lv2:binary <") + lv2desc::kDspBinary + "> ;\n";
        out += std::string("    rdfs:seeAlso <") + kPluginFile + "> .\n\n";
    }
    if (withUi) {
        out += uri(lv2desc::kUiUri) + "\n    a ui:X11UI ;\n";
        out += std::string("    ui:binary <") + lv2desc::kUiBinary + "> ;\n";
        out += std::string("    rdfs:seeAlso <") + kPluginFile + "> .\n\n";
    }
    auto effect = makeEffect();
    if (!effect) return {};
    const int32_t presets = effect->getFactoryPresetCount();
    for (int32_t v = 0; v < lv2desc::kVariantCount; ++v) {
        const auto variant = static_cast<lv2desc::Variant>(v);
        for (int32_t n = 1; n <= presets; ++n) {
            char presetUri[128] = {};
            lv2desc::presetUri(variant, n, presetUri, sizeof presetUri);
            out += uri(presetUri) + "\n    a pset:Preset ;\n";
            out += "    lv2:appliesTo " + uri(lv2desc::variantUri(variant)) + " ;\n";
            out += std::string("    rdfs:seeAlso <") + kPresetFile + "> .\n\n";
        }
    }
    return out;
}

std::string pluginText(bool withUi) {
    auto effect = makeEffect();
    if (!effect) return {};
    std::string out = kHeader;
    out += kPrefixes;
    // The project (name and maker, which hosts show as the vendor) and the state record's terms.
    out += uri(lv2desc::kProjectUri) + "\n    a doap:Project ;\n";
    out += "    doap:name " + quoted(lv2desc::kPluginName) + " ;\n";
    out += "    doap:maintainer [\n        a foaf:Organization ;\n        foaf:name " +
           quoted(lv2desc::kVendor) + "\n    ] .\n\n";
    out += uri(lv2desc::kStateKeyUri) + "\n    a rdf:Property ;\n";
    out += "    rdfs:label \"state record\" ;\n";
    out +=
        "    rdfs:comment \"The whole state of the effect: settings A and B and the current setting.\" ;\n";
    out += "    rdfs:range " + uri(lv2desc::kStateTypeUri) + " .\n\n";
    out += uri(lv2desc::kStateTypeUri) + "\n    a rdfs:Class ;\n";
    out += "    rdfs:label \"state record\" ;\n";
    out += "    rdfs:comment \"The big-endian state record with the magic Pmtr, base64 in rdf:value.\" .\n\n";
    for (int32_t v = 0; v < lv2desc::kVariantCount; ++v) {
        lv2desc::Layout layout;
        if (!describeVariant(*effect, static_cast<lv2desc::Variant>(v), layout)) return {};
        out += uri(layout.uri) + "\n";
        out += "    a lv2:Plugin , lv2:DynamicsPlugin ;\n";
        out += "    doap:name " + quoted(layout.name) + " ;\n";
        out += "    lv2:project " + uri(lv2desc::kProjectUri) + " ;\n";
        out += "    lv2:minorVersion " + std::to_string(lv2desc::kMinorVersion) + " ;\n";
        out += "    lv2:microVersion " + std::to_string(lv2desc::kMicroVersion) + " ;\n";
        // Every feature optional: hosts that offer none (lv2apply) run it too.
        out += "    lv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options ;\n";
        out += "    lv2:extensionData state:interface ;\n";
        if (withUi) out += "    ui:ui " + uri(lv2desc::kUiUri) + " ;\n";
        out += "    lv2:port\n";
        for (int32_t p = 0; p < layout.portCount; ++p)
            out += portText(layout, layout.ports[p]) + (p + 1 < layout.portCount ? " ,\n" : " .\n\n");
    }
    if (withUi) {
        out += uri(lv2desc::kUiUri) + "\n    a ui:X11UI ;\n";
        out += "    lv2:requiredFeature ui:parent , ui:idleInterface ;\n";
        out += "    lv2:optionalFeature ui:resize , ui:touch , ui:noUserResize , urid:map ;\n";
        out += "    lv2:extensionData ui:idleInterface ;\n";
        out += "    ui:portNotification";
        bool first = true;
        for (int32_t v = 0; v < lv2desc::kVariantCount; ++v) {
            lv2desc::Layout layout;
            if (!describeVariant(*effect, static_cast<lv2desc::Variant>(v), layout)) return {};
            const struct {
                uint32_t port;
                const char* protocol;
            } notices[] = {{layout.meterPort, "ui:floatProtocol"},
                           {layout.indicatorPort, "ui:floatProtocol"},
                           {layout.notifyPort, "atom:eventTransfer"}};
            for (const auto& notice : notices) {
                out += first ? " [\n" : " , [\n";
                first = false;
                out += "        ui:plugin " + uri(layout.uri) + " ;\n";
                out += "        lv2:symbol " + quoted(layout.ports[notice.port].symbol) + " ;\n";
                out += std::string("        ui:protocol ") + notice.protocol + "\n    ]";
            }
        }
        out += " .\n";
    }
    return out;
}

std::string presetText() {
    auto effect = makeEffect();
    auto values = makeEffect(); // loads each preset to read its values in user units
    if (!effect || !values) return {};
    std::string out = kHeader;
    out += kPrefixes;
    const int32_t presets = effect->getFactoryPresetCount();
    for (int32_t v = 0; v < lv2desc::kVariantCount; ++v) {
        const auto variant = static_cast<lv2desc::Variant>(v);
        lv2desc::Layout layout;
        if (!describeVariant(*effect, variant, layout)) return {};
        for (int32_t n = 1; n <= presets; ++n) {
            char name[256] = {};
            uint8_t record[512] = {};
            const int32_t size = effect->getFactoryPreset(n - 1, name, 255, record, sizeof record);
            if (size <= 0 || size > static_cast<int32_t>(sizeof record)) return {};
            if (values->readState(record, size, false) <= 0) return {};
            char presetUri[128] = {};
            lv2desc::presetUri(variant, n, presetUri, sizeof presetUri);
            out += uri(presetUri) + "\n    a pset:Preset ;\n";
            out += "    lv2:appliesTo " + uri(layout.uri) + " ;\n";
            out += "    rdfs:label " + quoted(name) + " ;\n";
            // The port values in user units; the state record below carries the stored values'
            // exact bits (two presets' S-Reduction lies between two values a port can give).
            out += "    lv2:port";
            for (int32_t k = 0; k < layout.controlCount; ++k) {
                const ZTUserParameter& p = layout.parameters[k];
                out += k == 0 ? " [\n" : " , [\n";
                out += std::string("        lv2:symbol ") + quoted(p.symbol) + " ;\n";
                out += "        pset:value " + presetValue(p, values->getParameterNormalized(p.index)) +
                       "\n    ]";
            }
            out += " ;\n";
            // As lilv writes a state property of a type of its own: the type and the bytes.
            out += "    state:state [\n";
            out += std::string("        ") + uri(lv2desc::kStateKeyUri) + " [\n";
            out += std::string("            a ") + uri(lv2desc::kStateTypeUri) + " ;\n";
            out += "            rdf:value \"" + base64(record, size) + "\"^^xsd:base64Binary\n";
            out += "        ]\n    ] .\n\n";
        }
    }
    return out;
}

bool writeBundleFiles(const std::string& folder, bool withUi, std::string& error) {
    const struct {
        const char* file;
        std::string text;
    } files[] = {{kManifestFile, manifestText(withUi)},
                 {kPluginFile, pluginText(withUi)},
                 {kPresetFile, presetText()}};
    for (const auto& f : files) {
        if (f.text.empty()) {
            error = std::string("could not describe the effect for ") + f.file;
            return false;
        }
        const std::string path = folder + "/" + f.file;
        const std::string temporary = path + ".part";
        std::FILE* out = std::fopen(temporary.c_str(), "wb");
        if (!out) {
            error = "cannot write " + temporary;
            return false;
        }
        const bool written = std::fwrite(f.text.data(), 1, f.text.size(), out) == f.text.size();
        const bool closed = std::fclose(out) == 0;
        if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
            std::remove(temporary.c_str());
            error = "cannot write " + path;
            return false;
        }
    }
    return true;
}

} // namespace lv2ttl
