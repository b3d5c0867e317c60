// Rendering through the plug-in module as a host does: dlopen and entry point (tzm_vsthost), sample
// rate and block size while suspended, a speaker arrangement of the file's channel count, the preset
// as a program (program 0 is "Default", so preset p is program p + 1), single parameters by their host
// index, resume, then one processReplacing or processDoubleReplacing call per block. The plug-in
// offers one or two channels to a host; a file of three to eight channels goes through one mono
// instance per channel, as hosts replicate a plug-in on a wider track. Beyond a stereo pair the
// de-esser's channels are independent, so this gives the samples of one effect with n channels.
#include "Engine.h"
#include "Options.h"
#include "VstHost.h"

namespace {

class Instance {
public:
    Instance(const std::string& path, const EffectSettings& settings, const StreamFormat& format,
             int channels, bool useDouble) {
        vsthost::HostConfig config;
        // Like an offline renderer with no transport: the adapter then counts the first block as the
        // start of playback, as the linked engine does.
        config.timeInfoAvailable = false;
        config.product = "tzm-deess";
        config.vendor = "TZM";
        std::string error;
        plugin = vsthost::Plugin::load(path, error, config);
        if (!plugin) throw ToolError("cannot use the plug-in: " + error);
        AEffect* effect = plugin->effect();
        if (effect->uniqueID != vstFourCC('T', 'Z', 'D', '1'))
            throw ToolError("the plug-in \"" + path + "\" is not the TZM De-Esser");
        if (effect->numParams < kHostParameterCount)
            throw ToolError("the plug-in \"" + path + "\" has too few parameters");
        if (useDouble && (effect->flags & effFlagsCanDoubleReplacing) == 0)
            throw ToolError("the plug-in \"" + path + "\" has no 64-bit processing; leave out --double");

        plugin->setSampleRate(format.sampleRate);
        plugin->setBlockSize(format.blockSize);
        VstSpeakerArrangement inputs = arrangement(channels);
        VstSpeakerArrangement outputs = arrangement(channels);
        if (plugin->dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&inputs), &outputs) != 1)
            throw ToolError("the plug-in refuses " + std::to_string(channels) + " channels");
        if (settings.preset >= 0) {
            const int32_t program = settings.preset + 1;
            if (program >= effect->numPrograms)
                throw ToolError("the plug-in has no program for preset " + std::to_string(settings.preset));
            plugin->setProgram(program);
        }
        for (int32_t index = 0; index < kHostParameterCount; ++index)
            if (settings.normalized[index] >= 0.0f) plugin->setParameter(index, settings.normalized[index]);
        plugin->resume();
    }

    void process(const float* const* inputs, float* const* outputs, int frames) {
        plugin->processReplacingOnce(inputs, outputs, frames);
    }
    void process(const double* const* inputs, double* const* outputs, int frames) {
        plugin->processDoubleOnce(inputs, outputs, frames);
    }

private:
    static VstSpeakerArrangement arrangement(int channels) {
        VstSpeakerArrangement result{};
        result.type = channels == 1 ? kSpeakerArrMono : kSpeakerArrStereo;
        result.numChannels = channels;
        return result;
    }

    std::unique_ptr<vsthost::Plugin> plugin;
};

class PluginEngine : public RenderEngine {
public:
    PluginEngine(const std::string& modulePath, const EffectSettings& settings, const StreamFormat& format,
                 bool useDouble)
        : path(modulePath) {
        if (format.channels <= 2) {
            instances.emplace_back(
                std::make_unique<Instance>(path, settings, format, format.channels, useDouble));
        } else {
            for (int c = 0; c < format.channels; ++c)
                instances.emplace_back(std::make_unique<Instance>(path, settings, format, 1, useDouble));
        }
    }

    void process(const float* const* inputs, float* const* outputs, int frames) override {
        run(inputs, outputs, frames);
    }
    void process(const double* const* inputs, double* const* outputs, int frames) override {
        run(inputs, outputs, frames);
    }

    std::string description() const override { return "plug-in " + path + instanceNote(); }
    std::string shortDescription() const override {
        return "plug-in " + path.substr(path.find_last_of('/') + 1) + instanceNote();
    }

private:
    std::string instanceNote() const {
        return instances.size() > 1 ? " (" + std::to_string(instances.size()) + " mono instances)" : "";
    }

    template <typename Sample>
    void run(const Sample* const* inputs, Sample* const* outputs, int frames) {
        if (instances.size() == 1) {
            instances[0]->process(inputs, outputs, frames);
            return;
        }
        for (size_t c = 0; c < instances.size(); ++c)
            instances[c]->process(inputs + c, outputs + c, frames);
    }

    std::string path;
    std::vector<std::unique_ptr<Instance>> instances;
};

} // namespace

bool pluginEngineAvailable() {
    return true;
}

std::unique_ptr<RenderEngine> makePluginEngine(const std::string& path, const EffectSettings& settings,
                                               const StreamFormat& format, bool useDouble) {
    return std::make_unique<PluginEngine>(path, settings, format, useDouble);
}
