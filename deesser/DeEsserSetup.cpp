// Construction and the notification handler: every coefficient of the circuit model is computed
// here, from the sample rate and the parameters, with the component values written as they stand
// in the circuit (ohms, farads, volts; G converts volts to sample values).
#include "DeEsser.h"

#include "FullScale.h"
#include "Tables.h"

#include <cmath>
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
    reset();
}

DeEsser::~DeEsser() {
    deactivate();
}

void DeEsser::onEvent(int32_t event, int32_t index) {
    switch (event) {
    case Reset: setupCircuit(); break;
    case ParameterChanged:
        switch (index) {
        case kParamMode: applyMode(); break;
        case kParamActive:
            bandActive = getParameterStep(kParamActive) != 0;
            updateActiveTarget();
            break;
        case kParamReduction: applyReduction(); break;
        case kParamAutoThreshold: autoThreshold = getParameterStep(kParamAutoThreshold) != 0; break;
        case kParamFilter: applyFilter(); break;
        default: break;
        }
        break;
    case BypassChanged: updateActiveTarget(); break;
    case MetersReset:
        for (auto& meter : meterVoltage[0])
            meter.store(0.0, std::memory_order_relaxed);
        break;
    case IndicatorsReset:
        clipState.store(0, std::memory_order_relaxed);
        clipCounter.store(0, std::memory_order_relaxed);
        break;
    case ProcessingReset: resetProcessing(); break;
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
    clipHoldSamples = static_cast<int32_t>(0.25 * fs < longestHold ? 0.25 * fs : longestHold);

    // Programme-level stage: a high-pass into a half-wave rectifier with 47 k / 1 M gain.
    levelGain = 1000.0 / 47.0;
    levelOffset = (6.0 / 47.0) / G;
    highPassWeight = 27.0 / 497.0;
    bandPassWeight = 27.0 / 2227.0;
    levelAttack = c(0.0022);
    levelRelease = c(0.15228660436137073);
    designFilter(levelHighPass, fs, kHighPass, 1.0 / (2.0 * pi * 4700.0 * 4.7e-7), 1.0, 1.0);
    designFilter(sidechainHighPass, fs, kHighPass, 1.0 / (2.0 * pi * 103300.0 * 1e-7), 1.0, 1.0);

    // Gain element drive, references and rails.
    vcaGain = G * 47000.0 / (51000.0 * 47000.0) * 4.5 * 27000.0;
    vcaOffset = ((-15.0 / G) * 51000.0 - (51000.0 + 47000.0) * ((-15.0 + 1.2) / G)) * G /
                (51000.0 * 47000.0) * 4.5 * 27000.0;
    fixedReference = (15.0 / G) * 220000.0 / (470000.0 + 220000.0);
    const double x = 330.0 * G / ((330.0 + 1.0) * 220000.0);
    detectorGain = 2.0 * 0.026 * (10000.0 + 100.0) / (100000.0 * 100.0 * x);
    railLimit = 13.2 / G;
    diodeDrop = 0.6 / G;

    // Hold detector and the constant-current release of the control voltage.
    holdThreshold = ((-15.0 / G) * 22000.0 + (82000.0 + 22000.0) * (0.6 / G)) / 22000.0;
    holdDecay = c((22000.0 * 4500.0 / (22000.0 + 4500.0) + 82000.0) * 1e-7);
    negativeRail = -15.0 / G;
    dischargeStep =
        -330.0 * ((-15.0 / G) * 4700.0 + (4700.0 + 39000.0) * (0.6 / G)) /
        (4700.0 * 39000.0 + 4700.0 * 470.0 + 39000.0 * 470.0 + (4700.0 * 470.0 + 39000.0 * 470.0) * 330.0) /
        2.2e-6 / fs;
    summingGain = (47000.0 * 4700.0 + 47000.0 * 100000.0 + 4700.0 * 100000.0) / (47000.0 * 4700.0);
    summingOffset = -(4700.0 * 100000.0 * (15.0 / G)) / (47000.0 * 4700.0);
    chargeCoefficient = c(470.0 * 2.2e-6);

    // Meter detector behind the 200 k / 390 k / 200 k divider.
    const double S = 200000.0 * 390000.0 + 200000.0 * 200000.0 + 390000.0 * 200000.0;
    const double meterSource = 200000.0 * 390000.0 / (200000.0 + 390000.0);
    meterAttack = c((meterSource * 200000.0 / (meterSource + 200000.0)) * 1e-7);
    meterRelease = c(1000000.0 * 1e-7);
    meterDividerGain = 200000.0 * 390000.0 / S;
    meterDividerOffset = 200000.0 * 390000.0 * (15.0 / G) / S;

    // Three leakage paths of the 2.2 uF control capacitor, each pulling towards its own voltage.
    const double P = 47000.0 * 4700.0 + (100000.0 + 470.0) * 47000.0 + (100000.0 + 470.0) * 4700.0;
    const double ca = c(P / 4700.0 * 2.2e-6), Va = 15.0 / G;
    const double cb = c(P / 47000.0 * 2.2e-6), Vb = 0.0;
    const double c1 = ca + cb, V1 = (ca * Va + cb * Vb) / (ca + cb);
    const double c2 = c(51000.0 * 2.2e-6), V2 = (-15.0 + 1.2) / G;
    const double cd = c(S / 390000.0 * 2.2e-6), Vd = 15.0 / G;
    const double ce = c(S / 200000.0 * 2.2e-6), Ve = 0.0;
    const double c3 = cd + ce, V3 = (cd * Vd + ce * Ve) / (cd + ce);
    leakCoefficient = c1 + c2 + c3;
    leakTarget = (c1 * V1 + c2 * V2 + c3 * V3) / leakCoefficient;
}

void DeEsser::updateActiveTarget() {
    activeTarget = (bandActive && !isBypassed()) ? 1.0 : 0.0;
    smoother.enqueueOne(&activeMix, activeTarget);
}

void DeEsser::applyMode() {
    switch (getParameterStep(kParamMode)) {
    case 1: modeMatrix = {0.5, 0.5, 0.0, 0.0}; break;  // mid only
    case 2: modeMatrix = {0.0, 0.0, 0.5, -0.5}; break; // side only
    case 3: modeMatrix = {0.5, 0.5, 0.5, -0.5}; break; // mid and side
    default: modeMatrix = {1.0, 0.0, 0.0, 1.0}; break; // left and right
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
    designFilter(reductionBandPass[0], fs, kBandPass, w / (2.0 * pi), Q, gain);
    const double CA = female ? 4.7e-9 : 1e-8;
    designFilter(reductionHighPass[0], fs, kHighPass, 1.0 / (2.0 * pi * 4970.0 * CA), 1.0, 1.0);
}

void DeEsser::restChannel(int32_t channel) {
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
        restChannel(channel);
}

double DeEsser::getMeterVoltage(int32_t channel) const {
    return meterVoltage[0][channel & 7].load(std::memory_order_relaxed);
}
