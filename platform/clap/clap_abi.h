// The binary interface between a CLAP host and a plug-in (CLAP 1.2, compatible with 1.x hosts) on
// 64-bit targets: the entry record, the factories, the plug-in and host records, processing and
// events, and the extensions an audio effect with a panel uses. Plain C records with natural
// alignment; every size and offset below is pinned by a static assertion and holds for Linux x86_64
// and Windows x64 alike (only the width of the X11 window member of clap_window differs, inside an
// 8-byte union).
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// ---------------------------------------------------------------------------------------------
// Basics

struct clap_version_t {
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
};

constexpr uint32_t CLAP_VERSION_MAJOR = 1;
constexpr uint32_t CLAP_VERSION_MINOR = 2;
constexpr uint32_t CLAP_VERSION_REVISION = 10;
constexpr clap_version_t CLAP_VERSION = {CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION};
// Versions with major >= 1 are compatible with each other.
constexpr bool clap_version_is_compatible(const clap_version_t& v) {
    // Minor and revision are ignored, so 1.0.0 and 1.2.10 both pass while 0.26.0 fails. Version
    // fields can therefore differ between host and plug-in without a refusal.
    return v.major >= 1;
}

using clap_id = uint32_t;
// All bits set marks "no id", which leaves 0 free as an ordinary id. Test against this constant
// rather than against zero.
constexpr clap_id CLAP_INVALID_ID = 0xFFFFFFFFu;
// These two sizes are part of the binary layout, because the info records embed arrays of this
// length. The terminating zero counts too, so a name holds at most 255 bytes of text.
constexpr uint32_t CLAP_NAME_SIZE = 256;
constexpr uint32_t CLAP_PATH_SIZE = 1024;

// ---------------------------------------------------------------------------------------------
// Entry and plug-in factory

struct clap_plugin_entry {
    // The version takes 12 bytes and the pointers need 8-byte alignment, so 4 bytes of padding
    // follow and init lands at offset 16.
    clap_version_t clap_version;
    // The host calls init before get_factory, and calls deinit only after an init that returned
    // true.
    bool (*init)(const char* plugin_path);
    void (*deinit)(void);
    // The result is untyped: the caller casts it to the factory record that belongs to factory_id,
    // and null means that factory is not offered.
    const void* (*get_factory)(const char* factory_id);
};

// The host keeps reading these strings through the pointers, so they must outlive the call that
// hands out the descriptor. Static storage is the simple way to meet that.
struct clap_plugin_descriptor {
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    // An array of strings closed by a null pointer. There is no count, so leaving out the final
    // null makes the host read past the end.
    const char* const* features;
};

// Declared ahead because the factory's signatures name both records before their definitions
// appear.
struct clap_host;
struct clap_plugin;

struct clap_plugin_factory {
    uint32_t (*get_plugin_count)(const clap_plugin_factory* factory);
    // Valid indices run from 0 to get_plugin_count minus 1. The id in the returned descriptor is
    // what the host later passes to create_plugin.
    const clap_plugin_descriptor* (*get_plugin_descriptor)(const clap_plugin_factory* factory,
                                                           uint32_t index);
    // Creation only builds the record. The plug-in may keep the host pointer but must wait for its
    // own init before calling through it. Null reports an unknown id or a failure.
    const clap_plugin* (*create_plugin)(const clap_plugin_factory* factory, const clap_host* host,
                                        const char* plugin_id);
};

constexpr const char* CLAP_PLUGIN_FACTORY_ID = "clap.plugin-factory";

// ---------------------------------------------------------------------------------------------
// Processing and events

struct clap_event_header {
    // Byte size of the whole event including this header, for example 56 for
    // clap_event_param_value. It lets a reader copy or skip an event whose type it does not know.
    uint32_t size;
    // Offset in frames from the start of the current block, so a block of 512 frames carries times
    // 0 to 511. Events in a list are ordered by this field.
    uint32_t time;
    uint16_t space_id;
    // The number has meaning only together with space_id. Check for the core space first, then the
    // type, and only then cast the header to a larger record.
    uint16_t type;
    uint32_t flags;
};

constexpr uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;
constexpr uint32_t CLAP_EVENT_IS_LIVE = 1u << 0;
constexpr uint32_t CLAP_EVENT_DONT_RECORD = 1u << 1;

// These numbers cross the binary boundary and must not be renumbered. Several types share a
// record: 0 to 3 use clap_event_note, and 7 and 8 use clap_event_param_gesture.
constexpr uint16_t CLAP_EVENT_NOTE_ON = 0;
constexpr uint16_t CLAP_EVENT_NOTE_OFF = 1;
constexpr uint16_t CLAP_EVENT_NOTE_CHOKE = 2;
constexpr uint16_t CLAP_EVENT_NOTE_END = 3;
constexpr uint16_t CLAP_EVENT_NOTE_EXPRESSION = 4;
constexpr uint16_t CLAP_EVENT_PARAM_VALUE = 5;
constexpr uint16_t CLAP_EVENT_PARAM_MOD = 6;
constexpr uint16_t CLAP_EVENT_PARAM_GESTURE_BEGIN = 7;
constexpr uint16_t CLAP_EVENT_PARAM_GESTURE_END = 8;
constexpr uint16_t CLAP_EVENT_TRANSPORT = 9;
constexpr uint16_t CLAP_EVENT_MIDI = 10;
constexpr uint16_t CLAP_EVENT_MIDI_SYSEX = 11;
constexpr uint16_t CLAP_EVENT_MIDI2 = 12;

struct clap_event_param_value {
    // The header has to stay the first member. Lists pass events as header pointers, and the cast
    // to the full record works because both start at the same address.
    clap_event_header header;
    clap_id param_id;
    // The pointer the plug-in published in clap_param_info for this parameter, handed back to
    // spare a lookup. It may be null, so param_id must remain enough to find the parameter.
    void* cookie;
    // The note, port, channel and key fields narrow the event to particular voices, with -1 as the
    // wildcard. An event for the whole parameter carries -1 in each.
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    // key ends at byte 42 and a double needs 8-byte alignment, so 6 bytes of padding put value at
    // offset 48.
    double value;
};

struct clap_event_param_mod {
    clap_event_header header;
    clap_id param_id;
    void* cookie;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    // An offset applied on top of the parameter's value, not a replacement. With a value of 0.5
    // and an amount of 0.2 the plug-in works with 0.7, while the stored value stays 0.5.
    double amount;
};

// A begin and an end event bracket the user's drag, so the host can treat the value events between
// them as one edit. An unmatched begin can leave the host believing the control is still held.
struct clap_event_param_gesture {
    clap_event_header header;
    clap_id param_id;
};

using clap_beattime = int64_t;
using clap_sectime = int64_t;

// The first four bits say which transport fields hold data, and the remaining ones describe the
// play state. Test HAS_TEMPO before reading tempo, for example.
constexpr uint32_t CLAP_TRANSPORT_HAS_TEMPO = 1u << 0;
constexpr uint32_t CLAP_TRANSPORT_HAS_BEATS_TIMELINE = 1u << 1;
constexpr uint32_t CLAP_TRANSPORT_HAS_SECONDS_TIMELINE = 1u << 2;
constexpr uint32_t CLAP_TRANSPORT_HAS_TIME_SIGNATURE = 1u << 3;
constexpr uint32_t CLAP_TRANSPORT_IS_PLAYING = 1u << 4;
constexpr uint32_t CLAP_TRANSPORT_IS_RECORDING = 1u << 5;
constexpr uint32_t CLAP_TRANSPORT_IS_LOOP_ACTIVE = 1u << 6;
constexpr uint32_t CLAP_TRANSPORT_IS_WITHIN_PRE_ROLL = 1u << 7;

struct clap_event_transport {
    clap_event_header header;
    // Takes the CLAP_TRANSPORT bits. It is separate from header.flags, which takes the CLAP_EVENT
    // bits, and both use bit 0 for different things.
    uint32_t flags;
    // Beat and second positions are fixed-point integers scaled by 2 to the power 31, so 1.5 beats
    // is stored as 3221225472. Divide by that factor in double before using them.
    clap_beattime song_pos_beats;
    clap_sectime song_pos_seconds;
    double tempo;
    // Tempo change per sample, which applies until the next transport event. At 120 with an
    // increment of 0.001, the tempo 100 samples later is 120.1.
    double tempo_inc;
    clap_beattime loop_start_beats;
    clap_beattime loop_end_beats;
    clap_sectime loop_start_seconds;
    clap_sectime loop_end_seconds;
    clap_beattime bar_start;
    int32_t bar_number;
    uint16_t tsig_num;
    uint16_t tsig_denom;
};

struct clap_event_note {
    clap_event_header header;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    // The fields before it end at byte 26, so 6 bytes of padding place velocity at offset 32 and
    // bring the record to 40 bytes.
    double velocity;
};

struct clap_input_events {
    void* ctx;
    // Both functions take the list itself, through which the implementer reaches ctx. The caller
    // reads size first and passes get an index below it.
    uint32_t (*size)(const clap_input_events* list);
    // The event still belongs to the list. Copy whatever is needed beyond the current call instead
    // of keeping the pointer.
    const clap_event_header* (*get)(const clap_input_events* list, uint32_t index);
};

struct clap_output_events {
    void* ctx;
    // The list takes a copy, so the event may live on the caller's stack. False means it was not
    // accepted, for instance because the queue is full, and events must be pushed in time order.
    bool (*try_push)(const clap_output_events* list, const clap_event_header* event);
};

struct clap_audio_buffer {
    // An array of channel pointers, read as data32[channel][frame]. A buffer is delivered in
    // either 32-bit or 64-bit form, and the 64-bit one appears only for ports that announced
    // support for it.
    float** data32;
    double** data64;
    uint32_t channel_count;
    uint32_t latency;
    // Bit n says that channel n holds one value for the whole block, so 3 marks both channels of a
    // stereo buffer. It is a hint: the samples must be filled in regardless, and a plug-in that
    // writes varying output has to clear the bits.
    uint64_t constant_mask;
};

struct clap_process {
    // A running sample counter for the host's processing, or -1 when the host has none to give.
    int64_t steady_time;
    // Stays within the minimum and maximum given to activate, which is why buffers can be sized
    // there.
    uint32_t frames_count;
    // Null when the host runs without a transport, so test it before reading tempo or position.
    const clap_event_transport* transport;
    // The inputs are const and the outputs are not, yet with in-place processing both can point at
    // the same samples. Read a frame before overwriting it.
    const clap_audio_buffer* audio_inputs;
    clap_audio_buffer* audio_outputs;
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const clap_input_events* in_events;
    const clap_output_events* out_events;
};

using clap_process_status = int32_t;
// Zero is the error value, so a zero-initialised status reports failure. After an error the host
// discards the block's output.
constexpr clap_process_status CLAP_PROCESS_ERROR = 0;
// The values from here to SLEEP tell the host how soon it may stop calling process. SLEEP allows
// it to stop until a new event or an input change arrives.
constexpr clap_process_status CLAP_PROCESS_CONTINUE = 1;
constexpr clap_process_status CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2;
constexpr clap_process_status CLAP_PROCESS_TAIL = 3;
constexpr clap_process_status CLAP_PROCESS_SLEEP = 4;

// ---------------------------------------------------------------------------------------------
// Plug-in and host

struct clap_plugin {
    const clap_plugin_descriptor* desc;
    // Belongs to the plug-in. Callbacks receive only the clap_plugin pointer, so this is where
    // they recover their own object.
    void* plugin_data;
    // The first call after create_plugin, and the point from which host functions may be used. If
    // it returns false the host goes on to destroy the instance.
    bool (*init)(const clap_plugin* plugin);
    void (*destroy)(const clap_plugin* plugin);
    // Runs on the main thread and is the place to allocate for max_frames_count and derive values
    // from sample_rate. The order is activate, start_processing, process, stop_processing,
    // deactivate.
    bool (*activate)(const clap_plugin* plugin, double sample_rate, uint32_t min_frames_count,
                     uint32_t max_frames_count);
    void (*deactivate)(const clap_plugin* plugin);
    // Called on the audio thread, as are stop_processing, reset and process, so none of them
    // should allocate, lock or wait.
    bool (*start_processing)(const clap_plugin* plugin);
    void (*stop_processing)(const clap_plugin* plugin);
    // Clears running state such as filter memories and envelopes, while parameter values are kept.
    void (*reset)(const clap_plugin* plugin);
    clap_process_status (*process)(const clap_plugin* plugin, const clap_process* process);
    // The caller casts the result according to id, so the table returned must be exactly the
    // record for that id. Unknown ids get null.
    const void* (*get_extension)(const clap_plugin* plugin, const char* id);
    // The host's answer to request_callback. It is how work noticed on the audio thread gets moved
    // to the main thread.
    void (*on_main_thread)(const clap_plugin* plugin);
};

struct clap_host {
    clap_version_t clap_version;
    // Belongs to the host and must be left alone by the plug-in. Host functions find their own
    // object through it.
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    // Null means that the host lacks the extension, so test each table before calling through it.
    const void* (*get_extension)(const clap_host* host, const char* extension_id);
    // Asks the host to deactivate and reactivate the plug-in later. The request returns at once,
    // so nothing has changed yet when it does.
    void (*request_restart)(const clap_host* host);
    void (*request_process)(const clap_host* host);
    // May be called from any thread. The host responds with a later on_main_thread call.
    void (*request_callback)(const clap_host* host);
};

// ---------------------------------------------------------------------------------------------
// Extension ids

constexpr const char* CLAP_EXT_AUDIO_PORTS = "clap.audio-ports";
// Ids are matched by text, so use strcmp or a string_view. Comparing the pointers fails, because
// host and plug-in are separate binaries with their own copies.
constexpr const char* CLAP_EXT_PARAMS = "clap.params";
constexpr const char* CLAP_EXT_STATE = "clap.state";
constexpr const char* CLAP_EXT_LATENCY = "clap.latency";
constexpr const char* CLAP_EXT_THREAD_CHECK = "clap.thread-check";
constexpr const char* CLAP_EXT_LOG = "clap.log";
constexpr const char* CLAP_EXT_TIMER_SUPPORT = "clap.timer-support";
constexpr const char* CLAP_EXT_POSIX_FD_SUPPORT = "clap.posix-fd-support";
constexpr const char* CLAP_EXT_GUI = "clap.gui";
constexpr const char* CLAP_EXT_NOTE_PORTS = "clap.note-ports";
constexpr const char* CLAP_EXT_PRESET_LOAD = "clap.preset-load/2";
// The earlier spelling of the preset-load id. A get_extension that answers to both strings also
// serves hosts that know just this one.
constexpr const char* CLAP_EXT_PRESET_LOAD_COMPAT = "clap.preset-load.draft/2";
constexpr const char* CLAP_PRESET_DISCOVERY_FACTORY_ID = "clap.preset-discovery-factory/2";
constexpr const char* CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT = "clap.preset-discovery-factory/draft-2";

// ---------------------------------------------------------------------------------------------
// audio-ports

constexpr uint32_t CLAP_AUDIO_PORT_IS_MAIN = 1u << 0;
// Without this bit the host has to deliver 32-bit buffers on the port. PREFERS_64BITS only adds a
// preference to it.
constexpr uint32_t CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1u << 1;
constexpr uint32_t CLAP_AUDIO_PORT_PREFERS_64BITS = 1u << 2;
constexpr uint32_t CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1u << 3;

constexpr const char* CLAP_PORT_MONO = "mono";
constexpr const char* CLAP_PORT_STEREO = "stereo";

struct clap_audio_port_info {
    // Identifies the port independently of its index, which may shift when ports are rearranged.
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t flags;
    uint32_t channel_count;
    // One of the CLAP_PORT strings or null for an unspecified layout. It should agree with
    // channel_count: mono with 1, stereo with 2.
    const char* port_type;
    // Id of the port on the opposite side that may share its buffer with this one, or
    // CLAP_INVALID_ID when in-place processing is not offered.
    clap_id in_place_pair;
};

struct clap_plugin_audio_ports {
    // Inputs and outputs are numbered separately, so index 0 exists on both sides and is_input
    // tells them apart.
    uint32_t (*count)(const clap_plugin* plugin, bool is_input);
    bool (*get)(const clap_plugin* plugin, uint32_t index, bool is_input, clap_audio_port_info* info);
};

struct clap_host_audio_ports {
    bool (*is_rescan_flag_supported)(const clap_host* host, uint32_t flag);
    void (*rescan)(const clap_host* host, uint32_t flags);
};

// ---------------------------------------------------------------------------------------------
// params

constexpr uint32_t CLAP_PARAM_IS_STEPPED = 1u << 0;
constexpr uint32_t CLAP_PARAM_IS_PERIODIC = 1u << 1;
constexpr uint32_t CLAP_PARAM_IS_HIDDEN = 1u << 2;
constexpr uint32_t CLAP_PARAM_IS_READONLY = 1u << 3;
constexpr uint32_t CLAP_PARAM_IS_BYPASS = 1u << 4;
constexpr uint32_t CLAP_PARAM_IS_AUTOMATABLE = 1u << 5;
constexpr uint32_t CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID = 1u << 6;
constexpr uint32_t CLAP_PARAM_IS_AUTOMATABLE_PER_KEY = 1u << 7;
constexpr uint32_t CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL = 1u << 8;
constexpr uint32_t CLAP_PARAM_IS_AUTOMATABLE_PER_PORT = 1u << 9;
constexpr uint32_t CLAP_PARAM_IS_MODULATABLE = 1u << 10;
// The jump from bit 10 to bit 15 is deliberate: CLAP assigns bits 11 to 14 to the per-note
// modulation flags, so they are not free for other uses.
constexpr uint32_t CLAP_PARAM_REQUIRES_PROCESS = 1u << 15;
constexpr uint32_t CLAP_PARAM_IS_ENUM = 1u << 16;

// Bits for clap_host_params.rescan, from lightest to heaviest. RESCAN_ALL covers changes such as
// added or removed parameters, and needs the plug-in to be deactivated.
constexpr uint32_t CLAP_PARAM_RESCAN_VALUES = 1u << 0;
constexpr uint32_t CLAP_PARAM_RESCAN_TEXT = 1u << 1;
constexpr uint32_t CLAP_PARAM_RESCAN_INFO = 1u << 2;
constexpr uint32_t CLAP_PARAM_RESCAN_ALL = 1u << 3;

struct clap_param_info {
    // Hosts store automation against this id, so it must keep its meaning between versions of the
    // plug-in. The index passed to get_info is just a position in the list.
    clap_id id;
    uint32_t flags;
    void* cookie;
    char name[CLAP_NAME_SIZE];
    char module[CLAP_PATH_SIZE];
    // Events and get_value use this plain range, not a normalised 0 to 1. A range of -60 to 0
    // means that a value event carries -12 as such.
    double min_value;
    double max_value;
    double default_value;
};

struct clap_plugin_params {
    uint32_t (*count)(const clap_plugin* plugin);
    bool (*get_info)(const clap_plugin* plugin, uint32_t param_index, clap_param_info* param_info);
    // Looks up by id, whereas get_info goes by index. False signals an unknown id, and out_value
    // should then not be used.
    bool (*get_value)(const clap_plugin* plugin, clap_id param_id, double* out_value);
    // The capacity includes the terminating zero, so longer text must be cut to fit. With a
    // capacity of 8, at most 7 bytes of text can be written.
    bool (*value_to_text)(const clap_plugin* plugin, clap_id param_id, double value, char* out_buffer,
                          uint32_t out_buffer_capacity);
    // The reverse of value_to_text. Text that the plug-in has displayed should parse back, since
    // hosts let users edit it. False rejects the input.
    bool (*text_to_value)(const clap_plugin* plugin, clap_id param_id, const char* param_value_text,
                          double* out_value);
    // Carries parameter events while process is not running. It is never concurrent with process,
    // and it comes on the audio thread when the plug-in is active and on the main thread
    // otherwise.
    void (*flush)(const clap_plugin* plugin, const clap_input_events* in, const clap_output_events* out);
};

struct clap_host_params {
    void (*rescan)(const clap_host* host, uint32_t flags);
    void (*clear)(const clap_host* host, clap_id param_id, uint32_t flags);
    // Used when the panel has changed a value and no process call may be coming. The host then
    // arranges either a flush or a process call, where the events can be pushed.
    void (*request_flush)(const clap_host* host);
};

// ---------------------------------------------------------------------------------------------
// Streams and state

struct clap_istream {
    void* ctx;
    // Returns the bytes read, 0 at the end of the stream and -1 on error. A call may deliver less
    // than asked: for 100 bytes it can return 60, so loop for the remaining 40.
    int64_t (*read)(const clap_istream* stream, void* buffer, uint64_t size);
};

struct clap_ostream {
    void* ctx;
    // Returns the bytes written or -1 on error. Short writes are allowed, so advance the pointer
    // by the result and repeat until everything is out.
    int64_t (*write)(const clap_ostream* stream, const void* buffer, uint64_t size);
};

struct clap_plugin_state {
    bool (*save)(const clap_plugin* plugin, const clap_ostream* stream);
    // The data can come from another version of the plug-in or be cut short, so check it before
    // applying it and return false if it cannot be used.
    bool (*load)(const clap_plugin* plugin, const clap_istream* stream);
};

struct clap_host_state {
    // Tells the host that the state differs from what was last saved. Changes to parameter values
    // are already known to the host through their events.
    void (*mark_dirty)(const clap_host* host);
};

// ---------------------------------------------------------------------------------------------
// latency, thread-check, log

struct clap_plugin_latency {
    // In samples, so 48 at 48 kHz means 1 ms. The host uses it to line this plug-in up with other
    // tracks.
    uint32_t (*get)(const clap_plugin* plugin);
};

struct clap_host_latency {
    // Latency may change only during activate. An active plug-in that needs a new value asks for
    // request_restart first and reports the change when it is activated again.
    void (*changed)(const clap_host* host);
};

struct clap_host_thread_check {
    bool (*is_main_thread)(const clap_host* host);
    bool (*is_audio_thread)(const clap_host* host);
};

using clap_log_severity = int32_t;
constexpr clap_log_severity CLAP_LOG_DEBUG = 0;
constexpr clap_log_severity CLAP_LOG_INFO = 1;
constexpr clap_log_severity CLAP_LOG_WARNING = 2;
constexpr clap_log_severity CLAP_LOG_ERROR = 3;
constexpr clap_log_severity CLAP_LOG_FATAL = 4;
// This and the next value are not worse than FATAL. They say which side broke the rules, so a
// plain "severity at least ERROR" test catches them as well.
constexpr clap_log_severity CLAP_LOG_HOST_MISBEHAVING = 5;
constexpr clap_log_severity CLAP_LOG_PLUGIN_MISBEHAVING = 6;

struct clap_host_log {
    void (*log)(const clap_host* host, clap_log_severity severity, const char* msg);
};

// ---------------------------------------------------------------------------------------------
// timer-support and posix-fd-support

struct clap_plugin_timer_support {
    void (*on_timer)(const clap_plugin* plugin, clap_id timer_id);
};

struct clap_host_timer_support {
    // The host writes the new id to timer_id, and on_timer later receives it. The period is a
    // request that the host may lengthen. Keep the id, since unregister_timer needs it.
    bool (*register_timer)(const clap_host* host, uint32_t period_ms, clap_id* timer_id);
    bool (*unregister_timer)(const clap_host* host, clap_id timer_id);
};

// Bits that can be combined, both when registering and in on_fd. Read together with error is 1 + 4
// = 5, so test single bits rather than comparing for equality.
constexpr uint32_t CLAP_POSIX_FD_READ = 1u << 0;
constexpr uint32_t CLAP_POSIX_FD_WRITE = 1u << 1;
constexpr uint32_t CLAP_POSIX_FD_ERROR = 1u << 2;

struct clap_plugin_posix_fd_support {
    void (*on_fd)(const clap_plugin* plugin, int fd, uint32_t flags);
};

struct clap_host_posix_fd_support {
    // The plug-in still owns the descriptor. Unregister it before closing it, or the host keeps
    // polling a number that the system may already have reused.
    bool (*register_fd)(const clap_host* host, int fd, uint32_t flags);
    bool (*modify_fd)(const clap_host* host, int fd, uint32_t flags);
    bool (*unregister_fd)(const clap_host* host, int fd);
};

// ---------------------------------------------------------------------------------------------
// gui

constexpr const char* CLAP_WINDOW_API_X11 = "x11";
constexpr const char* CLAP_WINDOW_API_WIN32 = "win32";
constexpr const char* CLAP_WINDOW_API_WAYLAND = "wayland";
constexpr const char* CLAP_WINDOW_API_COCOA = "cocoa";

using clap_xwnd = unsigned long; // X11 Window id: 8 bytes on Linux, 4 on Windows
using clap_hwnd = void*;

struct clap_window {
    // Says which union member is set. Compare its text with the CLAP_WINDOW_API strings before
    // reading one, because the members overlap in memory.
    const char* api;
    union {
        void* cocoa;
        clap_xwnd x11;
        clap_hwnd win32;
        void* ptr;
    };
};

// The three flags fill bytes 0 to 2, and one byte of padding puts the first ratio field at offset
// 4. The ratio fields count only when preserve_aspect_ratio is true.
struct clap_gui_resize_hints {
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    uint32_t aspect_ratio_width;
    uint32_t aspect_ratio_height;
};

struct clap_plugin_gui {
    bool (*is_api_supported)(const clap_plugin* plugin, const char* api, bool is_floating);
    // Both pointers are outputs. The string stored through api must outlive the call, so point it
    // at one of the constants above.
    bool (*get_preferred_api)(const clap_plugin* plugin, const char** api, bool* is_floating);
    // Prepares the panel without showing it. An embedded panel then gets set_parent and a floating
    // one set_transient, and show comes after that.
    bool (*create)(const clap_plugin* plugin, const char* api, bool is_floating);
    void (*destroy)(const clap_plugin* plugin);
    // Not used with window systems that work in logical pixels, such as Cocoa. False means that
    // the scale was ignored.
    bool (*set_scale)(const clap_plugin* plugin, double scale);
    bool (*get_size)(const clap_plugin* plugin, uint32_t* width, uint32_t* height);
    bool (*can_resize)(const clap_plugin* plugin);
    bool (*get_resize_hints)(const clap_plugin* plugin, clap_gui_resize_hints* hints);
    // Reads the proposed size and overwrites it with the nearest one the panel can take. Nothing
    // is resized yet: the host passes the result to set_size.
    bool (*adjust_size)(const clap_plugin* plugin, uint32_t* width, uint32_t* height);
    bool (*set_size)(const clap_plugin* plugin, uint32_t width, uint32_t height);
    bool (*set_parent)(const clap_plugin* plugin, const clap_window* window);
    bool (*set_transient)(const clap_plugin* plugin, const clap_window* window);
    void (*suggest_title)(const clap_plugin* plugin, const char* title);
    bool (*show)(const clap_plugin* plugin);
    bool (*hide)(const clap_plugin* plugin);
};

struct clap_host_gui {
    void (*resize_hints_changed)(const clap_host* host);
    // True means that the host has accepted the request. The size may still be applied later, so
    // follow set_size rather than assuming the new size here.
    bool (*request_resize)(const clap_host* host, uint32_t width, uint32_t height);
    bool (*request_show)(const clap_host* host);
    bool (*request_hide)(const clap_host* host);
    // For floating windows closed by the user or a lost connection. With was_destroyed set, the
    // host still calls the plug-in's gui destroy to complete the teardown.
    void (*closed)(const clap_host* host, bool was_destroyed);
};

// ---------------------------------------------------------------------------------------------
// Presets: preset-load and the preset-discovery factory

constexpr uint32_t CLAP_PRESET_DISCOVERY_LOCATION_FILE = 0;
// For presets stored inside the plug-in binary. There is no path in this case, so location is null
// and load_key alone names the preset.
constexpr uint32_t CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN = 1;

// These bits go into the flags of a location or soundpack and into set_flags. They can be
// combined: factory content that is also a favourite is 1 + 8 = 9.
constexpr uint32_t CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT = 1u << 0;
constexpr uint32_t CLAP_PRESET_DISCOVERY_IS_USER_CONTENT = 1u << 1;
constexpr uint32_t CLAP_PRESET_DISCOVERY_IS_DEMO_CONTENT = 1u << 2;
constexpr uint32_t CLAP_PRESET_DISCOVERY_IS_FAVORITE = 1u << 3;

struct clap_plugin_preset_load {
    // load_key picks one preset from a container and may be null when a file holds a single
    // preset. Results are reported through clap_host_preset_load.
    bool (*from_location)(const clap_plugin* plugin, uint32_t location_kind, const char* location,
                          const char* load_key);
};

struct clap_host_preset_load {
    // os_error holds the system's error code when there is one, and 0 when the failure has another
    // cause, such as a malformed preset.
    void (*on_error)(const clap_host* host, uint32_t location_kind, const char* location,
                     const char* load_key, int32_t os_error, const char* msg);
    void (*loaded)(const clap_host* host, uint32_t location_kind, const char* location, const char* load_key);
};

struct clap_universal_plugin_id {
    // The plug-in format, "clap" for this one. The pair is needed because ids from different
    // formats could coincide.
    const char* abi;
    const char* id;
};

struct clap_preset_discovery_metadata_receiver {
    void* receiver_data;
    void (*on_error)(const clap_preset_discovery_metadata_receiver* receiver, int32_t os_error,
                     const char* error_message);
    // Starts a new preset, and the calls after it describe that preset until the next
    // begin_preset. False asks the provider to stop reporting.
    bool (*begin_preset)(const clap_preset_discovery_metadata_receiver* receiver, const char* name,
                         const char* load_key);
    void (*add_plugin_id)(const clap_preset_discovery_metadata_receiver* receiver,
                          const clap_universal_plugin_id* plugin_id);
    void (*set_soundpack_id)(const clap_preset_discovery_metadata_receiver* receiver,
                             const char* soundpack_id);
    void (*set_flags)(const clap_preset_discovery_metadata_receiver* receiver, uint32_t flags);
    void (*add_creator)(const clap_preset_discovery_metadata_receiver* receiver, const char* creator);
    void (*set_description)(const clap_preset_discovery_metadata_receiver* receiver, const char* description);
    // Seconds since the Unix epoch, with 0 for a time that is not known.
    void (*set_timestamps)(const clap_preset_discovery_metadata_receiver* receiver, uint64_t creation_time,
                           uint64_t modification_time);
    void (*add_feature)(const clap_preset_discovery_metadata_receiver* receiver, const char* feature);
    void (*add_extra_info)(const clap_preset_discovery_metadata_receiver* receiver, const char* key,
                           const char* value);
};

struct clap_preset_discovery_filetype {
    const char* name;
    const char* description;
    // Written without the dot. A null or empty extension matches every file.
    const char* file_extension;
};

struct clap_preset_discovery_location {
    uint32_t flags;
    const char* name;
    // Decides how location is read: a path for the FILE kind, null for the PLUGIN kind.
    uint32_t kind;
    const char* location;
};

struct clap_preset_discovery_soundpack {
    uint32_t flags;
    const char* id;
    const char* name;
    const char* description;
    const char* homepage_url;
    const char* vendor;
    const char* image_path;
    uint64_t release_timestamp;
};

struct clap_preset_discovery_provider_descriptor {
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
};

struct clap_preset_discovery_provider {
    // The host compares ids from this record with those listed by the factory, so it should be the
    // descriptor that get_descriptor returned.
    const clap_preset_discovery_provider_descriptor* desc;
    void* provider_data;
    // The provider declares its file types, locations and soundpacks to the indexer here. The scan
    // relies on these declarations and calls get_metadata for the locations found.
    bool (*init)(const clap_preset_discovery_provider* provider);
    void (*destroy)(const clap_preset_discovery_provider* provider);
    // Reports through the receiver instead of returning data, so one container file can yield
    // several presets. The receiver serves this call only and must not be kept.
    bool (*get_metadata)(const clap_preset_discovery_provider* provider, uint32_t location_kind,
                         const char* location,
                         const clap_preset_discovery_metadata_receiver* metadata_receiver);
    const void* (*get_extension)(const clap_preset_discovery_provider* provider, const char* extension_id);
};

struct clap_preset_discovery_indexer {
    clap_version_t clap_version;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    void* indexer_data;
    // Implemented by the host and called by the provider. False means that the declaration was
    // refused.
    bool (*declare_filetype)(const clap_preset_discovery_indexer* indexer,
                             const clap_preset_discovery_filetype* filetype);
    bool (*declare_location)(const clap_preset_discovery_indexer* indexer,
                             const clap_preset_discovery_location* location);
    bool (*declare_soundpack)(const clap_preset_discovery_indexer* indexer,
                              const clap_preset_discovery_soundpack* soundpack);
    const void* (*get_extension)(const clap_preset_discovery_indexer* indexer, const char* extension_id);
};

struct clap_preset_discovery_factory {
    uint32_t (*count)(const clap_preset_discovery_factory* factory);
    const clap_preset_discovery_provider_descriptor* (*get_descriptor)(
        const clap_preset_discovery_factory* factory, uint32_t index);
    // The indexer has to be remembered by the new provider, since init receives no other way to
    // reach it. Declarations wait until init.
    const clap_preset_discovery_provider* (*create)(const clap_preset_discovery_factory* factory,
                                                    const clap_preset_discovery_indexer* indexer,
                                                    const char* provider_id);
};

} // extern "C"

// ---------------------------------------------------------------------------------------------
// The layout, pinned: sizes and offsets of every record (identical on Linux x86_64 and Windows x64).

static_assert(sizeof(void*) == 8, "64-bit targets only");
// Without a one-byte bool the flags in clap_gui_resize_hints would move, and callbacks returning
// bool would disagree across the boundary.
static_assert(sizeof(bool) == 1);

// Three 4-byte fields with 4-byte alignment and no tail padding. Each record that starts with a
// version therefore gets its 4-byte gap from the pointer that follows.
static_assert(sizeof(clap_version_t) == 12);
static_assert(sizeof(clap_plugin_entry) == 40);
static_assert(offsetof(clap_plugin_entry, init) == 16);
static_assert(offsetof(clap_plugin_entry, deinit) == 24);
static_assert(offsetof(clap_plugin_entry, get_factory) == 32);

static_assert(sizeof(clap_plugin_factory) == 24);
static_assert(offsetof(clap_plugin_factory, get_plugin_descriptor) == 8);
static_assert(offsetof(clap_plugin_factory, create_plugin) == 16);

// 12 bytes of version, 4 of padding and nine 8-byte pointers: 16 + 72 = 88.
static_assert(sizeof(clap_plugin_descriptor) == 88);
static_assert(offsetof(clap_plugin_descriptor, id) == 16);
static_assert(offsetof(clap_plugin_descriptor, name) == 24);
static_assert(offsetof(clap_plugin_descriptor, vendor) == 32);
static_assert(offsetof(clap_plugin_descriptor, url) == 40);
static_assert(offsetof(clap_plugin_descriptor, manual_url) == 48);
static_assert(offsetof(clap_plugin_descriptor, support_url) == 56);
static_assert(offsetof(clap_plugin_descriptor, version) == 64);
static_assert(offsetof(clap_plugin_descriptor, description) == 72);
static_assert(offsetof(clap_plugin_descriptor, features) == 80);

// Twelve pointers of 8 bytes. Callers reach a function by its offset, so swapping two members of
// the same type would compile in the struct but call the wrong function. The offset checks catch
// that.
static_assert(sizeof(clap_plugin) == 96);
static_assert(offsetof(clap_plugin, plugin_data) == 8);
static_assert(offsetof(clap_plugin, init) == 16);
static_assert(offsetof(clap_plugin, destroy) == 24);
static_assert(offsetof(clap_plugin, activate) == 32);
static_assert(offsetof(clap_plugin, deactivate) == 40);
static_assert(offsetof(clap_plugin, start_processing) == 48);
static_assert(offsetof(clap_plugin, stop_processing) == 56);
static_assert(offsetof(clap_plugin, reset) == 64);
static_assert(offsetof(clap_plugin, process) == 72);
static_assert(offsetof(clap_plugin, get_extension) == 80);
static_assert(offsetof(clap_plugin, on_main_thread) == 88);

static_assert(sizeof(clap_host) == 88);
static_assert(offsetof(clap_host, host_data) == 16);
static_assert(offsetof(clap_host, name) == 24);
static_assert(offsetof(clap_host, vendor) == 32);
static_assert(offsetof(clap_host, url) == 40);
static_assert(offsetof(clap_host, version) == 48);
static_assert(offsetof(clap_host, get_extension) == 56);
static_assert(offsetof(clap_host, request_restart) == 64);
static_assert(offsetof(clap_host, request_process) == 72);
static_assert(offsetof(clap_host, request_callback) == 80);

// steady_time fills bytes 0 to 7 and frames_count 8 to 11, then 4 bytes of padding align transport
// at 16. The two counts share bytes 40 to 47 without a gap.
static_assert(sizeof(clap_process) == 64);
static_assert(offsetof(clap_process, frames_count) == 8);
static_assert(offsetof(clap_process, transport) == 16);
static_assert(offsetof(clap_process, audio_inputs) == 24);
static_assert(offsetof(clap_process, audio_outputs) == 32);
static_assert(offsetof(clap_process, audio_inputs_count) == 40);
static_assert(offsetof(clap_process, audio_outputs_count) == 44);
static_assert(offsetof(clap_process, in_events) == 48);
static_assert(offsetof(clap_process, out_events) == 56);

static_assert(sizeof(clap_audio_buffer) == 32);
static_assert(offsetof(clap_audio_buffer, data64) == 8);
static_assert(offsetof(clap_audio_buffer, channel_count) == 16);
static_assert(offsetof(clap_audio_buffer, latency) == 20);
static_assert(offsetof(clap_audio_buffer, constant_mask) == 24);

// The alignment of 4 matters too: it is what lets the gesture event end at 20 bytes instead of
// being rounded up to 24.
static_assert(sizeof(clap_event_header) == 16 && alignof(clap_event_header) == 4);
static_assert(offsetof(clap_event_header, time) == 4);
static_assert(offsetof(clap_event_header, space_id) == 8);
static_assert(offsetof(clap_event_header, type) == 10);
static_assert(offsetof(clap_event_header, flags) == 12);

static_assert(sizeof(clap_event_param_value) == 56);
static_assert(offsetof(clap_event_param_value, param_id) == 16);
static_assert(offsetof(clap_event_param_value, cookie) == 24);
static_assert(offsetof(clap_event_param_value, note_id) == 32);
static_assert(offsetof(clap_event_param_value, port_index) == 36);
static_assert(offsetof(clap_event_param_value, channel) == 38);
static_assert(offsetof(clap_event_param_value, key) == 40);
static_assert(offsetof(clap_event_param_value, value) == 48);
// The modulation event repeats the value event's fields in the same order, so its size and last
// offset are enough here.
static_assert(sizeof(clap_event_param_mod) == 56);
static_assert(offsetof(clap_event_param_mod, amount) == 48);
static_assert(sizeof(clap_event_param_gesture) == 20);
static_assert(offsetof(clap_event_param_gesture, param_id) == 16);
static_assert(sizeof(clap_event_note) == 40);
static_assert(offsetof(clap_event_note, velocity) == 32);

// The second flags field ends at byte 20 and padding carries the beat position to 24. The last
// three fields fill bytes 96 to 103, so there is no tail padding.
static_assert(sizeof(clap_event_transport) == 104);
static_assert(offsetof(clap_event_transport, flags) == 16);
static_assert(offsetof(clap_event_transport, song_pos_beats) == 24);
static_assert(offsetof(clap_event_transport, song_pos_seconds) == 32);
static_assert(offsetof(clap_event_transport, tempo) == 40);
static_assert(offsetof(clap_event_transport, tempo_inc) == 48);
static_assert(offsetof(clap_event_transport, loop_start_beats) == 56);
static_assert(offsetof(clap_event_transport, loop_end_beats) == 64);
static_assert(offsetof(clap_event_transport, loop_start_seconds) == 72);
static_assert(offsetof(clap_event_transport, loop_end_seconds) == 80);
static_assert(offsetof(clap_event_transport, bar_start) == 88);
static_assert(offsetof(clap_event_transport, bar_number) == 96);
static_assert(offsetof(clap_event_transport, tsig_num) == 100);
static_assert(offsetof(clap_event_transport, tsig_denom) == 102);

static_assert(sizeof(clap_input_events) == 24);
static_assert(offsetof(clap_input_events, size) == 8);
static_assert(offsetof(clap_input_events, get) == 16);
static_assert(sizeof(clap_output_events) == 16);
static_assert(offsetof(clap_output_events, try_push) == 8);

// 4 bytes of id and 256 of name put flags at 260. channel_count ends at 268, the pointer moves up
// to 272, and in_place_pair ends at 284, rounded up to 288.
static_assert(sizeof(clap_audio_port_info) == 288);
static_assert(offsetof(clap_audio_port_info, name) == 4);
static_assert(offsetof(clap_audio_port_info, flags) == 260);
static_assert(offsetof(clap_audio_port_info, channel_count) == 264);
static_assert(offsetof(clap_audio_port_info, port_type) == 272);
static_assert(offsetof(clap_audio_port_info, in_place_pair) == 280);
static_assert(sizeof(clap_plugin_audio_ports) == 16);
static_assert(sizeof(clap_host_audio_ports) == 16);

// 16 bytes of id, flags and cookie, then 256 + 1024 bytes of text, give 1296. Three doubles bring
// it to 1320, with no padding.
static_assert(sizeof(clap_param_info) == 1320);
static_assert(offsetof(clap_param_info, flags) == 4);
static_assert(offsetof(clap_param_info, cookie) == 8);
static_assert(offsetof(clap_param_info, name) == 16);
static_assert(offsetof(clap_param_info, module) == 272);
static_assert(offsetof(clap_param_info, min_value) == 1296);
static_assert(offsetof(clap_param_info, max_value) == 1304);
static_assert(offsetof(clap_param_info, default_value) == 1312);
static_assert(sizeof(clap_plugin_params) == 48);
static_assert(offsetof(clap_plugin_params, get_value) == 16);
static_assert(offsetof(clap_plugin_params, value_to_text) == 24);
static_assert(offsetof(clap_plugin_params, text_to_value) == 32);
static_assert(offsetof(clap_plugin_params, flush) == 40);
static_assert(sizeof(clap_host_params) == 24);
static_assert(offsetof(clap_host_params, request_flush) == 16);

static_assert(sizeof(clap_istream) == 16 && offsetof(clap_istream, read) == 8);
static_assert(sizeof(clap_ostream) == 16 && offsetof(clap_ostream, write) == 8);
static_assert(sizeof(clap_plugin_state) == 16 && offsetof(clap_plugin_state, load) == 8);
static_assert(sizeof(clap_host_state) == 8);
static_assert(sizeof(clap_plugin_latency) == 8 && sizeof(clap_host_latency) == 8);
static_assert(sizeof(clap_host_thread_check) == 16 && offsetof(clap_host_thread_check, is_audio_thread) == 8);
static_assert(sizeof(clap_host_log) == 8);
static_assert(sizeof(clap_plugin_timer_support) == 8);
static_assert(sizeof(clap_host_timer_support) == 16 &&
              offsetof(clap_host_timer_support, unregister_timer) == 8);
static_assert(sizeof(clap_plugin_posix_fd_support) == 8);
static_assert(sizeof(clap_host_posix_fd_support) == 24);
static_assert(offsetof(clap_host_posix_fd_support, modify_fd) == 8);
static_assert(offsetof(clap_host_posix_fd_support, unregister_fd) == 16);

// Pins where the union starts and the record's total size. The union stays 8 bytes through its
// pointer members, even where the X11 id takes 4.
static_assert(sizeof(clap_window) == 16 && offsetof(clap_window, x11) == 8);
static_assert(sizeof(clap_gui_resize_hints) == 12);
static_assert(offsetof(clap_gui_resize_hints, preserve_aspect_ratio) == 2);
static_assert(offsetof(clap_gui_resize_hints, aspect_ratio_width) == 4);
static_assert(offsetof(clap_gui_resize_hints, aspect_ratio_height) == 8);
// Fifteen function pointers of 8 bytes. Many of them share a signature, so the compiler would not
// notice a swap without the offsets below.
static_assert(sizeof(clap_plugin_gui) == 120);
static_assert(offsetof(clap_plugin_gui, create) == 16);
static_assert(offsetof(clap_plugin_gui, destroy) == 24);
static_assert(offsetof(clap_plugin_gui, set_scale) == 32);
static_assert(offsetof(clap_plugin_gui, get_size) == 40);
static_assert(offsetof(clap_plugin_gui, can_resize) == 48);
static_assert(offsetof(clap_plugin_gui, get_resize_hints) == 56);
static_assert(offsetof(clap_plugin_gui, adjust_size) == 64);
static_assert(offsetof(clap_plugin_gui, set_size) == 72);
static_assert(offsetof(clap_plugin_gui, set_parent) == 80);
static_assert(offsetof(clap_plugin_gui, set_transient) == 88);
static_assert(offsetof(clap_plugin_gui, suggest_title) == 96);
static_assert(offsetof(clap_plugin_gui, show) == 104);
static_assert(offsetof(clap_plugin_gui, hide) == 112);
static_assert(sizeof(clap_host_gui) == 40 && offsetof(clap_host_gui, closed) == 32);

static_assert(sizeof(clap_plugin_preset_load) == 8);
static_assert(sizeof(clap_host_preset_load) == 16 && offsetof(clap_host_preset_load, loaded) == 8);
static_assert(sizeof(clap_universal_plugin_id) == 16);
static_assert(sizeof(clap_preset_discovery_metadata_receiver) == 88);
static_assert(offsetof(clap_preset_discovery_metadata_receiver, begin_preset) == 16);
static_assert(offsetof(clap_preset_discovery_metadata_receiver, add_plugin_id) == 24);
static_assert(offsetof(clap_preset_discovery_metadata_receiver, set_flags) == 40);
static_assert(offsetof(clap_preset_discovery_metadata_receiver, add_creator) == 48);
static_assert(offsetof(clap_preset_discovery_metadata_receiver, add_extra_info) == 80);
static_assert(sizeof(clap_preset_discovery_filetype) == 24);
// Both 4-byte fields are followed by a pointer, so each brings 4 bytes of padding: flags at 0,
// name at 8, kind at 16, location at 24.
static_assert(sizeof(clap_preset_discovery_location) == 32);
static_assert(offsetof(clap_preset_discovery_location, kind) == 16);
static_assert(offsetof(clap_preset_discovery_location, location) == 24);
// flags and its padding take 8 bytes, six pointers take 48, and the 8-byte timestamp at 56
// completes 64.
static_assert(sizeof(clap_preset_discovery_soundpack) == 64);
static_assert(offsetof(clap_preset_discovery_soundpack, release_timestamp) == 56);
static_assert(sizeof(clap_preset_discovery_provider_descriptor) == 40);
static_assert(sizeof(clap_preset_discovery_provider) == 48);
static_assert(offsetof(clap_preset_discovery_provider, get_metadata) == 32);
static_assert(offsetof(clap_preset_discovery_provider, get_extension) == 40);
// The padded version takes 16 bytes and four strings take 32, which puts indexer_data at 48. Four
// functions follow it, ending at 88.
static_assert(sizeof(clap_preset_discovery_indexer) == 88);
static_assert(offsetof(clap_preset_discovery_indexer, indexer_data) == 48);
static_assert(offsetof(clap_preset_discovery_indexer, declare_filetype) == 56);
static_assert(offsetof(clap_preset_discovery_indexer, declare_location) == 64);
static_assert(offsetof(clap_preset_discovery_indexer, get_extension) == 80);
static_assert(sizeof(clap_preset_discovery_factory) == 24);
static_assert(offsetof(clap_preset_discovery_factory, create) == 16);
