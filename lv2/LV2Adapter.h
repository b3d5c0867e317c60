// Presents an effect (any ZTEffect: the DSP module's entry names which) to an LV2 host: one
// instance of the stereo or the mono plug-in. The port
// values are read at the start of each run on the audio thread and passed to the effect there
// (only when a port changed, and only when it differs from what the effect holds, so that a state
// restored beyond the ports is not undone by stale port values); the state interface saves and
// restores the whole state record. Each run reports the values in force on output ports beside the
// inputs, so that a host's generic controls show what plays also where the inputs cannot follow (a
// switch of "Setting" without the panel). Every host feature is optional.
#pragma once

#include "LV2Description.h"
#include "TripleBuffer.h"
#include "ZTEffect.h"

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <cstdint>
#include <mutex>

class LV2Adapter {
public:
    static constexpr int32_t kRecordCapacity = 256;
    static constexpr int32_t kDefaultMaxBlock = 4096;
    static constexpr int32_t kLargestMaxBlock = 1 << 16;
    static constexpr int32_t kLargestRestoredSize = 1 << 16;
    // The panel's notice repeats every quarter second, so that a panel opened later gets it.
    static constexpr double kNoticePeriodSeconds = 0.25;

    struct Record {
        uint8_t bytes[kRecordCapacity] = {};
        int32_t size = 0;
        uint32_t serial = 0;
        // A restored record: the port values it reflects, per control (kNoValue: not known).
        bool hasSeenPorts = false;
        uint32_t seenPorts[lv2desc::kMaxControls] = {};
    };
    static constexpr uint32_t kNoValue = 0x7FA0DEADu; // a port value no host writes

    // [instantiation] A new effect, null when it could not be made; the adapter owns it.
    using EffectFactory = ZTEffect* (*)();
    // [instantiation] Null when the effect cannot be made or described.
    static LV2Adapter* create(EffectFactory createEffect, lv2desc::Variant variant, double sampleRate,
                              const LV2_Feature* const* features);
    ~LV2Adapter();
    LV2Adapter(const LV2Adapter&) = delete;
    LV2Adapter& operator=(const LV2Adapter&) = delete;

    void connectPort(uint32_t port, void* data); // [audio]
    void activate();                             // [instantiation]
    void run(uint32_t frames);                   // [audio]
    void deactivate();                           // [instantiation]

    // [any but audio] Saves or restores the state record under urn:tzm:deesser:state.
    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    const lv2desc::Layout& getLayout() const { return layout; }

    // The LV2 descriptor of a plug-in at uri whose instances run createEffect's effect as variant,
    // with the state interface: all a DSP module's entry needs to say.
    template <EffectFactory createEffect, lv2desc::Variant variant>
    static constexpr LV2_Descriptor descriptor(const char* uri) {
        return {uri,        &instantiateAs<createEffect, variant>,
                &connectOf, &activateOf,
                &runOf,     &deactivateOf,
                &cleanupOf, &extensionData};
    }

private:
    template <EffectFactory createEffect, lv2desc::Variant variant>
    static LV2_Handle instantiateAs(const LV2_Descriptor*, double sampleRate, const char*,
                                    const LV2_Feature* const* features) {
        return create(createEffect, variant, sampleRate, features);
    }
    // The descriptor's functions on an instance.
    static void connectOf(LV2_Handle instance, uint32_t port, void* data);
    static void activateOf(LV2_Handle instance);
    static void runOf(LV2_Handle instance, uint32_t frames);
    static void deactivateOf(LV2_Handle instance);
    static void cleanupOf(LV2_Handle instance);
    static const void* extensionData(const char* uri);

    LV2Adapter(lv2desc::Variant variant, ZTEffect* effect, ZTEffect* probe);
    void readFeatures(const LV2_Feature* const* features, int32_t& maxBlock);
    // [audio] Takes the record a restore left, the changed port values; true when the state changed.
    bool takeRestoredRecord(uint32_t* seen, bool* adopt);
    bool applyPorts(const bool* adopt, uint32_t* seen);
    void processAudio(uint32_t frames);
    void writeOutputs(uint32_t frames);
    // [audio] The effect's record into noticeRecord and the snapshot that save reads.
    void publishState();
    // [host] The newest state: a restored record not yet taken by run, or the last snapshot.
    void newestState(Record& out);

    lv2desc::Layout layout;
    ZTEffect* effect;
    ZTEffect* probe; // [host] a second effect, never processed: checks restored records
    LV2_URID_Map* map = nullptr;
    LV2_URID stateKey = 0, stateType = 0, portsKey = 0, portsType = 0, noticeType = 0, sequenceType = 0;

    // Ports.
    float* controlPorts[lv2desc::kMaxControls] = {};
    int32_t applyOrder[lv2desc::kMaxControls] = {}; // by the effect's apply rank, then port order
    // The port values run last saw (written by run after it published the state they led to; save
    // stores them beside that state, so that a restore can tell the ports a host changed since).
    std::atomic<uint32_t> lastBits[lv2desc::kMaxControls] = {};
    float* enabledPort = nullptr;
    uint32_t lastEnabledBits = 0;
    float* meterPort = nullptr;
    float* indicatorPort = nullptr;
    void* notifyPort = nullptr;
    float* playingPorts[lv2desc::kMaxControls] = {};
    const float* audioIn[2] = {};
    float* audioOut[2] = {};

    // [audio]
    bool streamStarting = true; // the first run after activate
    Record noticeRecord;
    uint32_t noticeGeneration = 1;
    uint32_t sentNoticeSerial = 0;
    uint32_t framesSinceNotice = 0;
    uint32_t noticePeriodFrames = 0;
    uint32_t appliedRestoreSerial = 0;

    // Audio thread -> host: the state record after every change (read by save).
    TripleBuffer<Record> snapshot;
    // Host -> audio thread: a restored record (canonical, as the probe wrote it back).
    TripleBuffer<Record> restored;
    std::atomic<uint32_t> takenRestoreSerial{0};
    // [host] One save or restore at a time; never taken on the audio thread.
    std::mutex hostSide;
    uint32_t postedRestoreSerial = 0;
    Record lastRestored;
};
