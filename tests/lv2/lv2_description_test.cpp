// The bundle's Turtle files, as lilv reads them, against the effect itself: every port (symbol, name,
// range, default, toggle or enumeration with the effect's own step texts, units), the stereo and mono
// plug-ins, what the plug-ins require (nothing), and the nine factory presets of each plug-in with
// their names and exactly the VST programs' stored values.
#include "DeEsser.h"
#include "Lv2TestHost.h"
#include "ZTUserParameters.h"

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/units/units.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The port symbols hosts store in sessions: part of the plug-in's identity.
const char* const kSymbols[kDeEsserParameterCount] = {"setting",     "mode",           "active",
                                                      "s_reduction", "auto_threshold", "filter"};

// One plug-in of the bundle and what is expected of it. channels decides the number of audio ports
// each way and whether a "mode" port may exist; uri is also the stem of the preset URIs.
struct Variant {
    const char* uri;
    const char* name;
    int channels;
};
const Variant kVariants[] = {{"urn:tzm:deesser:stereo", "TZM De-Esser", 2},
                             {"urn:tzm:deesser:mono", "TZM De-Esser (Mono)", 1}};

// Each test gets a fresh world and a fresh effect. The same two-channel effect serves as the
// reference for both variants, so the tests leave out the mode parameter themselves where the mono
// plug-in is concerned. The helpers below free the nodes they create and return plain values or
// pointers that lilv keeps.
class Lv2Description : public ::testing::Test {
protected:
    Lv2World world;
    std::unique_ptr<ZTEffect> effect{createDeEsser(2, 0)};

    bool hasProperty(const LilvPlugin* plugin, const LilvPort* port, const char* property) {
        LilvNode* node = world.uri(property);
        const bool has = lilv_port_has_property(plugin, port, node);
        lilv_node_free(node);
        return has;
    }
    bool isA(const LilvPlugin* plugin, const LilvPort* port, const char* klass) {
        LilvNode* node = world.uri(klass);
        const bool is = lilv_port_is_a(plugin, port, node);
        lilv_node_free(node);
        return is;
    }
    // lilv returns a new node for the name, so the text is copied before the node is freed. A port
    // without a name gives an empty string.
    std::string portName(const LilvPlugin* plugin, const LilvPort* port) {
        LilvNode* name = lilv_port_get_name(plugin, port);
        std::string text = name ? lilv_node_as_string(name) : "";
        lilv_node_free(name);
        return text;
    }
    // The symbol goes in as a string node, not a URI node, which is what lilv matches port symbols
    // against. Null means that the plug-in has no such port, which some tests expect.
    const LilvPort* port(const LilvPlugin* plugin, const char* symbol) {
        LilvNode* node = lilv_new_string(world.world(), symbol);
        const LilvPort* found = lilv_plugin_get_port_by_symbol(plugin, node);
        lilv_node_free(node);
        return found;
    }
    // The labels of the port's scale points, by value.
    std::vector<std::string> scaleLabels(const LilvPlugin* plugin, const LilvPort* port) {
        std::vector<std::string> labels;
        LilvScalePoints* points = lilv_port_get_scale_points(plugin, port);
        // The points come in no promised order, so each label is placed at the index of its value:
        // 2 "Lit", 0 "Off", 1 "Dim" gives {"Off", "Dim", "Lit"}. A value left out below the
        // highest one becomes an empty string, which then fails the comparison with the expected
        // texts.
        LILV_FOREACH(scale_points, i, points) {
            const LilvScalePoint* point = lilv_scale_points_get(points, i);
            const int value = static_cast<int>(lilv_node_as_float(lilv_scale_point_get_value(point)));
            // Keeps an odd value in the Turtle from growing the vector without limit or indexing
            // before its start; points outside 0 to 15 are dropped.
            if (value >= 0 && value < 16) {
                if (labels.size() <= static_cast<size_t>(value))
                    labels.resize(static_cast<size_t>(value) + 1);
                labels[static_cast<size_t>(value)] = lilv_node_as_string(lilv_scale_point_get_label(point));
            }
        }
        // Frees the points together with their labels, which is why the labels were copied into
        // strings above.
        lilv_scale_points_free(points);
        return labels;
    }
};

// Checks the identity and the basic shape of each plug-in. The ASSERT lines guard what the next
// lines dereference and end the test on failure; the EXPECT lines let the remaining checks go on.
TEST_F(Lv2Description, BothPluginsArePresentWithNameVendorAndVersion) {
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.uri);
        const LilvPlugin* plugin = world.plugin(v.uri);
        ASSERT_NE(plugin, nullptr);
        EXPECT_TRUE(lilv_plugin_verify(plugin));
        LilvNode* name = lilv_plugin_get_name(plugin);
        EXPECT_STREQ(lilv_node_as_string(name), v.name);
        lilv_node_free(name);
        LilvNode* author = lilv_plugin_get_author_name(plugin);
        ASSERT_NE(author, nullptr);
        EXPECT_STREQ(lilv_node_as_string(author), "TZM");
        lilv_node_free(author);
        // Version 1.1.0, as the effect reports 1100.
        LilvNode* minor = world.uri(LV2_CORE__minorVersion);
        LilvNodes* minors = lilv_plugin_get_value(plugin, minor);
        // Exactly one value, so that a version stated twice in the Turtle files is noticed and
        // taking the first is unambiguous.
        ASSERT_EQ(lilv_nodes_size(minors), 1u);
        EXPECT_EQ(lilv_node_as_int(lilv_nodes_get_first(minors)), 1);
        lilv_nodes_free(minors);
        lilv_node_free(minor);
        // Nothing required, so that hosts offering no feature at all (lv2apply) run it.
        LilvNodes* required = lilv_plugin_get_required_features(plugin);
        EXPECT_EQ(lilv_nodes_size(required), 0u);
        lilv_nodes_free(required);
        // lilv answers yes for optional features as well as required ones, so this can hold beside
        // the empty required list above.
        LilvNode* hardRt = world.uri(LV2_CORE__hardRTCapable);
        EXPECT_TRUE(lilv_plugin_has_feature(plugin, hardRt));
        lilv_node_free(hardRt);
        LilvNode* stateInterface = world.uri(LV2_STATE__interface);
        EXPECT_TRUE(lilv_plugin_has_extension_data(plugin, stateInterface));
        lilv_node_free(stateInterface);
        // Audio: as many inputs and outputs as the variant's channels.
        LilvNode* audio = world.uri(LV2_CORE__AudioPort);
        LilvNode* input = world.uri(LV2_CORE__InputPort);
        LilvNode* output = world.uri(LV2_CORE__OutputPort);
        // Counts the ports that belong to all the listed classes at once; the null ends the
        // variable argument list. The mono variant must give 1 here and 1 for the outputs, the
        // stereo one 2 and 2.
        EXPECT_EQ(lilv_plugin_get_num_ports_of_class(plugin, audio, input, nullptr),
                  static_cast<uint32_t>(v.channels));
        EXPECT_EQ(lilv_plugin_get_num_ports_of_class(plugin, audio, output, nullptr),
                  static_cast<uint32_t>(v.channels));
        lilv_node_free(audio);
        lilv_node_free(input);
        lilv_node_free(output);
    }
}

// Every parameter of the effect is an input control in user units, in the effect's display order,
// with its texts; the mono plug-in has no "Mode".
TEST_F(Lv2Description, ControlPortsAreTheEffectsParametersInUserUnits) {
    // order receives parameter indexes in display order. The count must match exactly, since the
    // loop below reads every entry and uses it as an index into kSymbols.
    int32_t order[kDeEsserParameterCount] = {};
    ASSERT_EQ(effect->getParameterList(0, 1, order), kDeEsserParameterCount);
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.uri);
        const LilvPlugin* plugin = world.plugin(v.uri);
        ASSERT_NE(plugin, nullptr);
        // Starting at 0 with a strict comparison also requires that no control port has index 0. A
        // skipped parameter leaves the value alone, so the order is checked across the gap.
        uint32_t previousIndex = 0;
        for (int32_t position = 0; position < kDeEsserParameterCount; ++position) {
            const int32_t index = order[position];
            SCOPED_TRACE(kSymbols[index]);
            const LilvPort* p = port(plugin, kSymbols[index]);
            if (v.channels == 1 && index == kParamMode) {
                EXPECT_EQ(p, nullptr) << "one channel has no mid and side";
                continue;
            }
            ASSERT_NE(p, nullptr);
            const uint32_t portIndex = lilv_port_get_index(plugin, p);
            EXPECT_GT(portIndex, previousIndex) << "ports follow the effect's display order";
            previousIndex = portIndex;
            EXPECT_TRUE(isA(plugin, p, LV2_CORE__ControlPort));
            EXPECT_TRUE(isA(plugin, p, LV2_CORE__InputPort));
            // The buffer starts zeroed and the call is told 63 of its 64 bytes, which leaves room
            // for the end of the string; the text buffers below follow the same pattern.
            char name[64] = {};
            effect->getParameterName(index, name, 63);
            EXPECT_EQ(portName(plugin, p), name);

            LilvNode *standard = nullptr, *minimum = nullptr, *maximum = nullptr;
            // lilv fills in default, minimum and maximum in this order, as new nodes that are
            // freed at the end of the loop body.
            lilv_port_get_range(plugin, p, &standard, &minimum, &maximum);
            ASSERT_TRUE(standard && minimum && maximum);
            const int32_t steps = effect->getParameterStepCount(index);
            const float defaultNormalized = effect->getParameterDefault(index);
            // A stepped parameter's port carries the step number, not the normalized value: with
            // three steps the range is 0 to 2, and the normalized default has to be turned into
            // its step before it is compared.
            if (steps > 1) {
                EXPECT_EQ(lilv_node_as_float(minimum), 0.0f);
                EXPECT_EQ(lilv_node_as_float(maximum), static_cast<float>(steps - 1));
                EXPECT_EQ(lilv_node_as_float(standard),
                          static_cast<float>(effect->normalizedToStep(index, defaultNormalized)));
                std::vector<std::string> texts;
                // Asks the effect for the text of each step through the step's normalized value,
                // so the expected labels come from the effect and not from a second list kept
                // here.
                for (int32_t s = 0; s < steps; ++s) {
                    char text[64] = {};
                    effect->normalizedToText(index, text, 63, effect->stepToNormalized(index, s));
                    texts.emplace_back(text);
                }
                // Two steps reading "Off" and "On" make a toggle; anything else, including two
                // steps with other texts, must be an enumeration. The two checks below demand
                // exactly one of the two properties.
                const bool onOff = steps == 2 && texts[0] == "Off" && texts[1] == "On";
                EXPECT_EQ(hasProperty(plugin, p, LV2_CORE__toggled), onOff);
                EXPECT_EQ(hasProperty(plugin, p, LV2_CORE__enumeration), !onOff);
                // A toggle needs no scale points. An enumeration must have a label for every step,
                // in step order and with no extra ones, because whole vectors are compared.
                if (!onOff) {
                    EXPECT_TRUE(hasProperty(plugin, p, LV2_CORE__integer));
                    EXPECT_EQ(scaleLabels(plugin, p), texts);
                }
            } else {
                // The range the value text shows at both ends ("0.00" to "20.00").
                char low[64] = {}, high[64] = {};
                // The expected range is taken from the texts at normalized 0 and 1. strtof reads
                // the leading number and would stop at a unit behind it.
                effect->normalizedToText(index, low, 63, 0.0f);
                effect->normalizedToText(index, high, 63, 1.0f);
                EXPECT_EQ(lilv_node_as_float(minimum), std::strtof(low, nullptr));
                EXPECT_EQ(lilv_node_as_float(maximum), std::strtof(high, nullptr));
                // Multiplying by the upper end alone fits a range that starts at 0: with a top of
                // 20, a normalized default of 0.5 would be 10. The comparison is exact, so the
                // Turtle value must read as the very same float.
                EXPECT_EQ(lilv_node_as_float(standard), defaultNormalized * std::strtof(high, nullptr));
                EXPECT_FALSE(hasProperty(plugin, p, LV2_CORE__toggled));
                EXPECT_FALSE(hasProperty(plugin, p, LV2_CORE__integer));
            }
            lilv_node_free(standard);
            lilv_node_free(minimum);
            lilv_node_free(maximum);
        }
    }
}

// Beside each input control, an output with the same range, steps and labels that shows the value
// in force; placed after every other port, so that those keep their indexes.
TEST_F(Lv2Description, EachControlHasAnOutputShowingTheValueInForce) {
    // Compares each "_playing" output with its input and then checks the layout. The inputs
    // themselves are held against the effect in the test above, so equality between the two ports
    // is enough here.
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.uri);
        const LilvPlugin* plugin = world.plugin(v.uri);
        ASSERT_NE(plugin, nullptr);
        const LilvPort* notify = port(plugin, "notify");
        ASSERT_NE(notify, nullptr);
        const uint32_t notifyIndex = lilv_port_get_index(plugin, notify);
        uint32_t controls = 0;
        for (int32_t index = 0; index < kDeEsserParameterCount; ++index) {
            SCOPED_TRACE(kSymbols[index]);
            const LilvPort* in = port(plugin, kSymbols[index]);
            // The temporary string lives until the end of this statement, long enough for the
            // lookup that uses its characters.
            const LilvPort* out = port(plugin, (std::string(kSymbols[index]) + "_playing").c_str());
            // Where the input is absent, as "mode" is in the mono plug-in, its output must be
            // absent too, and the pair does not count towards the total below.
            if (!in) {
                EXPECT_EQ(out, nullptr);
                continue;
            }
            ++controls;
            ASSERT_NE(out, nullptr);
            EXPECT_GT(lilv_port_get_index(plugin, out), notifyIndex);
            EXPECT_TRUE(isA(plugin, out, LV2_CORE__ControlPort));
            EXPECT_TRUE(isA(plugin, out, LV2_CORE__OutputPort));
            EXPECT_EQ(portName(plugin, out), portName(plugin, in) + " (playing)");
            float low[2] = {}, high[2] = {}, standard[2] = {};
            // Side 0 is the input port and side 1 the output, so each array holds the pair to
            // compare. The nodes are freed in the same pass once their numbers are taken.
            for (int side = 0; side < 2; ++side) {
                LilvNode *d = nullptr, *mn = nullptr, *mx = nullptr;
                lilv_port_get_range(plugin, side == 0 ? in : out, &d, &mn, &mx);
                ASSERT_TRUE(d && mn && mx);
                standard[side] = lilv_node_as_float(d);
                low[side] = lilv_node_as_float(mn);
                high[side] = lilv_node_as_float(mx);
                lilv_node_free(d);
                lilv_node_free(mn);
                lilv_node_free(mx);
            }
            EXPECT_EQ(low[1], low[0]);
            EXPECT_EQ(high[1], high[0]);
            EXPECT_EQ(standard[1], standard[0]);
            for (const char* property : {LV2_CORE__toggled, LV2_CORE__enumeration, LV2_CORE__integer})
                EXPECT_EQ(hasProperty(plugin, out, property), hasProperty(plugin, in, property)) << property;
            EXPECT_EQ(scaleLabels(plugin, out), scaleLabels(plugin, in));
        }
        // Every output found has its own index above notify. If the total also equals notifyIndex
        // + 1 + controls, they fill the rest of the list: with notify at index 10 and six controls
        // there must be 17 ports, the last at index 16.
        EXPECT_EQ(lilv_plugin_get_num_ports(plugin), notifyIndex + 1 + controls) << "nothing after them";
    }
}

// Covers the ports that do not stand for an effect parameter. The bypass is looked up by its
// designation, as a host does that knows nothing of this plug-in's symbols; the others are looked
// up by symbol.
TEST_F(Lv2Description, BypassMeterIndicatorAndNotificationPorts) {
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.uri);
        const LilvPlugin* plugin = world.plugin(v.uri);
        ASSERT_NE(plugin, nullptr);
        // The host's bypass: 1 runs, 0 bypasses.
        LilvNode* enabled = world.uri(LV2_CORE__enabled);
        LilvNode* input = world.uri(LV2_CORE__InputPort);
        const LilvPort* bypass = lilv_plugin_get_port_by_designation(plugin, input, enabled);
        lilv_node_free(enabled);
        lilv_node_free(input);
        ASSERT_NE(bypass, nullptr);
        EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin, bypass)), "enabled");
        EXPECT_TRUE(hasProperty(plugin, bypass, LV2_CORE__toggled));
        LilvNode *standard = nullptr, *minimum = nullptr, *maximum = nullptr;
        // Of the three nodes just the default is checked. The other two may be null, which
        // lilv_node_free accepts.
        lilv_port_get_range(plugin, bypass, &standard, &minimum, &maximum);
        ASSERT_NE(standard, nullptr);
        EXPECT_EQ(lilv_node_as_float(standard), 1.0f);
        lilv_node_free(standard);
        lilv_node_free(minimum);
        lilv_node_free(maximum);

        // "SR" in dB, 0 to 20.
        const LilvPort* sr = port(plugin, "sr");
        ASSERT_NE(sr, nullptr);
        EXPECT_TRUE(isA(plugin, sr, LV2_CORE__OutputPort));
        EXPECT_TRUE(isA(plugin, sr, LV2_CORE__ControlPort));
        char meterName[64] = {};
        effect->getMeterName(0, meterName, 63);
        EXPECT_EQ(portName(plugin, sr), meterName);
        // Reuses the three pointers freed above. lilv assigns all of them again, null included, so
        // the frees below do not touch the old nodes. The default is not required, because an
        // output port's value comes from the plug-in.
        lilv_port_get_range(plugin, sr, &standard, &minimum, &maximum);
        ASSERT_TRUE(minimum && maximum);
        EXPECT_EQ(lilv_node_as_float(minimum), 0.0f);
        EXPECT_EQ(lilv_node_as_float(maximum), 20.0f);
        lilv_node_free(standard);
        lilv_node_free(minimum);
        lilv_node_free(maximum);
        LilvNode* unitProperty = world.uri(LV2_UNITS__unit);
        LilvNodes* units = lilv_port_get_value(plugin, sr, unitProperty);
        // A single unit, so that the first node is the whole answer; it must be the URI of the
        // standard decibel unit, not a custom one.
        ASSERT_EQ(lilv_nodes_size(units), 1u);
        EXPECT_STREQ(lilv_node_as_uri(lilv_nodes_get_first(units)), LV2_UNITS__db);
        lilv_nodes_free(units);
        lilv_node_free(unitProperty);

        // The overload indicator: off, dim, lit.
        const LilvPort* overload = port(plugin, "overload");
        ASSERT_NE(overload, nullptr);
        EXPECT_TRUE(isA(plugin, overload, LV2_CORE__OutputPort));
        EXPECT_EQ(scaleLabels(plugin, overload), (std::vector<std::string>{"Off", "Dim", "Lit"}));

        // The panel's notification port, which hosts that connect only audio and controls may leave.
        const LilvPort* notify = port(plugin, "notify");
        ASSERT_NE(notify, nullptr);
        EXPECT_TRUE(isA(plugin, notify, LV2_ATOM__AtomPort));
        // This property allows a host to connect the port to null, which is how Lv2Instance leaves
        // it after construction. The runs in the preset test rely on that.
        EXPECT_TRUE(hasProperty(plugin, notify, LV2_CORE__connectionOptional));
    }
}

// Each plug-in lists the nine factory presets; loading one (ports and state, as hosts do) gives the
// state record of the VST program bit for bit, and the ports read as the record's values.
TEST_F(Lv2Description, PresetsAreTheFactoryPresetsExactly) {
    // Takes each preset through an instance the way a host would and compares what the plug-in
    // then saves with the effect's own record. The last part checks the port values against a
    // second effect loaded from that record.
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.uri);
        const LilvPlugin* plugin = world.plugin(v.uri);
        ASSERT_NE(plugin, nullptr);
        LilvNode* presetClass = world.uri(LV2_PRESETS__Preset);
        LilvNodes* presets = lilv_plugin_get_related(plugin, presetClass);
        EXPECT_EQ(lilv_nodes_size(presets), 9u);
        lilv_nodes_free(presets);
        lilv_node_free(presetClass);

        // Presets count from 1 in the URIs and from 0 in the effect: n = 1 reads factory preset 0
        // and loads the resource ending in ":preset:1".
        for (int32_t n = 1; n <= effect->getFactoryPresetCount(); ++n) {
            SCOPED_TRACE(n);
            char name[256] = {};
            std::vector<uint8_t> record(256);
            const int32_t size = effect->getFactoryPreset(n - 1, name, 255, record.data(), 256);
            // The buffer starts larger than needed and is cut to the size returned, so that the
            // comparison with the saved bytes covers length as well as content.
            record.resize(static_cast<size_t>(size));
            const std::string uri = std::string(v.uri) + ":preset:" + std::to_string(n);
            LilvNode* presetNode = world.uri(uri.c_str());
            // The bundle's manifest only refers to the file with the preset's data; without this
            // load lilv would have no port values or state to build the LilvState from.
            lilv_world_load_resource(world.world(), presetNode);
            LilvState* state = lilv_state_new_from_world(world.world(), world.map(), presetNode);
            lilv_node_free(presetNode);
            ASSERT_NE(state, nullptr);
            EXPECT_STREQ(lilv_state_get_label(state), name);

            // A new instance for every preset, so that nothing from the previous one can make a
            // missing value look right. It uses the same world as the state, because the ids in
            // the state have a meaning only in that world's map.
            Lv2Instance instance(world, v.uri, 48000.0, true);
            ASSERT_TRUE(instance.ok());
            instance.activate();
            // A first block with the ports at their defaults, so that the restore meets a plug-in
            // that has already read its ports.
            instance.run(64);
            // With a null setter lilv restores just the plug-in's state and leaves the control
            // buffers alone. The next block therefore runs with the restored state against ports
            // that still hold the defaults.
            lilv_state_restore(state, instance.get(), nullptr, nullptr, 0, world.features());
            instance.run(64);
            // Now the ports, as a host sets them after restoring the state.
            lilv_state_emit_port_values(
                state,
                [](const char* symbol, void* user, const void* value, uint32_t bytes, uint32_t) {
                    if (bytes == sizeof(float))
                        static_cast<Lv2Instance*>(user)->set(symbol, *static_cast<const float*>(value));
                },
                &instance);
            // New values in the control buffers reach the plug-in in a run, so one is needed
            // before saving.
            instance.run(64);
            std::vector<uint8_t> saved;
            LV2_URID type = 0;
            ASSERT_EQ(instance.save(saved, type), LV2_STATE_SUCCESS);
            EXPECT_EQ(type, world.urid("urn:tzm:deesser:staterecord"));
            // The record must survive the port values written after it. A port carries a decimal
            // such as 10.7 for the stored 0.535; if that were taken over with a rounding
            // difference, the saved bytes would no longer match.
            EXPECT_EQ(saved, record);

            std::unique_ptr<ZTEffect> loaded(createDeEsser(2, 0));
            // A positive result is required before the values are used, as the comparisons below
            // would otherwise be made against a new effect's defaults.
            ASSERT_GT(loaded->readState(record.data(), size, false), 0);
            for (int32_t index = 0; index < kDeEsserParameterCount; ++index) {
                // The mono instance has no port for this parameter, and get would dereference
                // null.
                if (v.channels == 1 && index == kParamMode) continue;
                ZTUserParameter user;
                ASSERT_TRUE(describeUserParameter(*loaded, index, user));
                // The port reads as the stored value; where no port value does, it shows the user value.
                const float port = instance.get(kSymbols[index]);
                // Exact float comparison on purpose: the port value converted back has to give the
                // stored value itself. When it does not, the inner check accepts one other value,
                // the stored one converted to user units.
                const float stored = loaded->getParameterNormalized(index);
                if (user.toNormalized(port) != stored) {
                    EXPECT_EQ(port, user.toUser(stored)) << kSymbols[index];
                }
            }
            lilv_state_free(state);
            instance.deactivate();
        }
    }
}

// Hosts list the presets' port values as written: S-Reduction as the shortest decimal that the
// plug-in reads as the stored value (10.7, not 10.699999, for the stored 0.535); 15.900001 because
// 15.9 reads as 0.79499998 rather than the stored 0.795; where no port value reads as the stored one
// (presets 6 and 8), the shortest decimal of the user value.
TEST_F(Lv2Description, PresetPortValuesAreTheShortestThatReadAsTheStoredValue) {
    // One entry per preset, with preset n at index n - 1, for both plug-ins. The f suffix rounds
    // each literal to the nearest float, as happens to the decimal in the Turtle file, so the
    // exact comparison below is meaningful.
    const float expected[9] = {10.7f, 10.7f, 15.900001f, 15.900001f, 16.1f, 16.699999f, 14.8f, 9.9f, 10.6f};
    for (const Variant& v : kVariants)
        for (int32_t n = 1; n <= 9; ++n) {
            SCOPED_TRACE(std::string(v.uri) + " preset " + std::to_string(n));
            const std::string uri = std::string(v.uri) + ":preset:" + std::to_string(n);
            LilvNode* presetNode = world.uri(uri.c_str());
            // As in the test above, the preset's own file has to be loaded before a state can be
            // made from it. No instance is created here: the values are checked as written, before
            // any plug-in sees them.
            lilv_world_load_resource(world.world(), presetNode);
            LilvState* state = lilv_state_new_from_world(world.world(), world.map(), presetNode);
            lilv_node_free(presetNode);
            ASSERT_NE(state, nullptr);
            // Outside the 0 to 20 range of the port, so a preset that lists no value for
            // "s_reduction" fails the comparison instead of passing by chance.
            float reduction = -1.0f;
            lilv_state_emit_port_values(
                state,
                [](const char* symbol, void* user, const void* value, uint32_t bytes, uint32_t) {
                    // Called for each port value in the preset; the others are passed over. The
                    // lambda captures nothing, so that it converts to the C function pointer lilv
                    // takes, and the result goes out through user.
                    if (bytes == sizeof(float) && std::strcmp(symbol, "s_reduction") == 0)
                        std::memcpy(user, value, sizeof(float));
                },
                &reduction);
            EXPECT_EQ(reduction, expected[n - 1]);
            lilv_state_free(state);
        }
}

} // namespace
