// A second effect (tests/gain: a gain with a swap of the channels on two channels only) built as an
// LV2 DSP module from the same adapter as the de-esser, through its exported lv2_descriptor as a
// host calls it: both plug-ins, the ports their channel counts have (from the same layout the
// bundle's description is made of), instantiate, activate, run, the values in force, the state
// carried to a new instance, deactivate and cleanup.
#include "GainEffect.h"
#include "LV2Description.h"

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Host side of the urid:map feature. Ids count up from 1 in the order URIs are first asked for, so
// 0, which LV2 keeps for "no URID", is never handed out, and a repeated URI gets its earlier id.
// The object holds pointers to its own members, so a copy would still point into the original:
// keep it where it was built.
class UridMap {
public:
    UridMap() {
        map.handle = this;
        map.map = [](LV2_URID_Map_Handle handle, const char* uri) -> LV2_URID {
            auto& known = static_cast<UridMap*>(handle)->ids;
            const auto found = known.find(uri);
            if (found != known.end()) return found->second;
            // Taken from the size before the insertion: the first URI gets 1, the second 2.
            const auto id = static_cast<LV2_URID>(known.size() + 1);
            known.emplace(uri, id);
            return id;
        };
        feature = {LV2_URID__map, &map};
    }
    const LV2_Feature* const* features() const { return list; }
    LV2_URID id(const char* uri) { return map.map(map.handle, uri); }

private:
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map map{};
    LV2_Feature feature{};
    // LV2 feature arrays end with a null pointer, which is how the plug-in finds the end.
    const LV2_Feature* list[2] = {&feature, nullptr};
};

// The module, loaded as a host loads a DSP binary.
class GainModule {
public:
    // RTLD_NOW makes an unresolved symbol fail here rather than at a first call. After a failed
    // load both pointers stay null and descriptor() returns null for any index.
    GainModule() : handle(dlopen(TZM_GAIN_LV2, RTLD_NOW | RTLD_LOCAL)) {
        if (handle) entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(handle, "lv2_descriptor"));
    }
    // Descriptors and instances use code inside the module, so this object has to outlive them;
    // the test declares it first for that reason.
    ~GainModule() {
        if (handle) dlclose(handle);
    }
    GainModule(const GainModule&) = delete;
    GainModule& operator=(const GainModule&) = delete;
    const LV2_Descriptor* descriptor(uint32_t index) const { return entry ? entry(index) : nullptr; }

private:
    void* handle;
    LV2_Descriptor_Function entry = nullptr;
};

// One instance with every port connected to a buffer of its own.
struct GainInstance {
    GainInstance(const LV2_Descriptor& d, lv2desc::Variant variant, const UridMap& urids, uint32_t frames)
        : descriptor(d) {
        GainEffect model;
        described = lv2desc::describe(model, variant, layout);
        // One slot for each port, audio ports included, so the same port number indexes both
        // controls and audio. Neither vector may be resized after the connections below, since the
        // plug-in holds pointers into them.
        controls.assign(static_cast<size_t>(layout.portCount), 0.0f);
        audio.assign(static_cast<size_t>(layout.portCount), std::vector<float>(frames));
        notify.assign(4096, 0);
        instance = descriptor.instantiate(&descriptor, 48000.0, "", urids.features());
        // The destructor skips cleanup for a null instance, so the test can assert on it
        // afterwards.
        if (!instance) return;
        for (int32_t p = 0; p < layout.portCount; ++p) {
            const lv2desc::Port& port = layout.ports[p];
            void* buffer = &controls[static_cast<size_t>(p)];
            if (port.kind == lv2desc::PortKind::AudioIn || port.kind == lv2desc::PortKind::AudioOut)
                buffer = audio[static_cast<size_t>(p)].data();
            if (port.kind == lv2desc::PortKind::Notify) buffer = notify.data();
            // Only the input controls start at their defaults. Playing ports keep the 0 from the
            // assign above, so a value read there later was written by the plug-in.
            if (port.kind == lv2desc::PortKind::Control)
                controls[static_cast<size_t>(p)] = layout.parameters[port.userParameter].defaultValue;
            if (port.kind == lv2desc::PortKind::Enabled) controls[static_cast<size_t>(p)] = 1.0f;
            descriptor.connect_port(instance, port.index, buffer);
        }
    }
    ~GainInstance() {
        if (instance) descriptor.cleanup(instance);
    }
    GainInstance(const GainInstance&) = delete;
    GainInstance& operator=(const GainInstance&) = delete;

    // The kind is part of the search because an input control and its Playing output refer to the
    // same parameter and so share a symbol. A miss records a test failure and still returns a
    // valid reference.
    float& control(const char* symbol, lv2desc::PortKind kind = lv2desc::PortKind::Control) {
        for (int32_t p = 0; p < layout.portCount; ++p)
            if (layout.ports[p].kind == kind &&
                std::strcmp(layout.parameters[layout.ports[p].userParameter].symbol, symbol) == 0)
                return controls[static_cast<size_t>(p)];
        ADD_FAILURE() << "no port " << symbol;
        return controls[0];
    }
    std::vector<float>& in(int c) { return audio[layout.audioIn[c]]; }
    std::vector<float>& out(int c) { return audio[layout.audioOut[c]]; }
    void run(uint32_t frames) {
        // The host states the room behind the header in the atom's size, here 4096 - 8 = 4088
        // bytes. The plug-in may overwrite that with the size of what it wrote, so the header is
        // set again before each run.
        LV2_Atom header{static_cast<uint32_t>(notify.size() - sizeof(LV2_Atom)), 0};
        std::memcpy(notify.data(), &header, sizeof header);
        descriptor.run(instance, frames);
    }

    const LV2_Descriptor& descriptor;
    lv2desc::Layout layout;
    bool described = false;
    LV2_Handle instance = nullptr;
    std::vector<float> controls;
    std::vector<std::vector<float>> audio;
    std::vector<uint8_t> notify;
};

struct StoredValue {
    std::vector<uint8_t> bytes;
    uint32_t type;
};
using Stored = std::map<uint32_t, StoredValue>;

// The bytes are copied because the caller's pointer need not stay valid after the call. A key
// stored twice keeps the later value.
LV2_State_Status storeValue(LV2_State_Handle handle, uint32_t key, const void* value, size_t size,
                            uint32_t type, uint32_t) {
    const auto* bytes = static_cast<const uint8_t*>(value);
    (*static_cast<Stored*>(handle))[key] = {std::vector<uint8_t>(bytes, bytes + size), type};
    return LV2_STATE_SUCCESS;
}

// The returned pointer belongs to the map, so the map must stay unchanged while a restore is
// reading. An unknown key gives null and leaves the outputs untouched.
const void* retrieveValue(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                          uint32_t* flags) {
    auto& stored = *static_cast<Stored*>(handle);
    const auto found = stored.find(key);
    if (found == stored.end()) return nullptr;
    *size = found->second.bytes.size();
    *type = found->second.type;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return found->second.bytes.data();
}

struct VariantCase {
    uint32_t index;
    const char* uri;
    lv2desc::Variant variant;
    int channels;
    int32_t controls; // the parameters the channel count has
};

// The index is the position in the module's descriptor list. Mono has one parameter fewer because
// there is nothing to swap.
const VariantCase kVariants[] = {
    {0, "urn:tzm:test:gain", lv2desc::Variant::Stereo, 2, 2},
    {1, "urn:tzm:test:gain:mono", lv2desc::Variant::Mono, 1, 1},
};

} // namespace

TEST(Lv2GainModule, LifecyclePortsProcessingAndStateOfBothChannelCounts) {
    GainModule module;
    ASSERT_TRUE(module.descriptor(0));
    EXPECT_EQ(module.descriptor(2), nullptr);
    UridMap urids;
    // Mapped through the same UridMap the instances get, so this id equals the key the plug-in
    // saves under.
    const LV2_URID portsKey = urids.id(lv2desc::kPortsKeyUri);
    constexpr uint32_t kFrames = 5000; // beyond the default maximum block (4096): run in pieces
    for (const VariantCase& v : kVariants) {
        SCOPED_TRACE(v.uri);
        const LV2_Descriptor* d = module.descriptor(v.index);
        ASSERT_TRUE(d);
        EXPECT_STREQ(d->URI, v.uri);
        Stored stored;
        {
            GainInstance plugin(*d, v.variant, urids, kFrames);
            ASSERT_TRUE(plugin.described && plugin.instance);
            ASSERT_EQ(plugin.layout.controlCount, v.controls);
            plugin.descriptor.activate(plugin.instance);
            // Samples are multiples of 1/64 from -32/64 to 31/64, which a float holds exactly even
            // after the gain of 1.5, so the outputs can be compared without a tolerance. The
            // offset of 13 tells the channels apart: frame 0 is -32/64 on channel 0 and -19/64 on
            // channel 1.
            for (int c = 0; c < v.channels; ++c)
                for (uint32_t n = 0; n < kFrames; ++n)
                    plugin.in(c)[n] = static_cast<float>(
                        (static_cast<int>((n * 7 + static_cast<uint32_t>(c) * 13) % 64) - 32) / 64.0);
            plugin.control("gain") = 1.5f;
            if (v.channels == 2) plugin.control("swap") = 1.0f;
            plugin.run(kFrames);
            for (int c = 0; c < v.channels; ++c) {
                // With the swap on, output 0 must be input 1 times the gain, from the very first
                // frame.
                const auto& source = plugin.in(v.channels == 2 ? 1 - c : c);
                for (uint32_t n = 0; n < kFrames; ++n)
                    ASSERT_EQ(plugin.out(c)[n], source[n] * 1.5f) << c << ", " << n;
            }
            EXPECT_EQ(plugin.control("gain", lv2desc::PortKind::Playing), 1.5f);
            const auto* state =
                static_cast<const LV2_State_Interface*>(d->extension_data(LV2_STATE__interface));
            ASSERT_TRUE(state);
            EXPECT_EQ(state->save(plugin.instance, storeValue, &stored, 0, nullptr), LV2_STATE_SUCCESS);
            plugin.descriptor.deactivate(plugin.instance);
        }
        // A new instance takes the state record (without the port values saved beside it: the ports
        // then are taken as seen, so the values in force are the record's, not the ports' defaults).
        ASSERT_EQ(stored.erase(portsKey), 1u);
        GainInstance restored(*d, v.variant, urids, 64);
        ASSERT_TRUE(restored.instance);
        // The input port shows 1.0, so the 1.5 expected after the run can only come from the
        // restored record.
        EXPECT_EQ(restored.control("gain"), 1.0f);
        const auto* state = static_cast<const LV2_State_Interface*>(d->extension_data(LV2_STATE__interface));
        EXPECT_EQ(state->restore(restored.instance, retrieveValue, &stored, 0, nullptr), LV2_STATE_SUCCESS);
        restored.descriptor.activate(restored.instance);
        restored.run(64);
        EXPECT_EQ(restored.control("gain", lv2desc::PortKind::Playing), 1.5f);
        if (v.channels == 2) {
            EXPECT_EQ(restored.control("swap", lv2desc::PortKind::Playing), 1.0f);
        }
        // A record of another type, or too short to be one, is refused and changes nothing.
        Stored broken = stored;
        // The map has handed out only a few small ids, so adding 1000 gives a type that none of
        // them matches.
        for (auto& [key, value] : broken)
            value.type += 1000;
        EXPECT_EQ(state->restore(restored.instance, retrieveValue, &broken, 0, nullptr),
                  LV2_STATE_ERR_BAD_TYPE);
        // Starts again from the good record, so that only the length is wrong this time.
        broken = stored;
        for (auto& [key, value] : broken)
            value.bytes.resize(2);
        EXPECT_NE(state->restore(restored.instance, retrieveValue, &broken, 0, nullptr), LV2_STATE_SUCCESS);
        // Run after both refusals: a record applied in part, or a fall back to the input port's
        // 1.0, would show in the value in force.
        restored.run(64);
        EXPECT_EQ(restored.control("gain", lv2desc::PortKind::Playing), 1.5f);
        restored.descriptor.deactivate(restored.instance);
    }
}
