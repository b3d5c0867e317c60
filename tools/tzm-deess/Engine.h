// The two ways tzm-deess renders: through the plug-in module as a host does (PluginEngine), or with
// the effect linked into the program (DirectEngine). Both take the same settings, run the same blocks
// and give the same samples; a DirectEngine also answers the meter and the overload indicator.
#pragma once

#include "DeEsserParameterIndex.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ZTEffect;

// Host parameter i is effect parameter i (DeEsserParameterIndex.h).
constexpr int kHostParameterCount = kDeEsserParameterCount;
constexpr int kFactoryPresetCount = 9;

// What to load before processing: a factory preset by its index from 0 (-1 for none), then single parameters
// as normalised host values (negative: leave as it is).
struct EffectSettings {
    int preset = -1;
    float normalized[kHostParameterCount] = {-1, -1, -1, -1, -1, -1};
};

struct StreamFormat {
    double sampleRate = 44100;
    int channels = 2;
    int blockSize = 512;
};

class RenderEngine {
public:
    virtual ~RenderEngine() = default;
    // Processes one block of at most blockSize frames; throws ToolError when the effect refuses it.
    virtual void process(const float* const* inputs, float* const* outputs, int frames) = 0;
    virtual void process(const double* const* inputs, double* const* outputs, int frames) = 0;
    // A line for the summary: what renders ("plug-in /path/TZMDeEsser.so" or "linked effect").
    virtual std::string description() const = 0;
    // The same without folders, for the report picture.
    virtual std::string shortDescription() const { return description(); }
};

class DirectEngine : public RenderEngine {
public:
    DirectEngine(const EffectSettings& settings, const StreamFormat& format);
    ~DirectEngine() override;
    void process(const float* const* inputs, float* const* outputs, int frames) override;
    void process(const double* const* inputs, double* const* outputs, int frames) override;
    std::string description() const override { return "linked effect (--direct)"; }

    // The "SR" meter after the last block, as reduction in dB (0 to 20).
    double reductionDb();
    // The overload indicator after the last block: 0 off, 1 earlier overload, 2 lit.
    int indicatorState();
    // The settings in force, as the plug-in displays them ("preset 1 ..., S-Reduction 10.70, ...").
    std::string settingsText();
    // The parameters alone ("S-Reduction 10.70, Active On, ...").
    std::string parameterText();

private:
    void beforeBlock(int frames);
    ZTEffect* effect;
    std::string presetName;
    bool transportStarted = false;
};

// Loads the plug-in at path with the settings; throws ToolError when the module cannot be loaded,
// is not a VST 2.4 effect, or refuses the channel count or precision.
std::unique_ptr<RenderEngine> makePluginEngine(const std::string& path, const EffectSettings& settings,
                                               const StreamFormat& format, bool useDouble);
bool pluginEngineAvailable();

// The factory presets in order, from the effect itself: name and parameters as displayed.
// Users see them numbered from 1 (as hosts list them after program "Default").
struct PresetInfo {
    std::string name;
    std::string settings;
};
std::vector<PresetInfo> factoryPresets();
