// Construction and the notification handler: every coefficient of the circuit model is computed
// here, from the sample rate and the parameters, with the component values written as they stand
// in the circuit (ohms, farads, volts; G converts volts to sample values).
#include "DeEsser.h"

#include "FullScale.h"
#include "Tables.h"

#include <cmath>
#include <mutex>
#include <new>
#include <numbers>

ZTEffect* createDeEsser(int32_t creatorValue1, int32_t creatorValue2) {
    try {
        return new (std::nothrow) DeEsser(creatorValue1, creatorValue2);
    } catch (...) { // an allocation inside the constructor failed
        return nullptr;
    }
}

DeEsser::DeEsser(int32_t creatorValue1_, int32_t creatorValue2_)
    : ZTEffect(creatorValue1_, creatorValue2_, 2, kDeEsserParameterCount, 1, 1), smoother(2) {
    setKernelPath(chosenKernelPath());
    reset();
}

DeEsser::~DeEsser() {
    deactivate();
}

void DeEsser::onEvent(int32_t event, int32_t index) {
    // The events that compute take the parameter side's lock; the audio thread's own events
    // (block processed, transport, tempo) change nothing here and take no lock.
    const bool computes =
        event == Reset || event == ParameterChanged || event == BypassChanged || event == ProcessingReset;
    if (!computes) {
        onMeterEvent(event);
        return;
    }
    const std::lock_guard<SpinLock> guard(parameterSide);
    switch (event) {
    case Reset:
        setupCircuit();
        publishCoefficients();
        break;
    case ParameterChanged:
        switch (index) {
        case kParamMode: applyMode(); break;
        case kParamActive:
            bandActive.store(getParameterStep(kParamActive) != 0, std::memory_order_relaxed);
            updateActiveTarget();
            break;
        case kParamReduction: applyReduction(); break;
        case kParamAutoThreshold: design.autoThreshold = getParameterStep(kParamAutoThreshold) != 0; break;
        case kParamFilter: applyFilter(); break;
        default: break;
        }
        publishCoefficients();
        break;
    case BypassChanged:
        updateActiveTarget();
        publishCoefficients();
        break;
    case ProcessingReset: resetProcessing(); break;
    default: break;
    }
}

void DeEsser::onMeterEvent(int32_t event) {
    switch (event) {
    case MetersReset:
        for (auto& meter : meterVoltage[0])
            meter.store(0.0, std::memory_order_relaxed);
        break;
    case IndicatorsReset:
        clipState.store(0, std::memory_order_relaxed);
        clipCounter.store(0, std::memory_order_relaxed);
        break;
    default: break;
    }
}

// The full setup from the sample rate; the two feedback filters follow with the "Filter" event.
void DeEsser::setupCircuit() {
    const double G = fullScaleVoltage;
    const double fs = getSampleRate();
    const auto c = [fs](double T) { return onePoleCoefficient(fs, T, 1.0); };
    constexpr double pi = std::numbers::pi;

    smoother.setRiseTime(fs, 0.05, 2.2); // 50 ms rise time
    // A quarter second, held within the range the block counter can add a block to without wrapping.
    constexpr double longestHold = 1 << 30;
    design.clipHoldSamples = static_cast<int32_t>(0.25 * fs < longestHold ? 0.25 * fs : longestHold);

    // Programme-level stage: a high-pass into a half-wave rectifier with 47 k / 1 M gain.
    design.levelGain = 1000.0 / 47.0;
    design.levelOffset = (6.0 / 47.0) / G;
    design.highPassWeight = 27.0 / 497.0;
    design.bandPassWeight = 27.0 / 2227.0;
    design.levelAttack = c(0.0022);
    design.levelRelease = c(0.15228660436137073);
    designFilter(design.levelHighPass, fs, kHighPass, 1.0 / (2.0 * pi * 4700.0 * 4.7e-7), 1.0, 1.0);
    designFilter(design.sidechainHighPass, fs, kHighPass, 1.0 / (2.0 * pi * 103300.0 * 1e-7), 1.0, 1.0);

    // Gain element drive, references and rails.
    design.vcaGain = G * 47000.0 / (51000.0 * 47000.0) * 4.5 * 27000.0;
    design.vcaOffset = ((-15.0 / G) * 51000.0 - (51000.0 + 47000.0) * ((-15.0 + 1.2) / G)) * G /
                       (51000.0 * 47000.0) * 4.5 * 27000.0;
    design.fixedReference = (15.0 / G) * 220000.0 / (470000.0 + 220000.0);
    const double x = 330.0 * G / ((330.0 + 1.0) * 220000.0);
    design.detectorGain = 2.0 * 0.026 * (10000.0 + 100.0) / (100000.0 * 100.0 * x);
    design.railLimit = 13.2 / G;
    design.diodeDrop = 0.6 / G;

    // Hold detector and the constant-current release of the control voltage.
    design.holdThreshold = ((-15.0 / G) * 22000.0 + (82000.0 + 22000.0) * (0.6 / G)) / 22000.0;
    design.holdDecay = c((22000.0 * 4500.0 / (22000.0 + 4500.0) + 82000.0) * 1e-7);
    design.negativeRail = -15.0 / G;
    design.dischargeStep =
        -330.0 * ((-15.0 / G) * 4700.0 + (4700.0 + 39000.0) * (0.6 / G)) /
        (4700.0 * 39000.0 + 4700.0 * 470.0 + 39000.0 * 470.0 + (4700.0 * 470.0 + 39000.0 * 470.0) * 330.0) /
        2.2e-6 / fs;
    design.summingGain = (47000.0 * 4700.0 + 47000.0 * 100000.0 + 4700.0 * 100000.0) / (47000.0 * 4700.0);
    design.summingOffset = -(4700.0 * 100000.0 * (15.0 / G)) / (47000.0 * 4700.0);
    design.chargeCoefficient = c(470.0 * 2.2e-6);

    // Meter detector behind the 200 k / 390 k / 200 k divider.
    const double S = 200000.0 * 390000.0 + 200000.0 * 200000.0 + 390000.0 * 200000.0;
    const double meterSource = 200000.0 * 390000.0 / (200000.0 + 390000.0);
    design.meterAttack = c((meterSource * 200000.0 / (meterSource + 200000.0)) * 1e-7);
    design.meterRelease = c(1000000.0 * 1e-7);
    design.meterDividerGain = 200000.0 * 390000.0 / S;
    design.meterDividerOffset = 200000.0 * 390000.0 * (15.0 / G) / S;

    // Three leakage paths of the 2.2 uF control capacitor, each pulling towards its own voltage.
    const double P = 47000.0 * 4700.0 + (100000.0 + 470.0) * 47000.0 + (100000.0 + 470.0) * 4700.0;
    const double ca = c(P / 4700.0 * 2.2e-6), Va = 15.0 / G;
    const double cb = c(P / 47000.0 * 2.2e-6), Vb = 0.0;
    const double c1 = ca + cb, V1 = (ca * Va + cb * Vb) / (ca + cb);
    const double c2 = c(51000.0 * 2.2e-6), V2 = (-15.0 + 1.2) / G;
    const double cd = c(S / 390000.0 * 2.2e-6), Vd = 15.0 / G;
    const double ce = c(S / 200000.0 * 2.2e-6), Ve = 0.0;
    const double c3 = cd + ce, V3 = (cd * Vd + ce * Ve) / (cd + ce);
    design.leakCoefficient = c1 + c2 + c3;
    design.leakTarget = (c1 * V1 + c2 * V2 + c3 * V3) / design.leakCoefficient;
}

void DeEsser::updateActiveTarget() {
    design.activeTarget = (bandActive.load(std::memory_order_relaxed) && !isBypassed()) ? 1.0 : 0.0;
    smoother.enqueueOne(&activeMix, design.activeTarget);
}

void DeEsser::applyMode() {
    switch (getParameterStep(kParamMode)) {
    case 1: design.modeMatrix = {0.5, 0.5, 0.0, 0.0}; break;  // mid only
    case 2: design.modeMatrix = {0.0, 0.0, 0.5, -0.5}; break; // side only
    case 3: design.modeMatrix = {0.5, 0.5, 0.5, -0.5}; break; // mid and side
    default: design.modeMatrix = {1.0, 0.0, 0.0, 1.0}; break; // left and right
    }
}

// The wiper fraction of the 100 kOhm pot with 3.3 kOhm below it, after the centre-weighted taper.
void DeEsser::applyReduction() {
    const double H = centreTaper(getParameterNormalized(kParamReduction), 0.65, 0.1);
    reductionTarget = (100000.0 * H + 3300.0) / ((1.0 - H) * 100000.0 + 100000.0 * H + 3300.0);
    smoother.enqueueOne(&reductionRatio, reductionTarget);
}

// The multiple-feedback band-pass (equal capacitors) and the high-pass of the reduction path.
void DeEsser::applyFilter() {
    const bool female = getParameterStep(kParamFilter) != 0;
    const double fs = getSampleRate();
    constexpr double pi = std::numbers::pi;
    const double R1 = 2200.0, R2 = female ? 510.0 : 820.0, R3 = 47000.0, C = 4.7e-9;
    const double w = std::sqrt(R1 * R2 * R3 * (R1 + R2)) / (R1 * R2 * R3 * C);
    const double Q = w * R3 * C / 2.0;
    const double gain = R3 / (2.0 * R1);
    designFilter(design.reductionBandPass, fs, kBandPass, w / (2.0 * pi), Q, gain);
    const double CA = female ? 4.7e-9 : 1e-8;
    designFilter(design.reductionHighPass, fs, kHighPass, 1.0 / (2.0 * pi * 4970.0 * CA), 1.0, 1.0);
}

// The audio thread reads the set once per block; a set published during a block waits for the next.
void DeEsser::publishCoefficients() {
    coefficients.publish(design);
}

void DeEsser::restChannel(int32_t channel, double negativeRail) {
    for (SectionStates* states : {&reductionHighPassState[0], &reductionBandPassState[0],
                                  &levelHighPassState[0], &sidechainHighPassState[0]}) {
        states->s0[channel] = 0.0;
        states->s1[channel] = 0.0;
    }
    levelEnvelope[0][channel] = 0.0;
    controlVoltage[0][channel] = negativeRail;
    holdVoltage[0][channel] = negativeRail;
}

void DeEsser::resetProcessing() {
    smoother.settle(); // staged targets jump to their values: no glide after a reset
    for (int32_t channel = 0; channel < kMaxChannels; ++channel)
        restChannel(channel, design.negativeRail);
}

double DeEsser::getMeterVoltage(int32_t channel) const {
    return meterVoltage[0][channel & 7].load(std::memory_order_relaxed);
}
