// Presents a host-independent effect (ZTEffect) to a VST 2.4 host: program slots holding whole
// state records, the bank and program chunks, parameters, the three process calls with the
// silence buffer and side-chain list, speaker arrangements, identity and capability answers, and
// the route from the effect's callHost back to the host.
#pragma once

#include "AudioEffectX.h"
#include "ZTChannelRouter.h"
#include "ZTEffect.h"
#include "ZTProgramBank.h"

#include <atomic>
#include <cstdint>

// The effect notification entry installed with setHostCallback: context is the adapter.
int32_t vstAdapterNotify(void* adapter, int32_t action, int32_t index, float value, intptr_t data,
                         int32_t extra);

class VSTAdapter : public AudioEffectX {
public:
    // Threads as in ZTEffect.h: [audio], [param], [UI], [any], [stopped].
    // clang-format off
    static constexpr int32_t kMaxInputPins = ZTChannelRouter::kMaxInputPins;
    static constexpr int32_t kMaxOutputPins = ZTChannelRouter::kMaxOutputPins;

    // Takes ownership of effect (which must not be null).
    VSTAdapter(audioMasterCallback audioMaster, ZTEffect* effect);                                   // [param]
    ~VSTAdapter() override;                                                                          // [param, stopped]

    // Parameters
    void setParameter(VstInt32 index, float value) override;                                         // [param]
    float getParameter(VstInt32 index) override;                                                     // [any]
    void getParameterName(VstInt32 index, char* text) override;                                      // [any]
    void getParameterDisplay(VstInt32 index, char* text) override;                                   // [any]
    void getParameterLabel(VstInt32 index, char* text) override;                                     // [any]
    bool canParameterBeAutomated(VstInt32 index) override;                                           // [any]
    bool getParameterProperties(VstInt32 index, VstParameterProperties* properties) override;        // [param]
    bool beginEdit(VstInt32 index) override;                                                         // [UI]
    bool endEdit(VstInt32 index) override;                                                           // [UI]

    // Programs and chunks
    VstInt32 getProgram() override;                                                                  // [any]
    void setProgram(VstInt32 program) override;                                                      // [param]
    void setProgramName(char* name) override;                                                        // [param]
    void getProgramName(char* text) override;                                                        // [param]
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;              // [param]
    VstInt32 getChunk(void** data, bool isPreset) override;                                          // [param]
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;                        // [param]

    // Stream
    void setSampleRate(float rate) override;                                                         // [param, stopped]
    void setBlockSize(VstInt32 frames) override;                                                     // [param, stopped]
    float getSampleRate() override;                                                                  // [any]
    VstInt32 getBlockSize() override;                                                                // [any]
    void suspend() override;                                                                         // [param]
    void resume() override;                                                                          // [param]
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override;                // [audio]
    void processDoubleReplacing(double** inputs, double** outputs, VstInt32 frames) override;        // [audio]
    void process(float** inputs, float** outputs, VstInt32 frames) override;                         // [audio]
    bool setBypass(bool onOff) override;                                                             // [param]
    bool setSpeakerArrangement(VstSpeakerArrangement* pluginInput,
                               VstSpeakerArrangement* pluginOutput) override;                        // [param, stopped]
    bool getSpeakerArrangement(VstSpeakerArrangement** pluginInput,
                               VstSpeakerArrangement** pluginOutput) override;                       // [param]

    // Identity and capabilities
    bool getEffectName(char* name) override;                                                         // [any]
    bool getVendorString(char* text) override;                                                       // [any]
    bool getProductString(char* text) override;                                                      // [any]
    VstInt32 getVendorVersion() override;                                                            // [any]
    VstPlugCategory getPlugCategory() override;                                                      // [any]
    VstInt32 canDo(char* text) override;                                                             // [any]
    VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override;        // [any]

    // Everything the effect sends with callHost; the result is byte-sized.
    uint8_t handleNotification(int32_t action, int32_t index, float value, intptr_t data, int32_t extra); // [thread of the effect's callHost]

    ZTEffect* getZTEffect() { return effect; }                                                       // [any]
    // False when construction could not allocate the program slots.
    bool isUsable() const { return bank.isBuilt(); }                                                 // [any]

    // Speaker-arrangement type the adapter gives an arrangement of this many channels.
    static VstInt32 arrangementTypeFor(VstInt32 channels);                                           // [any]

    // clang-format on
private:
    // Construction steps: identity and capability flags, then the channel configuration.
    void announceIdentity();
    void configureChannels();
    // Transport state and tempo hand-over; filter 0x402 reads the tempo, filter 0 only the state.
    void updateTransport(VstInt32 filter, bool passTempo);
    void applyTransport(bool playing);
    // The single-precision path on given pointers; true when the effect processed the block.
    bool runFloat(float* const* inputs, float* const* outputs, VstInt32 frames);
    template <typename Sample>
    bool runBlock(Sample* const* inputs, Sample* const* outputs, VstInt32 frames);
    int32_t arrangedInputs() const;
    int32_t arrangedOutputs() const;
    void idleRefresh();
    // [param] setParameterAutomated, then the host told of every other parameter the change moved.
    void setParameterAutomatedWithFollowers(VstInt32 index, float value);
    // Wraps the effect's editor, when it offers one, and registers the wrapper (setEditor).
    void createEditorWrapper();

    ZTEffect* effect;
    ZTProgramBank bank;
    ZTChannelRouter router;
    bool sidechainInput = false;
    int32_t maxInputs = 0;
    int32_t maxOutputs = 0;
    VstSpeakerArrangement* inputArrangement = nullptr;
    VstSpeakerArrangement* outputArrangement = nullptr;
    VstSpeakerArrangement* reportedInputArrangement = nullptr;
    VstSpeakerArrangement* reportedOutputArrangement = nullptr;
    int32_t* displayOrder = nullptr;
    int32_t displayOrderCount = -1;
    // The values before a change from inside the effect, to find the others it changed with it.
    float* valuesBefore = nullptr;
    // Shared by the audio thread and the editor's idle tick: each edge is claimed by one exchange.
    std::atomic<bool> transportPlaying{false};
    std::atomic<double> lastTempo{0.0};
    static_assert(std::atomic<double>::is_always_lock_free, "the audio thread takes no locks");
};
