// The de-esser effect: a per-sample model of an analog de-esser circuit behind the ZTEffect
// interface. A feedback gain-control loop divides the signal by (1 + k * F), F being a band-pass and
// a high-pass tuned to the sibilance range and k the drive that a side chain of op-amp stages, diode
// detectors and RC time constants derives from the band-passed output.
#pragma once

#include "DeEsserParameterIndex.h"
#include "Filter.h"
#include "ParameterSmoother.h"
#include "SpinLock.h"
#include "TripleBuffer.h"
#include "ZTEffect.h"

#include <atomic>
#include <cstdint>

struct DeEsserKernelTable; // the runs of one kernel path (DeEsserKernel.h)

// Creates the effect (the host adapter passes 2 and 0); nullptr when it cannot be allocated.
ZTEffect* createDeEsser(int32_t creatorValue1, int32_t creatorValue2);

// Every coefficient and switch of the circuit that the audio thread reads, computed on the
// parameter thread and handed over whole (TripleBuffer): a block runs with one complete set.
struct DeEsserCoefficients {
    struct ModeMatrix {
        double a, b, c, d;
    };
    FilterCoefficients reductionHighPass, reductionBandPass, levelHighPass, sidechainHighPass;
    double bandPassWeight = 0.0, highPassWeight = 0.0;
    double levelGain = 0.0, levelOffset = 0.0, levelAttack = 0.0, levelRelease = 0.0, fixedReference = 0.0;
    double detectorGain = 0.0, railLimit = 0.0, vcaGain = 0.0, vcaOffset = 0.0, diodeDrop = 0.0;
    double summingGain = 0.0, summingOffset = 0.0;
    double holdDecay = 0.0, negativeRail = 0.0, holdThreshold = 0.0, dischargeStep = 0.0;
    double chargeCoefficient = 0.0, leakCoefficient = 0.0, leakTarget = 0.0;
    double meterDividerGain = 0.0, meterDividerOffset = 0.0, meterAttack = 0.0, meterRelease = 0.0;
    bool autoThreshold = true;
    ModeMatrix modeMatrix{1.0, 0.0, 0.0, 1.0};
    // 1 while "Active" is on and the effect is not bypassed: the target of the crossfade.
    double activeTarget = 0.0;
    int32_t clipHoldSamples = 0;
};

class DeEsser : public ZTEffect {
public:
    static constexpr int32_t kBands = 1;
    static constexpr int32_t kMaxChannels = 8;
    static constexpr int32_t kFactoryPresetCount = 9;
    static constexpr int32_t kStateRecordSize = 96;

    DeEsser(int32_t creatorValue1, int32_t creatorValue2);
    ~DeEsser() override;

    // clang-format off
    int32_t getFactoryPresetCount() override;                                                     // [any]
    int32_t getFactoryPreset(int32_t index, char* name, int32_t nameMaxLength, uint8_t* record,
                             int32_t recordCapacity) override;                                   // [param]
    uint32_t getFeatureFlags() override;                                                         // [any]
    uint32_t getCategoryFlags() override;                                                        // [any]
    void onEvent(int32_t event, int32_t index) override;                                         // [param]
    int32_t getParameterId(int32_t index) override;                                              // [any]
    int32_t getParameterIndex(int32_t id) override;                                              // [any]
    float getParameterDefault(int32_t index) override;                                           // [any]
    uint32_t getParameterFlags(int32_t index) override;                                          // [any]
    int32_t getParameterStepCount(int32_t index) override;                                       // [any]
    void setParameterNormalized(int32_t index, float value, bool notifyHost, bool direct) override; // [param]
    void getParameterName(int32_t index, char* buffer, int32_t maxLength) override;              // [any]
    bool normalizedToText(int32_t index, char* buffer, int32_t maxLength, float value) override; // [any]
    int32_t getParameterList(int32_t list, int32_t kind, int32_t* indexes) override;             // [any]
    float getMeterNormalized(int32_t meter) override;                                            // [UI]
    float getMeterValue(int32_t meter) override;                                                 // [UI]
    int32_t getMeterType(int32_t meter) override;                                                // [any]
    void getMeterName(int32_t meter, char* buffer, int32_t maxLength) override;                  // [any]
    bool meterToText(int32_t meter, char* buffer, int32_t maxLength, float value) override;      // [UI]
    void getMeterUnit(int32_t meter, char* buffer, int32_t maxLength) override;                  // [any]
    int32_t getIndicatorState(int32_t index) override;                                           // [UI]
    void processFloat(const float* const* inputs, float* const* outputs, int32_t frameCount) override;   // [audio]
    void processDouble(const double* const* inputs, double* const* outputs, int32_t frameCount) override; // [audio]
    bool hasParameterForChannels(int32_t index, int32_t channels) override;                      // [any]
    int32_t getParameterApplyRank(int32_t index) override;                                       // [any]
    // clang-format on

    // The nine factory presets as stored state records, 96 bytes each, one after the other.
    static const uint8_t* factoryPresetRecords();

    // Read-only views for tests and tools.
    // [param] The coefficients last computed (the set that the next block runs with).
    const DeEsserCoefficients& getCoefficients() const { return design; }
    const FilterCoefficients& getReductionBandPass() const { return design.reductionBandPass; }
    const FilterCoefficients& getReductionHighPass() const { return design.reductionHighPass; }
    const FilterCoefficients& getLevelHighPass() const { return design.levelHighPass; }
    const FilterCoefficients& getSidechainHighPass() const { return design.sidechainHighPass; }
    double getMeterVoltage(int32_t channel) const;
    double getControlVoltage(int32_t channel) const { return controlVoltage[0][channel & 7]; }
    double getActiveMix() const { return activeMix; }
    double getReductionRatio() const { return reductionRatio; }

    // The paths of the processing kernel, one per instruction set; every path gives the same bits.
    // An instance takes the widest available one below AVX-512VL, or the available one that the
    // environment variable TZM_KERNEL names ("sse2", "avx2", "avx512", "portable").
    enum class KernelPath : int32_t { Portable, Sse2, Avx2, Avx512 };
    // [any] Whether this build has the path and this processor (and its system) runs it.
    static bool isKernelPathAvailable(KernelPath path);
    // [any] The widest available path below AVX-512VL (that one is taken only when named).
    static KernelPath bestKernelPath();
    // [any] The path's name as TZM_KERNEL takes it.
    static const char* kernelPathName(KernelPath path);
    // [any] The path this instance runs.
    KernelPath getKernelPath() const { return kernelPath; }
    // [param, never during a block] Runs this instance on another path (tests and benchmarks compare
    // them); false, and no change, for a path that is not available.
    bool setKernelPath(KernelPath path);

    // Per-channel state of one filter, laid out so that neighbouring channels are neighbours.
    struct SectionStates {
        double s0[kMaxChannels];
        double s1[kMaxChannels];
    };
    using ModeMatrix = DeEsserCoefficients::ModeMatrix;

private:
    friend struct DeEsserProbe; // tests reach the circuit fields through this

    template <typename Sample>
    void processBlock(const Sample* const* inputs, Sample* const* outputs, int32_t frameCount);
    template <typename Sample>
    void passThrough(const Sample* const* inputs, Sample* const* outputs, int32_t frameCount,
                     int32_t channels);
    void guardState(int32_t channels, double negativeRail);
    void restChannel(int32_t channel, double negativeRail);
    void publishCoefficients();
    void onMeterEvent(int32_t event);

    void setupCircuit();
    void updateActiveTarget();
    void applyMode();
    void applyReduction();
    void applyFilter();
    void resetProcessing();

    // Fields in the order of the circuit description; [band][channel] arrays hold per-channel state.
    ParameterSmoother smoother;
    std::atomic<bool> bandActive{true};             // [param] written, read by the editor's meter too
    double activeMix = 0.0;                         // [audio] glided by the smoother
    double reductionRatio = 0.0;                    // [audio] glided by the smoother
    double reductionTarget = 0.0;                   // [param]
    DeEsserCoefficients design;                     // [param] the set being computed
    TripleBuffer<DeEsserCoefficients> coefficients; // [param] publishes, [audio] reads once per block
    SpinLock parameterSide; // one host thread at a time in onEvent (design, publication, smoother)
    // Written by the audio thread, read and cleared from others: relaxed atomics, plain moves on x86.
    std::atomic<int32_t> clipState{0};
    std::atomic<int32_t> clipCounter{0};
    std::atomic<double> meterVoltage[kBands][kMaxChannels] = {};
    // [audio] The recursive state of each channel (reset on the parameter thread only while the
    // audio thread is stopped).
    SectionStates reductionHighPassState[kBands] = {};
    SectionStates reductionBandPassState[kBands] = {};
    SectionStates levelHighPassState[kBands] = {};
    double levelEnvelope[kBands][kMaxChannels] = {};
    SectionStates sidechainHighPassState[kBands] = {};
    double holdVoltage[kBands][kMaxChannels] = {};
    double controlVoltage[kBands][kMaxChannels] = {};

    static KernelPath chosenKernelPath();
    KernelPath kernelPath = KernelPath::Portable; // [param] chosen when the instance is made
    const DeEsserKernelTable* kernel = nullptr;   // [audio] the runs of that path
};
