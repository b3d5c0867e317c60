// tzm-deess: offline de-essing of an audio file. Reads with libsndfile, renders block by block
// through the plug-in (or the linked effect), reads the meter after every block, measures the band
// levels for the report, and writes everything under temporary names that are renamed at the end.
#include "AudioFiles.h"
#include "BandLevels.h"
#include "Engine.h"
#include "Options.h"
#include "Report.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t interrupted = 0;

void onSignal(int) {
    interrupted = 1;
}

std::string lowerCase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

int resolvePreset(const std::string& text, const std::vector<std::string>& names) {
    const bool number =
        !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (number) {
        const long index = text.size() > 3 ? -1 : std::strtol(text.c_str(), nullptr, 10);
        if (index >= 0 && index < static_cast<long>(names.size())) return static_cast<int>(index);
        throw ToolError("unknown preset " + text + ": the factory presets are 0 to " +
                            std::to_string(names.size() - 1) + " (see --list-presets)",
                        true);
    }
    for (size_t i = 0; i < names.size(); ++i)
        if (lowerCase(names[i]) == lowerCase(text)) return static_cast<int>(i);
    throw ToolError("unknown preset \"" + text + "\" (see --list-presets)", true);
}

EffectSettings settingsFrom(const Options& options, int preset) {
    EffectSettings settings;
    settings.preset = preset;
    if (options.mode) settings.normalized[kMode] = static_cast<float>(*options.mode) / 3.0f;
    if (options.active) settings.normalized[kActive] = *options.active ? 1.0f : 0.0f;
    if (options.reduction) settings.normalized[kReduction] = *options.reduction / 20.0f;
    if (options.autoThreshold) settings.normalized[kAutoThreshold] = *options.autoThreshold ? 1.0f : 0.0f;
    if (options.filter) settings.normalized[kFilter] = static_cast<float>(*options.filter);
    return settings;
}

std::string folderOfExecutable() {
    std::vector<char> buffer(4096);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return ".";
    std::string path(buffer.data(), static_cast<size_t>(length));
    return path.substr(0, path.find_last_of('/'));
}

bool isFile(const std::string& path) {
    return ::access(path.c_str(), R_OK) == 0;
}

std::string findPlugin(const std::string& chosen) {
    if (!chosen.empty()) {
        if (!isFile(chosen)) throw ToolError("cannot read the plug-in \"" + chosen + "\"");
        return chosen;
    }
    const std::string here = folderOfExecutable();
    std::vector<std::string> candidates = {here + "/../../host/TZMDeEsser.so",
                                           here + "/../lib/vst/TZMDeEsser.so"};
    if (const char* home = std::getenv("HOME"))
        candidates.push_back(std::string(home) + "/.vst/TZMDeEsser.so");
    candidates.push_back("/usr/local/lib/vst/TZMDeEsser.so");
    candidates.push_back("/usr/lib/vst/TZMDeEsser.so");
    for (const std::string& candidate : candidates)
        if (isFile(candidate)) {
            char* resolved = ::realpath(candidate.c_str(), nullptr);
            const std::string result = resolved != nullptr ? resolved : candidate;
            std::free(resolved);
            return result;
        }
    throw ToolError("TZMDeEsser.so not found next to tzm-deess, in ~/.vst or in /usr/lib/vst; "
                    "choose one with --plugin PATH, or render with --direct");
}

class Progress {
public:
    Progress(bool show, long total) : enabled(show && total > 0 && ::isatty(STDERR_FILENO)), frames(total) {}
    void update(long done) {
        if (!enabled) return;
        const int percent = static_cast<int>(100.0 * static_cast<double>(done) / static_cast<double>(frames));
        if (percent == shown) return;
        shown = percent;
        const int filled = percent * kWidth / 100;
        std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(static_cast<size_t>(filled), '#').c_str(),
                     std::string(static_cast<size_t>(kWidth - filled), '.').c_str(), percent);
        std::fflush(stderr);
    }
    ~Progress() {
        if (enabled && shown >= 0) std::fprintf(stderr, "\r\033[K");
    }

private:
    static constexpr int kWidth = 40;
    bool enabled;
    long frames;
    int shown = -1;
};

// One block's worth of buffers in the engine's precision, channel by channel and interleaved.
template <typename Sample>
struct Buffers {
    Buffers(int channels, int frames)
        : interleaved(static_cast<size_t>(channels) * static_cast<size_t>(frames)),
          input(static_cast<size_t>(channels), std::vector<Sample>(static_cast<size_t>(frames))),
          output(input), probeOutput(input) {
        for (int c = 0; c < channels; ++c) {
            inputs.push_back(input[c].data());
            outputs.push_back(output[c].data());
            probeOutputs.push_back(probeOutput[c].data());
        }
    }
    std::vector<Sample> interleaved;
    std::vector<std::vector<Sample>> input, output, probeOutput;
    std::vector<const Sample*> inputs;
    std::vector<Sample*> outputs, probeOutputs;
};

struct RenderResult {
    long frames = 0;
    float largestReductionDb = 0;
    int worstIndicator = 0;
    double firstOverloadSeconds = -1;
    double seconds = 0;
};

template <typename Sample>
RenderResult render(InputFile& input, OutputFile& output, RenderEngine& engine, DirectEngine* probe,
                    DirectEngine& meter, BandLevels* inputBand, BandLevels* outputBand,
                    std::vector<ReductionPoint>* reduction, int blockSize, bool showProgress) {
    const int channels = input.info().channels;
    const double rate = input.info().samplerate;
    Buffers<Sample> b(channels, blockSize);
    Progress progress(showProgress, static_cast<long>(input.info().frames));
    RenderResult result;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (interrupted) throw ToolError("interrupted; no output was written");
        const long frames = input.read(b.interleaved.data(), blockSize);
        if (frames <= 0) break;
        const int n = static_cast<int>(frames);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                b.input[c][i] = b.interleaved[static_cast<size_t>(i * channels + c)];
        engine.process(b.inputs.data(), b.outputs.data(), n);
        if (probe != nullptr) probe->process(b.inputs.data(), b.probeOutputs.data(), n);
        result.frames += frames;
        const float reductionDb = static_cast<float>(meter.reductionDb());
        const int indicator = meter.indicatorState();
        result.largestReductionDb = std::max(result.largestReductionDb, reductionDb);
        if (indicator == 2 && result.firstOverloadSeconds < 0)
            result.firstOverloadSeconds = static_cast<double>(result.frames - frames) / rate;
        result.worstIndicator = std::max(result.worstIndicator, indicator);
        if (reduction != nullptr)
            reduction->push_back({static_cast<double>(result.frames) / rate, reductionDb});
        if (inputBand != nullptr) {
            inputBand->add(b.inputs.data(), n);
            outputBand->add(b.outputs.data(), n);
        }
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                b.interleaved[static_cast<size_t>(i * channels + c)] = b.output[c][i];
        output.write(b.interleaved.data(), frames);
        progress.update(result.frames);
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int run(const Options& options) {
    if (options.help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    const std::vector<std::string> presetNames = factoryPresetNames();
    if (options.listPresets) {
        for (size_t i = 0; i < presetNames.size(); ++i)
            std::printf("%zu  %s\n", i, presetNames[i].c_str());
        return 0;
    }
    const int preset = options.preset.empty() ? -1 : resolvePreset(options.preset, presetNames);
    const EffectSettings settings = settingsFrom(options, preset);

    // Paths first: nothing is created when the output or the report would overwrite the input.
    InputFile input(options.input);
    const std::string outputPath = resolveOutputPath(options.output);
    if (sameExistingFile(options.input, outputPath))
        throw ToolError("the output \"" + options.output + "\" is the input file; choose another name", true);
    std::string reportPath;
    if (!options.reportPath.empty()) {
        reportPath = resolveOutputPath(options.reportPath);
        if (sameExistingFile(options.input, reportPath))
            throw ToolError(
                "the report \"" + options.reportPath + "\" is the input file; choose another name", true);
        if (reportPath == outputPath || sameExistingFile(outputPath, reportPath))
            throw ToolError("the report and the output are the same file; choose another name", true);
    }

    const SF_INFO& info = input.info();
    const StreamFormat format{static_cast<double>(info.samplerate), info.channels, options.blockSize};
    const OutputChoice choice =
        chooseOutputFormat(info, options.format, options.sampleFormat, options.output);

    // The meter instance: the engine itself when rendering directly, else a twin beside the plug-in.
    std::unique_ptr<DirectEngine> direct = std::make_unique<DirectEngine>(settings, format);
    std::unique_ptr<RenderEngine> plugin;
    const bool usePlugin = !options.direct && pluginEngineAvailable();
    if (usePlugin)
        plugin = makePluginEngine(findPlugin(options.pluginPath), settings, format, options.useDouble);
    RenderEngine& engine = usePlugin ? *plugin : static_cast<RenderEngine&>(*direct);

    OutputFile output(outputPath, choice.format, info.channels, info.samplerate);
    std::unique_ptr<PendingFile> report;
    if (!reportPath.empty()) report = std::make_unique<PendingFile>(reportPath);
    std::unique_ptr<BandLevels> inputBand, outputBand;
    std::vector<ReductionPoint> reduction;
    if (report) {
        inputBand = std::make_unique<BandLevels>(info.samplerate, info.channels);
        outputBand = std::make_unique<BandLevels>(info.samplerate, info.channels);
    }

    const bool progress = !options.quiet;
    DirectEngine* probe = usePlugin ? direct.get() : nullptr;
    const RenderResult result =
        options.useDouble
            ? render<double>(input, output, engine, probe, *direct, inputBand.get(), outputBand.get(),
                             report ? &reduction : nullptr, options.blockSize, progress)
            : render<float>(input, output, engine, probe, *direct, inputBand.get(), outputBand.get(),
                            report ? &reduction : nullptr, options.blockSize, progress);

    const std::string settingsLine = direct->settingsText();
    const std::string engineLine = engine.description() + (options.useDouble ? ", 64-bit" : ", 32-bit");
    if (report) {
        inputBand->finish();
        outputBand->finish();
        ReportData data;
        data.title = "TZM De-Esser: " + baseName(options.input);
        data.subtitle = settingsLine + "  |  " + engine.shortDescription() +
                        (options.useDouble ? ", 64-bit" : ", 32-bit") + "  |  block " +
                        std::to_string(options.blockSize);
        data.durationSeconds = static_cast<double>(result.frames) / info.samplerate;
        data.windowSeconds = static_cast<double>(inputBand->windowFrames()) / info.samplerate;
        data.lowHz = inputBand->lowHz();
        data.highHz = inputBand->highHz();
        data.inputDb = inputBand->levelsDb();
        data.outputDb = outputBand->levelsDb();
        data.reduction = std::move(reduction);
        drawReport(data, *report);
    }
    if (interrupted) throw ToolError("interrupted; no output was written");
    output.commit();
    if (report) report->commit();

    if (options.quiet) return 0;
    const double duration = static_cast<double>(result.frames) / info.samplerate;
    std::printf("%s -> %s\n", options.input.c_str(), options.output.c_str());
    std::printf("  settings:  %s\n", settingsLine.c_str());
    std::printf("  engine:    %s\n", engineLine.c_str());
    std::printf("  frames:    %ld (%.3f s)\n", result.frames, duration);
    std::printf("  rate:      %d Hz\n", info.samplerate);
    std::printf("  channels:  %d\n", info.channels);
    std::printf("  largest reduction: %.2f dB (\"SR\" meter)\n",
                static_cast<double>(result.largestReductionDb));
    if (result.firstOverloadSeconds >= 0)
        std::printf("  overload:  yes, a sample reached full scale (first at %.3f s)\n",
                    result.firstOverloadSeconds);
    else if (result.worstIndicator > 0)
        std::printf("  overload:  yes, a sample reached full scale\n");
    else
        std::printf("  overload:  none\n");
    if (result.seconds > 0 && result.frames > 0)
        std::printf("  speed:     %.1f x real time\n", duration / result.seconds);
    else
        std::printf("  speed:     -\n");
    std::printf("  output:    %s (%s)\n", options.output.c_str(), choice.description.c_str());
    if (!choice.note.empty()) std::printf("  note:      %s\n", choice.note.c_str());
    if (options.mode && info.channels != 2)
        std::printf("  note:      --mode has no effect on %s; it forms mid and side of a stereo pair\n",
                    info.channels == 1 ? "a mono file"
                                       : (std::to_string(info.channels) + " channels").c_str());
    if (report) std::printf("  report:    %s\n", options.reportPath.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGHUP, onSignal);
    std::signal(SIGPIPE, SIG_IGN);
    try {
        return run(parseOptions(std::vector<std::string>(argv + 1, argv + argc)));
    } catch (const ToolError& error) {
        std::fprintf(stderr, "tzm-deess: %s\n", error.what());
        return error.usage ? 2 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tzm-deess: %s\n", error.what());
        return 1;
    }
}
