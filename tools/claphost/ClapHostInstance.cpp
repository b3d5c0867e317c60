// The test host's instances: create, the lifecycle, process calls with their event lists, the
// parameters, and state through streams that move a few bytes per call.
#include "ClapHost.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace claphost {

namespace {

// Event lists.
uint32_t inputSize(const clap_input_events* list) {
    // The ctx pointer was set to the owning InputEvents by its constructor; the C table has no
    // other way back to the object.
    return static_cast<const InputEvents*>(list->ctx)->size();
}
const clap_event_header* inputGet(const clap_input_events* list, uint32_t index) {
    return static_cast<const InputEvents*>(list->ctx)->at(index);
}
// Copies the fields a test looks at into a plain Event, so nothing refers to the plug-in's memory
// after the call. A null event or the refuse switch gives false and stores nothing.
bool outputPush(const clap_output_events* list, const clap_event_header* event) {
    auto* out = static_cast<OutputEvents*>(list->ctx);
    if (out->refuse || !event) return false;
    // Kinds without a parameter keep the invalid id and NaN; a gesture gets its id but keeps NaN,
    // as it has no value.
    OutputEvents::Event e{event->type, event->time, CLAP_INVALID_ID,
                          std::numeric_limits<double>::quiet_NaN()};
    // The size is checked before the cast, so a short event isn't read past its end; it is still
    // stored, with the default id and value.
    if (event->type == CLAP_EVENT_PARAM_VALUE && event->size >= sizeof(clap_event_param_value)) {
        const auto* v = reinterpret_cast<const clap_event_param_value*>(event);
        e.id = v->param_id;
        e.value = v->value;
    } else if ((event->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ||
                event->type == CLAP_EVENT_PARAM_GESTURE_END) &&
               event->size >= sizeof(clap_event_param_gesture)) {
        e.id = reinterpret_cast<const clap_event_param_gesture*>(event)->param_id;
    }
    out->events.push_back(e);
    return true;
}

// Streams that move at most `chunk` bytes per call.
struct MemoryStream {
    // Saving uses bytes and loading uses input; the other pointer is null. A chunk of 0 means no
    // limit.
    std::vector<uint8_t>* bytes;
    const std::vector<uint8_t>* input;
    size_t position = 0;
    size_t chunk = 0;
};
// Short reads force the plug-in to loop. With 10 bytes stored and a chunk of 4, requests for 16
// bytes return 4, 4, 2 and then 0, which marks the end.
int64_t streamRead(const clap_istream* stream, void* buffer, uint64_t size) {
    auto* s = static_cast<MemoryStream*>(stream->ctx);
    // The position never passes the input's size, so the subtraction can't wrap.
    size_t n = std::min<size_t>(static_cast<size_t>(size), s->input->size() - s->position);
    if (s->chunk) n = std::min(n, s->chunk);
    if (n) std::memcpy(buffer, s->input->data() + s->position, n);
    s->position += n;
    return static_cast<int64_t>(n);
}
// Takes the first n bytes and reports n; the plug-in has to offer the rest again. With a chunk of
// 4, a write of 10 bytes needs three calls: 4, 4 and 2.
int64_t streamWrite(const clap_ostream* stream, const void* buffer, uint64_t size) {
    auto* s = static_cast<MemoryStream*>(stream->ctx);
    size_t n = static_cast<size_t>(size);
    if (s->chunk) n = std::min(n, s->chunk);
    const auto* b = static_cast<const uint8_t*>(buffer);
    s->bytes->insert(s->bytes->end(), b, b + n);
    return static_cast<int64_t>(n);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Events

InputEvents::InputEvents() {
    // The record holds this object's address, so the object must not move while a plug-in uses the
    // list.
    record.ctx = this;
    record.size = inputSize;
    record.get = inputGet;
}

void InputEvents::paramValue(uint32_t time, clap_id id, double value, void* cookie, uint16_t space) {
    clap_event_param_value e{};
    e.header = {sizeof e, time, space, CLAP_EVENT_PARAM_VALUE, 0};
    e.param_id = id;
    e.cookie = cookie;
    // In CLAP, -1 is the wildcard for note, port, channel and key, so the value applies to the
    // parameter as a whole.
    e.note_id = -1;
    e.port_index = -1;
    e.channel = -1;
    e.key = -1;
    e.value = value;
    add(e.header);
}

// Copies event.size bytes from the header's address, so the header must be the start of a complete
// event of that size. Events of different kinds can then share one list without being cut down to
// their header.
void InputEvents::add(const clap_event_header& event) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&event);
    events.emplace_back(bytes, bytes + event.size);
}

// An index past the end gives null. The pointer leads into the stored bytes and is invalid after
// clear().
const clap_event_header* InputEvents::at(uint32_t index) const {
    return index < events.size() ? reinterpret_cast<const clap_event_header*>(events[index].data()) : nullptr;
}

OutputEvents::OutputEvents() {
    record.ctx = this;
    record.try_push = outputPush;
}

// ---------------------------------------------------------------------------------------------
// Instance

std::unique_ptr<Instance> Instance::create(const Module& module, Host& host, const std::string& id,
                                           std::string& error) {
    const clap_plugin_factory* factory = module.pluginFactory();
    if (!factory) {
        error = "no plug-in factory";
        return nullptr;
    }
    std::unique_ptr<Instance> instance(new Instance(host));
    // The plug-in keeps using the host's record for as long as it lives, so the Host must outlive
    // the Instance.
    instance->clap = factory->create_plugin(factory, host.record(), id.c_str());
    if (!instance->clap) {
        error = "create_plugin(" + id + ") failed";
        return nullptr;
    }
    if (!instance->clap->init(instance->clap)) {
        error = "init failed";
        // A plug-in whose init failed must still be destroyed. Clearing the pointer afterwards
        // keeps the destructor, which runs on return, from destroying it twice.
        instance->clap->destroy(instance->clap);
        instance->clap = nullptr;
        return nullptr;
    }
    return instance;
}

// Undoes the lifecycle in reverse, skipping steps that weren't reached: stop processing,
// deactivate, destroy.
Instance::~Instance() {
    if (!clap) return;
    if (processing) stopProcessing();
    if (active) deactivate();
    clap->destroy(clap);
}

bool Instance::activate(double rate, uint32_t minFrames, uint32_t maxFrames) {
    // The plug-in's answer becomes the state, so after a refused activation the destructor doesn't
    // deactivate.
    active = clap->activate(clap, rate, minFrames, maxFrames);
    return active;
}

void Instance::deactivate() {
    clap->deactivate(clap);
    active = false;
    processing = false;
}

bool Instance::startProcessing() {
    // CLAP requires start, stop and process on the audio thread. The scope makes this thread
    // answer as one until the method returns.
    Host::AudioThread audio;
    processing = clap->start_processing(clap);
    return processing;
}

void Instance::stopProcessing() {
    Host::AudioThread audio;
    clap->stop_processing(clap);
    processing = false;
}

// Builds one input and one output port on the stack and makes a single process call; everything it
// points to is valid just for that call. The two process overloads pick the sample type.
template <typename Sample>
clap_process_status Instance::run(uint32_t frames, Sample* const* in, Sample* const* out, uint32_t channels,
                                  const InputEvents* events, OutputEvents* outEvents) {
    Host::AudioThread audio;
    // Stand in when the caller passes no lists, since the plug-in is always given both; what it
    // pushes into sink is dropped.
    InputEvents none;
    OutputEvents sink;
    clap_audio_buffer input{}, output{};
    input.channel_count = output.channel_count = channels;
    // Fills the pointer of the matching width; the other one stays null from the value
    // initialisation.
    if constexpr (sizeof(Sample) == sizeof(float)) {
        input.data32 = const_cast<float**>(in);
        output.data32 = const_cast<float**>(out);
    } else {
        input.data64 = const_cast<double**>(in);
        output.data64 = const_cast<double**>(out);
    }
    clap_event_transport transport{};
    transport.header = {sizeof transport, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_IS_PLAYING;
    transport.tempo = 120.0;
    transport.tsig_num = 4;
    transport.tsig_denom = 4;
    clap_process p{};
    p.steady_time = steadyTime;
    p.frames_count = frames;
    p.transport = &transport;
    p.audio_inputs = &input;
    p.audio_outputs = &output;
    p.audio_inputs_count = 1;
    p.audio_outputs_count = 1;
    p.in_events = (events ? events : &none)->list();
    p.out_events = (outEvents ? outEvents : &sink)->list();
    // The block already holds the old time, so this sets the start of the next one: three calls of
    // 512 frames see 0, 512 and 1024. It advances whatever status the plug-in returns.
    steadyTime += frames;
    return clap->process(clap, &p);
}

clap_process_status Instance::process(uint32_t frames, float* const* in, float* const* out, uint32_t channels,
                                      const InputEvents* events, OutputEvents* outEvents) {
    return run<float>(frames, in, out, channels, events, outEvents);
}

clap_process_status Instance::process(uint32_t frames, double* const* in, double* const* out,
                                      uint32_t channels, const InputEvents* events, OutputEvents* outEvents) {
    return run<double>(frames, in, out, channels, events, outEvents);
}

void Instance::flush(const InputEvents* events, OutputEvents* outEvents) {
    const auto* params = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    if (!params) return;
    InputEvents none;
    OutputEvents sink;
    // CLAP wants flush on the audio thread while the plug-in is active and on the main thread
    // otherwise, so the scope is opened in the first case alone.
    if (active) {
        Host::AudioThread audio;
        params->flush(clap, (events ? events : &none)->list(), (outEvents ? outEvents : &sink)->list());
    } else {
        params->flush(clap, (events ? events : &none)->list(), (outEvents ? outEvents : &sink)->list());
    }
}

uint32_t Instance::paramCount() const {
    const auto* params = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    return params ? params->count(clap) : 0;
}

bool Instance::paramInfo(uint32_t index, clap_param_info& info) const {
    const auto* params = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    return params && params->get_info(clap, index, &info);
}

// A linear search with an exact, case-sensitive comparison; if two parameters share a name, the
// lower index wins. Parameters whose info can't be read are skipped.
clap_id Instance::paramId(const std::string& name) const {
    for (uint32_t i = 0; i < paramCount(); ++i) {
        clap_param_info info{};
        if (paramInfo(i, info) && name == info.name) return info.id;
    }
    return CLAP_INVALID_ID;
}

double Instance::value(clap_id id) const {
    const auto* params = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    double v = std::numeric_limits<double>::quiet_NaN();
    // Returns a new NaN rather than v, because a failing get_value may have written to v.
    if (!params || !params->get_value(clap, id, &v)) return std::numeric_limits<double>::quiet_NaN();
    return v;
}

// Also checks that the plug-in respects the buffer it is given. With a capacity of 8 the buffer
// has 24 bytes, and bytes 8 to 23 must still hold the fill value afterwards; a change there counts
// as failure even if the plug-in reported success.
bool Instance::text(clap_id id, double v, std::string& out, uint32_t capacity) const {
    const auto* params = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    std::vector<char> buffer(capacity + 16, '\x7f'); // past the capacity stays untouched
    if (!params || !params->value_to_text(clap, id, v, buffer.data(), capacity)) return false;
    for (size_t i = capacity; i < buffer.size(); ++i)
        if (buffer[i] != '\x7f') return false;
    // The terminator must lie within the capacity; otherwise the assignment below would read on
    // into the guard bytes.
    if (std::memchr(buffer.data(), 0, capacity) == nullptr) return false;
    out = buffer.data();
    return true;
}

bool Instance::parse(clap_id id, const std::string& t, double& v) const {
    const auto* params = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    return params && params->text_to_value(clap, id, t.c_str(), &v);
}

bool Instance::save(std::vector<uint8_t>& bytes, size_t chunk) const {
    const auto* state = extension<clap_plugin_state>(CLAP_EXT_STATE);
    if (!state) return false;
    // Old contents go first because streamWrite appends. Without a state extension the method has
    // already returned and bytes is unchanged.
    bytes.clear();
    MemoryStream s{&bytes, nullptr, 0, chunk};
    const clap_ostream stream{&s, streamWrite};
    return state->save(clap, &stream);
}

bool Instance::load(const std::vector<uint8_t>& bytes, size_t chunk) const {
    const auto* state = extension<clap_plugin_state>(CLAP_EXT_STATE);
    if (!state) return false;
    // Reading starts at position 0 on each call, so the same bytes can be loaded repeatedly.
    MemoryStream s{nullptr, &bytes, 0, chunk};
    const clap_istream stream{&s, streamRead};
    return state->load(clap, &stream);
}

bool Instance::loadPreset(const std::string& key) const {
    const auto* preset = extension<clap_plugin_preset_load>(CLAP_EXT_PRESET_LOAD);
    // Presets of the plug-in location kind live inside the plug-in, so the location is null and
    // the key alone selects one.
    return preset && preset->from_location(clap, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, key.c_str());
}

} // namespace claphost
