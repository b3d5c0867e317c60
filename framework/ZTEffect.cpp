// The effect object's parameter store, its notification events, the host-action route and the
// processing context. Every value change takes one path: setParameterNormalized stores the snapped
// and clamped value, refreshParameter announces it to the concrete effect, the change counter moves.
#include "ZTEffect.h"

#include "TextHelpers.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace {
std::atomic<int32_t> liveEffects{0};
std::atomic<ZTLastEffectHook> lastEffectHook{nullptr};

// Counts beyond these would make one state record larger than an int32 can describe.
constexpr int32_t kMaxParameterCount = 65536;
constexpr int32_t kMaxSettingCount = 4096;

int32_t boundedCount(int32_t count, int32_t lowest, int32_t highest) {
    return count < lowest ? lowest : (count > highest ? highest : count);
}

// A value that is no number becomes 0, like any other value below the range.
float clampUnit(float value) {
    if (!(value >= 0.0f)) return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

} // namespace

int32_t liveEffectCount() {
    return liveEffects.load(std::memory_order_acquire);
}

void setLastEffectDestroyedHook(ZTLastEffectHook hook) {
    lastEffectHook.store(hook, std::memory_order_release);
}

ZTEffect::ZTEffect(int32_t creatorValue1_, int32_t creatorValue2_, int32_t settingCount_,
                   int32_t parameterCount_, int32_t effectValue1_, int32_t effectValue2_)
    : creatorValue1(creatorValue1_), creatorValue2(creatorValue2_),
      settingCount(boundedCount(settingCount_, 1, kMaxSettingCount)),
      parameterCount(boundedCount(parameterCount_, 0, kMaxParameterCount)), effectValue1(effectValue1_),
      effectValue2(effectValue2_) {
    values =
        new std::atomic<float>[static_cast<size_t>(parameterCount) * static_cast<size_t>(settingCount + 2)]();
    parameterIds = new int32_t[static_cast<size_t>(parameterCount)]();
    liveEffects.fetch_add(1, std::memory_order_acq_rel);
}

ZTEffect::~ZTEffect() {
    delete[] values;
    delete[] parameterIds;
    delete[] undoBuffer;
    if (liveEffects.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        if (ZTLastEffectHook hook = lastEffectHook.load(std::memory_order_acquire)) hook();
    }
}

int32_t ZTEffect::storageRow(int32_t index) {
    return (getParameterFlags(index) & kParameterShared) ? 0 : currentSetting.load();
}

bool ZTEffect::handleHostAction(int32_t action, int32_t index, float value, intptr_t data, int32_t) {
    switch (action) {
    case static_cast<int32_t>(ZTHostAction::SetParameter):
        setParameterNormalized(index, value, false, true);
        return true;
    case static_cast<int32_t>(ZTHostAction::BeginEdit): beginEdit(index); return true;
    case static_cast<int32_t>(ZTHostAction::EndEdit): endEdit(index); return true;
    case static_cast<int32_t>(ZTHostAction::OpenUrl):
    case static_cast<int32_t>(ZTHostAction::OpenUrl2):
    case static_cast<int32_t>(ZTHostAction::OpenUrl3):
    case static_cast<int32_t>(ZTHostAction::OpenUrl4):
        openUrl(reinterpret_cast<const char*>(data));
        return true;
    default: return false;
    }
}

void ZTEffect::reset() {
    if (!valuesBuilt) {
        if ((getFeatureFlags() & kFeatureUndoHistory) && !undoBuffer) {
            undoRecordSize = writeState(nullptr, 0);
            undoBuffer = new uint8_t[static_cast<size_t>(undoRecordSize) * 33]();
        }
        for (int32_t row = 0; row < settingCount; ++row)
            for (int32_t i = 0; i < parameterCount; ++i)
                valueAt(row, i) = getSettingDefault(i, row);
        for (int32_t i = 0; i < parameterCount; ++i)
            parameterIds[i] = getParameterId(i);
        valuesBuilt = true;
    }
    onEvent(Reset, 0);
    for (int32_t i = 0; i < parameterCount; ++i) {
        valueAt(settingCount, i) = -1.0f;
        refreshParameter(i);
    }
    onEvent(ProcessingReset, 0);
    onEvent(MetersReset, 0);
    onEvent(IndicatorsReset, 0);
}

void ZTEffect::deactivate() {
    onEvent(Deactivate, 0);
}

void ZTEffect::setHostCallback(void* context, ZTHostCallback callback) {
    hostContext = context;
    hostCallback = callback;
}

int32_t ZTEffect::callHost(int32_t action, int32_t index, float value, intptr_t data, int32_t extra) {
    return hostCallback ? hostCallback(hostContext, action, index, value, data, extra) : 0;
}

int32_t ZTEffect::getFactoryPresetCount() {
    return 0;
}
int32_t ZTEffect::getFactoryPreset(int32_t, char*, int32_t, uint8_t*, int32_t) {
    return 0;
}
ZTEditor* ZTEffect::createEditor() {
    return editorFactory ? editorFactory(this) : nullptr;
}
int32_t ZTEffect::getChangeCount() {
    return changeCount.load(std::memory_order_relaxed);
}
void ZTEffect::bumpChangeCount() {
    // One read-modify-write: two host threads bumping at once both count.
    int32_t count = changeCount.load(std::memory_order_relaxed);
    while (!changeCount.compare_exchange_weak(count, (count + 1) & 0xFFFF, std::memory_order_relaxed)) {
    }
}
int32_t ZTEffect::getCreatorValue1() {
    return creatorValue1;
}
int32_t ZTEffect::getCreatorValue2() {
    return creatorValue2;
}
uint32_t ZTEffect::getFeatureFlags() {
    return 0;
}
uint32_t ZTEffect::getCategoryFlags() {
    return 0;
}
float ZTEffect::getSampleRate() {
    return sampleRate;
}
int32_t ZTEffect::getMaxBlockSize() {
    return maxBlockSize;
}

void ZTEffect::setSampleRateAndBlockSize(float rate, int32_t maxBlockSize_) {
    deactivate();
    // Only a finite positive rate: infinity would turn every coefficient, and the audio, into NaN.
    if (rate > 0.0f && std::isfinite(rate)) sampleRate = rate;
    if (maxBlockSize_ > 0) maxBlockSize = maxBlockSize_;
    reset();
}

bool ZTEffect::isBypassed() {
    return bypassed;
}

void ZTEffect::setBypass(bool bypass) {
    bypassed = bypass;
    onEvent(BypassChanged, 0);
}

int32_t ZTEffect::getLatency() {
    return 0;
}
int32_t ZTEffect::getSettingCount() {
    return settingCount;
}
int32_t ZTEffect::getParameterCount() {
    return parameterCount;
}
int32_t ZTEffect::getEffectValue1() {
    return effectValue1;
}
int32_t ZTEffect::getEffectValue2() {
    return effectValue2;
}
bool ZTEffect::queryOption(int32_t, int32_t, int32_t, int32_t) {
    return false;
}

bool ZTEffect::isChannelConfigSupported(int32_t inputs, int32_t outputs) {
    return inputs >= 1 && inputs <= 8 && outputs >= 1 && outputs <= 8 && inputs == outputs;
}

bool ZTEffect::setChannelConfig(int32_t inputs, int32_t outputs) {
    if (!isChannelConfigSupported(inputs, outputs)) return false;
    inputChannels = inputs;
    outputChannels = outputs;
    onEvent(ChannelConfigChanged, 0);
    return true;
}

int32_t ZTEffect::getInputChannelCount() {
    return inputChannels;
}
int32_t ZTEffect::getOutputChannelCount() {
    return outputChannels;
}
int32_t ZTEffect::getCurrentSetting() {
    return currentSetting;
}
void ZTEffect::onEvent(int32_t, int32_t) {}
void ZTEffect::blockProcessed() {
    onEvent(BlockProcessed, -1);
}
void ZTEffect::transportStarted() {
    onEvent(TransportStarted, -1);
}
void ZTEffect::transportStopped() {
    onEvent(TransportStopped, -1);
}
float ZTEffect::getTempo() {
    return tempo.load(std::memory_order_relaxed);
}

static_assert(std::atomic<float>::is_always_lock_free, "the audio thread takes no locks");

void ZTEffect::setTempo(float bpm) {
    tempo.store(bpm, std::memory_order_relaxed);
    onEvent(TempoChanged, -1);
}

void ZTEffect::beginGesture(int32_t index, bool notifyHost) {
    onEvent(GestureBegin, index);
    if (notifyHost) callHost(static_cast<int32_t>(ZTHostAction::GestureBegin), index, 0.0f, 0, 0);
}

void ZTEffect::endGesture(int32_t index, bool notifyHost) {
    onEvent(GestureEnd, index);
    if (notifyHost) callHost(static_cast<int32_t>(ZTHostAction::GestureEnd), index, 0.0f, 0, 0);
}

void ZTEffect::endEdit(int32_t) {}

float ZTEffect::getParameterNormalized(int32_t index) {
    if (index < 0 || index >= parameterCount || !valuesBuilt) return 0.0f;
    return valueAt(storageRow(index), index);
}

int32_t ZTEffect::getParameterId(int32_t index) {
    return index;
}

int32_t ZTEffect::getParameterIndex(int32_t id) {
    if (id >= 0 && id <= 65535) return id;
    for (int32_t i = 0; i < parameterCount; ++i)
        if (parameterIds[i] == id) return i;
    return -1;
}

float ZTEffect::getParameterDefault(int32_t) {
    return 0.0f;
}
float ZTEffect::getSettingDefault(int32_t index, int32_t) {
    return getParameterDefault(index);
}
uint32_t ZTEffect::getParameterFlags(int32_t) {
    return 0;
}
int32_t ZTEffect::getParameterStepCount(int32_t) {
    return 1;
}
int32_t ZTEffect::getParameterStep(int32_t index) {
    return normalizedToStep(index, getParameterNormalized(index));
}

int32_t ZTEffect::normalizedToStep(int32_t index, float value) {
    const int32_t steps = getParameterStepCount(index);
    if (steps <= 1) return 0;
    // Half-way between two steps goes to the upper one; compared before converting, so that
    // values far outside 0..1 (or no number at all) cannot overflow the conversion.
    const double step = static_cast<double>(value) * (steps - 1) + 0.5;
    if (!(step >= 1.0)) return 0;
    if (step >= steps) return steps - 1;
    return static_cast<int32_t>(step);
}

float ZTEffect::stepToNormalized(int32_t index, int32_t step) {
    const int32_t steps = getParameterStepCount(index);
    if (steps <= 1 || step < 0 || step >= steps) return 0.0f;
    return clampUnit(static_cast<float>(step) / static_cast<float>(steps - 1));
}

float ZTEffect::textToNormalized(int32_t, const char*) {
    return -1.0f;
}

void ZTEffect::setParameterNormalized(int32_t index, float value, bool notifyHost, bool) {
    if (getParameterStepCount(index) > 1) value = stepToNormalized(index, normalizedToStep(index, value));
    value = clampUnit(value);
    const bool inTable = index >= 0 && index < parameterCount;
    if (inTable && valuesBuilt) valueAt(storageRow(index), index) = value;
    refreshParameter(index);
    if (notifyHost && inTable)
        callHost(static_cast<int32_t>(ZTHostAction::ParameterValueChanged), index, value, 0, 0);
    bumpChangeCount();
}

void ZTEffect::refreshParameter(int32_t index) {
    const float value = getParameterNormalized(index);
    bool changed = true;
    if (index >= 0 && index < parameterCount && valuesBuilt) {
        std::atomic<float>& announced = valueAt(settingCount, index);
        const bool differs = announced.exchange(value) != value;
        changed = (getParameterFlags(index) & kParameterAlwaysAnnounce) || differs;
    }
    if (changed) onEvent(ParameterChanged, index);
}

bool ZTEffect::handleRequest(int32_t, int32_t, int32_t, int32_t, int32_t) {
    return false;
}

void ZTEffect::prepareToProcess() {
    onEvent(ProcessingReset, 0);
    resetMeters();
    resetIndicators();
    ready = true;
}

bool ZTEffect::canProcess(int32_t frameCount) {
    const int32_t inputs = getInputChannelCount();
    const int32_t outputs = getOutputChannelCount();
    return frameCount >= 0 && frameCount <= maxBlockSize && inputs >= 1 && inputs <= 8 && outputs >= 1 &&
           outputs <= 8 && ready;
}

void ZTEffect::processFloat(const float* const*, float* const*, int32_t) {}
void ZTEffect::processDouble(const double* const*, double* const*, int32_t) {}

bool ZTEffect::hasParameterForChannels(int32_t, int32_t) {
    return true;
}

int32_t ZTEffect::getParameterApplyRank(int32_t) {
    return 0;
}

bool ZTEffect::acceptsState(const uint8_t* data, int32_t length) {
    return data != nullptr && length >= 4;
}
