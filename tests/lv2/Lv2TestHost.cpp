/*
 * Implements the test host's two layers over lilv. The world loads one bundle and hands out
 * numeric ids for URIs through the map and unmap callbacks in its feature list. An instance looks
 * up its plug-in in that world, gives the ports buffers it owns, and then runs blocks that read
 * and write those buffers. State travels either through the plug-in's own interface, with one
 * property copied to or from a byte vector, or through lilv, with callbacks that reach the control
 * buffers by symbol. An instance keeps a reference to its world, so the world has to outlive it.
 */
#include "Lv2TestHost.h"

#include <lv2/atom/atom.h>

#include <cstring>

// Copies the representation instead of converting the value: 1.0f gives 0x3F800000. Comparing the
// results tells 0.0f from -0.0f and lets two equal NaN patterns match, which == on floats does
// not.
uint32_t floatBits(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

Lv2World::Lv2World() {
    lilvWorld = lilv_world_new();
    std::string bundle = TZM_LV2_BUNDLE;
    // A bundle URI has to end in a slash, or lilv does not treat it as a directory to resolve the
    // manifest in. back() needs a non-empty path.
    if (bundle.back() != '/') bundle += '/';
    LilvNode* bundleNode = lilv_new_file_uri(lilvWorld, nullptr, bundle.c_str());
    lilv_world_load_bundle(lilvWorld, bundleNode);
    lilv_node_free(bundleNode);
    // Both features carry this object's address as their handle, and the entries below point at
    // members, so the object must stay where it was built; copying is deleted in the class.
    mapFeature = {this, &Lv2World::mapUri};
    unmapFeature = {this, &Lv2World::unmapUri};
    mapEntry = {LV2_URID__map, &mapFeature};
    unmapEntry = {LV2_URID__unmap, &unmapFeature};
    featureList[0] = &mapEntry;
    featureList[1] = &unmapEntry;
    featureList[2] = nullptr;
}

Lv2World::~Lv2World() {
    lilv_world_free(lilvWorld);
}

// The node is just the search key and is freed here. The plug-in found belongs to the lilv world
// and must not be freed by the caller; an unknown URI gives null.
const LilvPlugin* Lv2World::plugin(const char* text) const {
    LilvNode* node = uri(text);
    const LilvPlugin* found = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(lilvWorld), node);
    lilv_node_free(node);
    return found;
}

LV2_URID Lv2World::urid(const char* text) {
    return mapUri(this, text);
}

// Ids are positions in names plus one, because LV2 reserves 0 for "no URID". The first URI makes
// names one entry long and gets id 1; asking for it again finds it in ids and returns 1. Entries
// are never removed, so an id keeps its meaning for the life of the world.
LV2_URID Lv2World::mapUri(LV2_URID_Map_Handle handle, const char* uri) {
    auto* self = static_cast<Lv2World*>(handle);
    const auto found = self->ids.find(uri);
    if (found != self->ids.end()) return found->second;
    self->names.emplace_back(uri);
    const auto id = static_cast<LV2_URID>(self->names.size());
    self->ids.emplace(uri, id);
    return id;
}

// The inverse of mapUri: id 1 reads names[0]. Id 0 and ids not yet given out answer null.
const char* Lv2World::unmapUri(LV2_URID_Unmap_Handle handle, LV2_URID urid) {
    auto* self = static_cast<Lv2World*>(handle);
    return urid >= 1 && urid <= self->names.size() ? self->names[urid - 1].c_str() : nullptr;
}

namespace {
const LV2_Feature* const kNoFeatures[] = {nullptr};
} // namespace

Lv2Instance::Lv2Instance(Lv2World& worldIn, const char* pluginUri, double rate, bool withFeatures,
                         uint32_t blockCapacity)
    : Lv2Instance(worldIn, pluginUri, rate, withFeatures ? worldIn.features() : kNoFeatures, blockCapacity) {}

// Builds in an order the rest relies on: find the plug-in, instantiate it, then size the buffers
// and connect each port by its class. Either early return leaves instance null, which ok()
// reports; the port lists are then empty and the other calls must not be used.
Lv2Instance::Lv2Instance(Lv2World& worldIn, const char* pluginUri, double rate,
                         const LV2_Feature* const* features, uint32_t blockCapacity)
    : world(worldIn) {
    lilvPlugin = world.plugin(pluginUri);
    if (!lilvPlugin) return;
    instance = lilv_plugin_instantiate(lilvPlugin, rate, features);
    if (!instance) return;
    chunkType = world.urid(LV2_ATOM__Chunk);
    const uint32_t count = lilv_plugin_get_num_ports(lilvPlugin);
    // Sized once for all ports before the first connection, since the plug-in keeps the addresses
    // of these elements; growing the vector later would leave it with dangling pointers.
    controls.assign(count, 0.0f);
    std::vector<float> minimum(count), maximum(count), standard(count);
    lilv_plugin_get_port_ranges_float(lilvPlugin, minimum.data(), maximum.data(), standard.data());
    LilvNode* audio = world.uri(LILV_URI_AUDIO_PORT);
    LilvNode* control = world.uri(LILV_URI_CONTROL_PORT);
    LilvNode* input = world.uri(LILV_URI_INPUT_PORT);
    LilvNode* atom = world.uri(LV2_ATOM__AtomPort);
    for (uint32_t i = 0; i < count; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(lilvPlugin, i);
        symbols[lilv_node_as_string(lilv_port_get_symbol(lilvPlugin, port))] = i;
        if (lilv_port_is_a(lilvPlugin, port, audio)) {
            auto& list = lilv_port_is_a(lilvPlugin, port, input) ? inputs : outputs;
            list.emplace_back(blockCapacity, 0.0f);
            lilv_instance_connect_port(instance, i, list.back().data());
        } else if (lilv_port_is_a(lilvPlugin, port, control)) {
            // lilv reports a missing default as NaN, the one value that differs from itself; such
            // a port starts at 0.
            controls[i] = standard[i] == standard[i] ? standard[i] : 0.0f;
            lilv_instance_connect_port(instance, i, &controls[i]);
        } else if (lilv_port_is_a(lilvPlugin, port, atom)) {
            // The atom port starts unconnected, as with a host that ignores it, until
            // connectNotify supplies a buffer.
            notifyPort = i;
            lilv_instance_connect_port(instance, i, nullptr);
        }
    }
    // Audio vectors were grown while connecting: connect them again at their final places.
    uint32_t in = 0, out = 0;
    // Walks the ports in the same index order as the first pass, so the counters in and out pick
    // the vector that was added for each port.
    for (uint32_t i = 0; i < count; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(lilvPlugin, i);
        if (!lilv_port_is_a(lilvPlugin, port, audio)) continue;
        float* buffer = lilv_port_is_a(lilvPlugin, port, input) ? inputs[in++].data() : outputs[out++].data();
        lilv_instance_connect_port(instance, i, buffer);
    }
    lilv_node_free(audio);
    lilv_node_free(control);
    lilv_node_free(input);
    lilv_node_free(atom);
    // Null when the plug-in offers no state interface; save and restore below call through it
    // unchecked, so ask hasStateInterface first where that is in doubt.
    stateInterface = static_cast<const LV2_State_Interface*>(
        lilv_instance_get_extension_data(instance, LV2_STATE__interface));
}

Lv2Instance::~Lv2Instance() {
    if (instance) lilv_instance_free(instance);
}

// Null for an unknown symbol and for the atom port, whose slot in controls is not connected to
// anything. set and get dereference the result, so they need a symbol that exists.
float* Lv2Instance::control(const std::string& symbol) {
    const auto found = symbols.find(symbol);
    return found == symbols.end() || found->second == notifyPort ? nullptr : &controls[found->second];
}

void Lv2Instance::connectNotify(bool connect) {
    if (notifyPort == UINT32_MAX) return;
    // Connecting offers 4096 bytes less the 8-byte atom header, so 4088. Disconnecting empties the
    // vector, which also makes run skip the header.
    notify.assign(connect ? 4096 : 0, 0);
    notifyCapacity = connect ? static_cast<uint32_t>(notify.size() - sizeof(LV2_Atom)) : 0;
    lilv_instance_connect_port(instance, notifyPort, connect ? notify.data() : nullptr);
}

void Lv2Instance::connectNotify(uint32_t capacity, uint32_t guardBytes) {
    if (notifyPort == UINT32_MAX) return;
    // A new vector, allocated at exactly this size: the address sanitizer sees a write past it.
    std::vector<uint8_t>(sizeof(LV2_Atom) + capacity + guardBytes, 0xA5).swap(notify);
    notifyCapacity = capacity;
    lilv_instance_connect_port(instance, notifyPort, notify.data());
}

// Starts at the first byte behind the header and the offered capacity. With no guard bytes the
// loop has nothing to check and the answer is true.
bool Lv2Instance::notifyGuardIntact() const {
    for (size_t n = sizeof(LV2_Atom) + notifyCapacity; n < notify.size(); ++n)
        if (notify[n] != 0xA5) return false;
    return true;
}

// From here on the plug-in uses the caller's buffer, which must live as long as the connection.
// control, set, get and the lilv callbacks still address the instance's own slot, which the
// plug-in no longer sees.
void Lv2Instance::connectControl(const std::string& symbol, float* buffer) {
    const auto found = symbols.find(symbol);
    if (found != symbols.end() && found->second != notifyPort)
        lilv_instance_connect_port(instance, found->second, buffer);
}

void Lv2Instance::run(uint32_t frames) {
    if (!notify.empty()) {
        // The header only: the room behind it is the plug-in's to write.
        LV2_Atom header{notifyCapacity, chunkType};
        std::memcpy(notify.data(), &header, sizeof header);
    }
    lilv_instance_run(instance, frames);
}

namespace {

// What storeOne needs through its untyped handle: where to copy the property, which key to wait
// for, and how often it came.
struct StoreTarget {
    std::vector<uint8_t>* bytes;
    LV2_URID* type;
    LV2_URID key;
    int stored = 0;
};

LV2_State_Status storeOne(LV2_State_Handle handle, uint32_t key, const void* value, size_t size,
                          uint32_t type, uint32_t) {
    auto* target = static_cast<StoreTarget*>(handle);
    if (key != target->key) return LV2_STATE_SUCCESS; // other properties: lilv's round trips keep them
    const auto* bytes = static_cast<const uint8_t*>(value);
    // Copied at once, because the value pointer need not stay valid after the callback returns.
    target->bytes->assign(bytes, bytes + size);
    *target->type = type;
    ++target->stored;
    return LV2_STATE_SUCCESS;
}

// The reading counterpart of StoreTarget; it borrows the bytes, which must outlive the restore
// call.
struct RetrieveSource {
    const std::vector<uint8_t>* bytes;
    LV2_URID type;
    LV2_URID key;
};

const void* retrieveOne(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                        uint32_t* flags) {
    auto* source = static_cast<RetrieveSource*>(handle);
    // Null tells the plug-in that the property is not in the state.
    if (key != source->key) return nullptr;
    *size = source->bytes->size();
    *type = source->type;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return source->bytes->data();
}

} // namespace

LV2_State_Status Lv2Instance::save(std::vector<uint8_t>& bytes, LV2_URID& type) {
    StoreTarget target{&bytes, &type, world.urid("urn:tzm:deesser:state")};
    const LV2_State_Status status =
        stateInterface->save(lilv_instance_get_handle(instance), storeOne, &target,
                             LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    // A save that claims success must have stored the record exactly once; zero or two stores
    // become an error. A failure of the plug-in's own is passed on unchanged.
    return status == LV2_STATE_SUCCESS && target.stored != 1 ? LV2_STATE_ERR_UNKNOWN : status;
}

// Offers the bytes under the same key that save listens for, with a type the caller may choose
// freely.
LV2_State_Status Lv2Instance::restore(const std::vector<uint8_t>& bytes, LV2_URID type) {
    RetrieveSource source{&bytes, type, world.urid("urn:tzm:deesser:state")};
    return stateInterface->restore(lilv_instance_get_handle(instance), retrieveOne, &source, 0, nullptr);
}

// Gives lilv the address of the live value, not a copy. Null leaves a port out: outputs such as
// meters show results and are not part of a session.
const void* Lv2Instance::getPortValue(const char* symbol, void* user, uint32_t* size, uint32_t* type) {
    auto* self = static_cast<Lv2Instance*>(user);
    const auto found = self->symbols.find(symbol);
    if (found == self->symbols.end() || found->second == self->notifyPort) return nullptr;
    const LilvPort* port = lilv_plugin_get_port_by_index(self->lilvPlugin, found->second);
    LilvNode* input = self->world.uri(LILV_URI_INPUT_PORT);
    LilvNode* control = self->world.uri(LILV_URI_CONTROL_PORT);
    const bool stored =
        lilv_port_is_a(self->lilvPlugin, port, input) && lilv_port_is_a(self->lilvPlugin, port, control);
    lilv_node_free(input);
    lilv_node_free(control);
    if (!stored) return nullptr;
    *size = sizeof(float);
    *type = self->world.urid(LV2_ATOM__Float);
    return &self->controls[found->second];
}

LilvState* Lv2Instance::saveWithLilv() {
    // As a host saves a session: the input control ports and the plug-in's own state.
    return lilv_state_new_from_instance(lilvPlugin, instance, world.map(), nullptr, nullptr, nullptr, nullptr,
                                        &Lv2Instance::getPortValue, this, 0, nullptr);
}

void Lv2Instance::setPortValue(const char* symbol, void* user, const void* value, uint32_t size, uint32_t) {
    auto* self = static_cast<Lv2Instance*>(user);
    // Values of another size are ignored rather than converted, and so are symbols without a
    // control slot.
    if (size != sizeof(float)) return;
    if (float* port = self->control(symbol)) std::memcpy(port, value, sizeof(float));
}

void Lv2Instance::restoreWithLilv(const LilvState* state, bool setPorts) {
    // As Ardour restores a session: no port setter, flags 0, no features.
    lilv_state_restore(state, instance, setPorts ? &Lv2Instance::setPortValue : nullptr, this, 0, nullptr);
}
