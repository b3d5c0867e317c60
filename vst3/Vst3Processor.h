// The processor (IComponent, IAudioProcessor) of one de-esser instance: one main audio bus each way
// (stereo or mono), 32 and 64-bit samples, parameter changes applied at their sample offsets (the
// block split at each point), the host's bypass, the program parameter, and the state.
//
// Threads: the effect belongs to the side that runs process (the host's audio thread; setActive,
// setProcessing, activateBus and setBusArrangements may come there too, never at the same time as
// process). setState and getState come from the host's main thread at any time: a loaded state is
// decoded there into a view of its own and handed to the audio side whole through a triple buffer,
// taken at the next process, flush or activation before the host's newer changes; until then the
// view answers getState. No lock, no allocation and no system call in process.
#pragma once

#include "TripleBuffer.h"
#include "vst3_abi.h"
#include "Vst3Module.h"
#include "Vst3Parameters.h"
#include "Vst3State.h"
#include "ZTEffect.h"
#include "ZTProgramBank.h"

#include <atomic>
#include <cstdint>

class Vst3Processor final : public vst3::IComponent,
                            public vst3::IAudioProcessor,
                            public vst3::IProcessContextRequirements,
                            public vst3::IConnectionPoint {
public:
    static constexpr int32_t kMaxRecordBytes = 1024;
    static constexpr int32_t kMaxPrograms = 16;
    static constexpr int32_t kScratchFrames = 4096;
    static constexpr int32_t kMaxChannels = 2;
    static constexpr int32_t kMaxQueues = 32;

    Vst3Processor(const Vst3ModuleInfo& module, const Vst3ClassEntry& entry);
    ~Vst3Processor();

    // FUnknown (one count for all faces)
    vst3::tresult queryInterface(const char* iid, void** obj) override;
    uint32_t addRef() override;
    uint32_t release() override;
    // IPluginBase
    vst3::tresult initialize(vst3::FUnknown* context) override;
    vst3::tresult terminate() override;
    // IComponent
    vst3::tresult getControllerClassId(char* classId) override;
    vst3::tresult setIoMode(int32_t mode) override;
    int32_t getBusCount(int32_t type, int32_t dir) override;
    vst3::tresult getBusInfo(int32_t type, int32_t dir, int32_t index, vst3::BusInfo* bus) override;
    vst3::tresult getRoutingInfo(vst3::RoutingInfo* inInfo, vst3::RoutingInfo* outInfo) override;
    vst3::tresult activateBus(int32_t type, int32_t dir, int32_t index, vst3::TBool state) override;
    vst3::tresult setActive(vst3::TBool state) override;
    vst3::tresult setState(vst3::IBStream* state) override;
    vst3::tresult getState(vst3::IBStream* state) override;
    // IAudioProcessor
    vst3::tresult setBusArrangements(vst3::SpeakerArrangement* inputs, int32_t numIns,
                                     vst3::SpeakerArrangement* outputs, int32_t numOuts) override;
    vst3::tresult getBusArrangement(int32_t dir, int32_t index, vst3::SpeakerArrangement* arr) override;
    vst3::tresult canProcessSampleSize(int32_t symbolicSampleSize) override;
    uint32_t getLatencySamples() override;
    vst3::tresult setupProcessing(vst3::ProcessSetup* setup) override;
    vst3::tresult setProcessing(vst3::TBool state) override;
    vst3::tresult process(vst3::ProcessData* data) override;
    uint32_t getTailSamples() override;
    // IProcessContextRequirements: the transport state and the tempo (a host that gives no transport
    // counts as playing)
    uint32_t getProcessContextRequirements() override;
    // IConnectionPoint: the controller's state after an edit, while the host does not process (a
    // host that saves then gets the edit, which would otherwise reach us only with a process call)
    vst3::tresult connect(vst3::IConnectionPoint* other) override;
    vst3::tresult disconnect(vst3::IConnectionPoint* other) override;
    vst3::tresult notify(vst3::IMessage* message) override;

private:
    struct ProgramTable {
        uint8_t bytes[kMaxPrograms][kMaxRecordBytes];
        int32_t sizes[kMaxPrograms];
    };
    struct StateSlot {
        uint8_t record[kMaxRecordBytes];
        int32_t size = 0;
        bool bypass = false;
        bool hasPrograms = false; // a bank: every program slot replaced, program 0 current
        ProgramTable programs;
        uint32_t serial = 0;
    };
    struct Cursor {
        vst3::IParamValueQueue* queue;
        const Vst3Parameter* parameter;
        int32_t points, next, offset;
        double value;
    };

    bool statePending() const;
    // [main] Decodes a loaded state into the view and hands it to the audio side; false, nothing
    // changed, when refused.
    vst3::tresult publishLoad(const Vst3LoadedState& loaded);
    // [audio side] The newest loaded state, when the audio side has not taken it yet.
    void takePendingState();
    void applyChange(const Vst3Parameter& p, double value);
    void selectProgram(int32_t program);
    void applyTransport(const vst3::ProcessContext* context);
    template <typename Sample>
    void render(Sample* const* inputs, Sample* const* outputs, int32_t inputCount, int32_t outputCount,
                int32_t offset, int32_t frames);
    template <typename Sample>
    void renderBlock(vst3::ProcessData& data, Cursor* cursors, int32_t cursorCount);
    bool nextPoint(Cursor& c);

    std::atomic<uint32_t> references{1};
    const Vst3ModuleInfo& module;
    const Vst3ClassEntry& entry;
    int32_t channels;
    ZTEffect* effect = nullptr; // the audio side's
    ZTEffect* view = nullptr;   // [main] decodes loads; holds a load the audio side has not taken
    ZTProgramBank* viewBank = nullptr;
    Vst3StateReader reader;
    Vst3ParameterTable parameters;
    TripleBuffer<StateSlot>* pendingStates = nullptr;
    uint32_t loadSerial = 0;                  // [main]
    std::atomic<uint32_t> publishedSerial{0}; // [main] writes, [audio] reads
    std::atomic<uint32_t> appliedSerial{0};   // [audio] writes, [main] reads
    bool pendingBypass = false;               // [main] the bypass of the load not yet taken
    ProgramTable* programs = nullptr;         // [audio side]
    int32_t programCount = 1;
    int32_t currentProgram = 0; // [audio side]
    std::atomic<bool> bypass{false};
    double* scratch = nullptr; // silence, then a discard area, kScratchFrames per channel each
    bool active = false;
    std::atomic<bool> processing{false}; // set where the host calls setProcessing, read on the main thread
    vst3::IConnectionPoint* peer = nullptr;
    bool transportPlaying = false;
    float lastTempo = 0.0f;
    double sampleRate = 44100.0;
    int32_t maxBlock = 1024;
    int32_t sampleSize = vst3::kSample32;
};
