// The effect linked into the program and driven through the ZTEffect interface in the order a host
// adapter uses: rate and block size, channel configuration, preset record and parameters,
// prepareToProcess, then blocks each followed by blockProcessed.
#include "DeEsser.h"
#include "Engine.h"
#include "Options.h"
#include "ZTEffect.h"

namespace {

// The creator values the plug-in's entry point hands to the factory.
constexpr int32_t kCreatorValue1 = 2;
constexpr int32_t kCreatorValue2 = 0;
constexpr int32_t kPresetRecordCapacity = 256;
constexpr int32_t kPresetNameLength = 63;

// The result is never null, so callers use it without a check; they own it and must delete it.
ZTEffect* createEffect() {
    ZTEffect* effect = createDeEsser(kCreatorValue1, kCreatorValue2);
    if (effect == nullptr) throw ToolError("the de-esser could not be created");
    return effect;
}

} // namespace

// Owns the effect from here on. The preset is loaded before the single parameters, so that these
// override the preset's values, and prepareToProcess comes once all of them are set.
DirectEngine::DirectEngine(const EffectSettings& settings, const StreamFormat& format)
    : effect(createEffect()) {
    effect->setSampleRateAndBlockSize(static_cast<float>(format.sampleRate), format.blockSize);
    if (!effect->setChannelConfig(format.channels, format.channels)) {
        // A constructor that throws runs no destructor, so the effect is deleted by hand before
        // the throw, here and when a preset fails to load.
        delete effect;
        throw ToolError("the de-esser does not run " + std::to_string(format.channels) + " channels");
    }
    if (settings.preset >= 0) {
        // The array is zeroed and one longer than the length given to the effect, so a name of the
        // full 63 characters still ends in a zero.
        char name[kPresetNameLength + 1] = {};
        uint8_t record[kPresetRecordCapacity] = {};
        const int32_t size =
            effect->getFactoryPreset(settings.preset, name, kPresetNameLength, record, kPresetRecordCapacity);
        // The size is tested first: the short circuit keeps a failed or oversized result from
        // reaching readState as the length of the 256-byte record.
        if (size <= 0 || size > kPresetRecordCapacity || effect->readState(record, size, false) <= 0) {
            delete effect;
            throw ToolError("factory preset " + std::to_string(settings.preset) + " could not be loaded");
        }
        // Numbered as hosts list the presets, after program "Default".
        presetName = "preset " + std::to_string(settings.preset + 1) + " \"" + name + "\"";
    }
    // Only negative values are skipped, so 0.0 is a real setting and is passed on.
    for (int index = 0; index < kHostParameterCount; ++index)
        if (settings.normalized[index] >= 0.0f)
            effect->setParameterNormalized(index, settings.normalized[index], false, true);
    effect->prepareToProcess();
}

DirectEngine::~DirectEngine() {
    delete effect;
}

// Shared by both process overloads, ahead of the audio call. A refused block throws here, so
// neither the processing call nor blockProcessed runs for it.
void DirectEngine::beforeBlock(int frames) {
    // A host that gives no time information counts as playing from the first block on.
    if (!transportStarted) {
        effect->transportStarted();
        transportStarted = true;
    }
    if (!effect->canProcess(frames))
        throw ToolError("the de-esser refused a block of " + std::to_string(frames));
}

void DirectEngine::process(const float* const* inputs, float* const* outputs, int frames) {
    beforeBlock(frames);
    effect->processFloat(inputs, outputs, frames);
    effect->blockProcessed();
}

void DirectEngine::process(const double* const* inputs, double* const* outputs, int frames) {
    beforeBlock(frames);
    effect->processDouble(inputs, outputs, frames);
    effect->blockProcessed();
}

// Scales the normalised meter value to a range of 20 dB: 0.25 reads as 5 dB.
double DirectEngine::reductionDb() {
    return 20.0 * static_cast<double>(effect->getMeterNormalized(0));
}

int DirectEngine::indicatorState() {
    return effect->getIndicatorState(0);
}

std::string DirectEngine::settingsText() {
    return (presetName.empty() ? "no preset" : presetName) + ", " + parameterText();
}

// Asks the effect for its names and values on each call, so the text shows single parameters that
// were set over a preset.
std::string DirectEngine::parameterText() {
    constexpr int32_t kTextLength = 31;
    std::string text;
    // The host display order: S-Reduction, Active, Auto Threshold, Filter, Mode.
    for (int index : {kParamReduction, kParamActive, kParamAutoThreshold, kParamFilter, kParamMode}) {
        char name[kTextLength + 1] = {};
        char value[kTextLength + 1] = {};
        effect->getParameterName(index, name, kTextLength);
        effect->getParameterValueText(index, value, kTextLength);
        text += std::string(text.empty() ? "" : ", ") + name + " " + value;
    }
    return text;
}

// Collects the names from one effect that is never prepared, then builds a DirectEngine per preset
// to read the displayed values. A new engine each time keeps a preset from inheriting values of
// the one before. The default StreamFormat is enough, because no audio is processed.
std::vector<PresetInfo> factoryPresets() {
    std::vector<PresetInfo> presets;
    ZTEffect* effect = createEffect();
    const int32_t count = effect->getFactoryPresetCount();
    std::vector<std::string> names;
    for (int32_t i = 0; i < count; ++i) {
        char name[kPresetNameLength + 1] = {};
        uint8_t record[kPresetRecordCapacity] = {};
        effect->getFactoryPreset(i, name, kPresetNameLength, record, kPresetRecordCapacity);
        names.emplace_back(name);
    }
    delete effect;
    for (int32_t i = 0; i < count; ++i) {
        EffectSettings settings;
        // The index counts from 0 here; the constructor adds 1 only for the displayed name.
        settings.preset = i;
        DirectEngine loaded(settings, StreamFormat{});
        presets.push_back({names[static_cast<size_t>(i)], loaded.parameterText()});
    }
    return presets;
}
