// A small LV2 host on lilv for the tests: loads the built bundle only, maps URIDs, instantiates a
// plug-in with or without host features, connects its ports by symbol, runs blocks, saves and
// restores state through the plug-in's state interface and through lilv's own state functions.
#pragma once

#include <lilv/lilv.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Lv2World {
public:
    // Loads the bundle at TZM_LV2_BUNDLE (compiled in) and nothing else.
    Lv2World();
    ~Lv2World();
    Lv2World(const Lv2World&) = delete;
    Lv2World& operator=(const Lv2World&) = delete;

    LilvWorld* world() const { return lilvWorld; }
    const LilvPlugin* plugin(const char* uri) const;
    LilvNode* uri(const char* text) const { return lilv_new_uri(lilvWorld, text); }

    LV2_URID_Map* map() { return &mapFeature; }
    LV2_URID_Unmap* unmap() { return &unmapFeature; }
    LV2_URID urid(const char* text);
    // urid:map and urid:unmap, as most hosts offer them.
    const LV2_Feature* const* features() const { return featureList; }

private:
    static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri);
    static const char* unmapUri(LV2_URID_Unmap_Handle handle, LV2_URID urid);

    LilvWorld* lilvWorld = nullptr;
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> names;
    LV2_URID_Map mapFeature{};
    LV2_URID_Unmap unmapFeature{};
    LV2_Feature mapEntry{};
    LV2_Feature unmapEntry{};
    const LV2_Feature* featureList[3] = {};
};

// One instance with its port buffers (controls at their defaults, audio of blockCapacity frames).
class Lv2Instance {
public:
    Lv2Instance(Lv2World& world, const char* pluginUri, double rate, bool withFeatures,
                uint32_t blockCapacity = 8192);
    // With the host features given (a null-terminated list of the caller's, kept while it runs).
    Lv2Instance(Lv2World& world, const char* pluginUri, double rate, const LV2_Feature* const* features,
                uint32_t blockCapacity);
    ~Lv2Instance();
    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

    bool ok() const { return instance != nullptr; }
    LilvInstance* get() const { return instance; }
    const LilvPlugin* plugin() const { return lilvPlugin; }

    // The control port's value buffer (input or output), by symbol; null when there is none.
    float* control(const std::string& symbol);
    void set(const std::string& symbol, float value) { *control(symbol) = value; }
    float get(const std::string& symbol) { return *control(symbol); }
    uint32_t audioInputs() const { return static_cast<uint32_t>(inputs.size()); }
    uint32_t audioOutputs() const { return static_cast<uint32_t>(outputs.size()); }
    float* input(uint32_t channel) { return inputs[channel].data(); }
    float* output(uint32_t channel) { return outputs[channel].data(); }
    // The atom sequence buffer of the notification port (connected when connectNotify was asked).
    const uint8_t* notifyBuffer() const { return notify.data(); }
    void connectNotify(bool connect);
    // A notify buffer of exactly the atom header and capacity bytes behind it (what each run
    // offers), then guard bytes of 0xA5 that the plug-in must leave as they are.
    void connectNotify(uint32_t capacity, uint32_t guardBytes);
    bool notifyGuardIntact() const;
    // Connects the input control port to a buffer of the caller's instead of the instance's own.
    void connectControl(const std::string& symbol, float* buffer);

    void activate() { lilv_instance_activate(instance); }
    void deactivate() { lilv_instance_deactivate(instance); }
    // Runs frames (at most the capacity) in place of the host's cycle; rearms the notify buffer.
    void run(uint32_t frames);

    // The state interface, called as a host does. save answers the stored bytes and type.
    bool hasStateInterface() const { return stateInterface != nullptr; }
    LV2_State_Status save(std::vector<uint8_t>& bytes, LV2_URID& type);
    LV2_State_Status restore(const std::vector<uint8_t>& bytes, LV2_URID type);
    // lilv: a state of the instance, restored into this one (ports set through the setter).
    LilvState* saveWithLilv();
    void restoreWithLilv(const LilvState* state, bool setPorts);

private:
    static const void* getPortValue(const char* symbol, void* user, uint32_t* size, uint32_t* type);
    static void setPortValue(const char* symbol, void* user, const void* value, uint32_t size, uint32_t type);

    Lv2World& world;
    const LilvPlugin* lilvPlugin = nullptr;
    LilvInstance* instance = nullptr;
    const LV2_State_Interface* stateInterface = nullptr;
    std::map<std::string, uint32_t> symbols;
    std::vector<float> controls; // one per port index
    std::vector<std::vector<float>> inputs, outputs;
    std::vector<uint8_t> notify;
    uint32_t notifyCapacity = 0; // the room behind the atom header each run offers
    uint32_t notifyPort = UINT32_MAX;
    LV2_URID chunkType = 0;
};

// The bytes of a 32-bit float.
uint32_t floatBits(float value);
