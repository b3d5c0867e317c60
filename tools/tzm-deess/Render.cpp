// The render of one file (see Render.h).
#include "Render.h"

#include "AudioFiles.h"
#include "BandLevels.h"
#include "Report.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>

// The type is one a signal handler may write. It is polled before each block and once more just
// before the commits.
volatile std::sig_atomic_t gInterrupted = 0;

namespace {

// Engines are created one at a time: loading a module and building its effect touch the loader's
// and the effect's one-time set-up, which need not be safe to run twice at once.
std::mutex engineCreation;

// Below this rate the band above about 4 kHz, where sibilance lies, is mostly gone.
constexpr int kLowestUsefulRate = 16000;

// One block's worth of buffers in the engine's precision, channel by channel and interleaved.
template <typename Sample>
struct Buffers {
    // The output vectors are copied from input only to get its shape. The pointer lists refer into
    // these vectors, so a Buffers must not be copied or its vectors resized once built. The frame
    // count is a capacity; a short last block uses less.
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

// Borrowed views of what renderChecked owns, valid only during its call to renderBlocks. The two
// band pointers are set together or both null. The meter is the direct engine in either case,
// while probe is set only when a plug-in does the rendering.
struct Render {
    InputFile& input;
    OutputFile& output;
    RenderEngine& engine;
    DirectEngine* probe; // the meter twin beside the plug-in, or null
    DirectEngine& meter;
    BandLevels* inputBand;
    BandLevels* outputBand;
    std::vector<ReductionPoint>* reduction;
    const RenderConfig& config;
    std::atomic<long>* counter;
};

// Each block is read, cleaned of non-finite samples, processed, measured, blended and written, in
// that order. Sample is the precision of the engine call and also picks the read and write
// overloads.
template <typename Sample>
void renderBlocks(const Render& r, FileResult& result) {
    const int channels = r.input.info().channels;
    const double rate = r.input.info().samplerate;
    const int blockSize = r.config.blockSize;
    Buffers<Sample> b(channels, blockSize);
    // Blend and subtraction in the engine's precision: out = dry + wet * (processed - dry) would
    // round differently, so the two weights are applied as written.
    const bool blend = r.config.mix && *r.config.mix < 100.0;
    // A mix of 25 gives wet 0.25 and dry 0.75, so an original of 0.8 and a processed 0.4 blend to
    // 0.7. Without a mix wet is 1 and the blend is skipped.
    const Sample wet = static_cast<Sample>(r.config.mix ? *r.config.mix / 100.0 : 1.0);
    const Sample dry = static_cast<Sample>(1.0) - wet;
    double reducingFrames = 0, reductionSum = 0;
    const auto start = std::chrono::steady_clock::now();
    // Kept outside the block loop so that a run crossing a block boundary is counted once.
    bool inRun = false; // the previous frame held a non-finite sample
    for (;;) {
        // Thrown before commit, so a pending output is not put in place.
        if (gInterrupted) throw ToolError("interrupted; no output was written");
        const long frames = r.input.read(b.interleaved.data(), blockSize);
        if (frames <= 0) break;
        const int n = static_cast<int>(frames);
        // NaN and infinity would run through the circuit's memory and on into the file: they are
        // counted, their places kept (the first few runs) and treated as silence.
        for (int i = 0; i < n; ++i) {
            bool damagedFrame = false;
            for (int c = 0; c < channels; ++c) {
                Sample& x = b.interleaved[static_cast<size_t>(i * channels + c)];
                if (!std::isfinite(x)) {
                    x = 0;
                    ++result.nonFiniteSamples;
                    // Only the first damaged channel of a run's first frame gets here, so each run
                    // counts once and is listed under that channel, numbered from 1. The count
                    // goes on after the list is full, which lets the summary tell how many more
                    // there were.
                    if (!damagedFrame && !inRun &&
                        result.nonFiniteRunCount++ < static_cast<long>(kDamageRunsKept))
                        result.nonFiniteRuns.push_back({result.frames + i, c + 1, 0});
                    damagedFrame = true;
                }
                b.input[c][i] = x;
            }
            // The last kept run grows only if it ends right at this frame. With frames 100 and 101
            // damaged, the entry starts as 100 with length 0, then grows to 1 and 2. A later run
            // that was not kept does not touch the old entry, since its frames do not adjoin.
            if (damagedFrame && !result.nonFiniteRuns.empty() &&
                result.nonFiniteRuns.back().firstFrame + result.nonFiniteRuns.back().frames ==
                    result.frames + i)
                ++result.nonFiniteRuns.back().frames;
            inRun = damagedFrame;
        }
        r.engine.process(b.inputs.data(), b.outputs.data(), n);
        // The plug-in's own meter is not read; the twin gets the same cleaned input so that its
        // reduction matches, and its audio is dropped.
        if (r.probe != nullptr) r.probe->process(b.inputs.data(), b.probeOutputs.data(), n);
        // Advanced only after the damage positions above were taken relative to the block's start;
        // the lines below see the count at its end.
        result.frames += frames;
        const double reductionDb = r.meter.reductionDb();
        const int indicator = r.meter.indicatorState();
        result.largestReductionDb = std::max(result.largestReductionDb, reductionDb);
        // Weighted by frames, so a short last block counts for less. If 512 frames at 6 dB and 256
        // at 3 dB both reach the threshold, the mean is (3072 + 768) / 768 = 5 dB.
        if (reductionDb >= kReducingDb) {
            reducingFrames += n;
            reductionSum += reductionDb * n;
        }
        // A negative time means no overload so far. The time is the start of the block: in the
        // third block of 512 at 48000 Hz it is 1024 / 48000, about 0.021 s.
        if (indicator == 2 && result.firstOverloadSeconds < 0)
            result.firstOverloadSeconds = static_cast<double>(result.frames - frames) / rate;
        result.worstIndicator = std::max(result.worstIndicator, indicator);
        if (r.reduction != nullptr)
            r.reduction->push_back(
                {static_cast<double>(result.frames) / rate, static_cast<float>(reductionDb)});
        // Measured before mix and delta are applied, so the output band shows the engine's full
        // effect rather than the samples written.
        if (r.inputBand != nullptr) {
            r.inputBand->add(b.inputs.data(), n);
            r.outputBand->add(b.outputs.data(), n);
        }
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c) {
                const Sample original = b.input[c][i];
                Sample out = b.output[c][i];
                if (blend) out = dry * original + wet * out;
                // Subtracting after the blend scales the delta by the mix: with 0.8 and a blend of
                // 0.7 it is 0.1, which is 0.25 * (0.8 - 0.4).
                if (r.config.delta) out = original - out;
                // Never a non-finite sample in the file, whatever a plug-in returns.
                if (!std::isfinite(out)) {
                    out = 0;
                    ++result.nonFiniteOutput;
                }
                // The interleaved block is reused for the output; the originals needed for the
                // blend are still in b.input.
                b.interleaved[static_cast<size_t>(i * channels + c)] = out;
            }
        r.output.write(b.interleaved.data(), frames);
        // Relaxed order is enough, as the counter is only a running total and no other data is
        // published through it.
        if (r.counter != nullptr) r.counter->fetch_add(frames, std::memory_order_relaxed);
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double total = static_cast<double>(result.frames);
    // Both quotients are guarded, so an empty input or one without reduction gives 0 instead of a
    // NaN.
    result.reducingShare = total > 0 ? reducingFrames / total : 0;
    result.meanReductionDb = reducingFrames > 0 ? reductionSum / reducingFrames : 0;
}

// Frame 48000 at 48000 Hz on channel 2 with length 3 reads "1.000 s (channel 2, 3 frames)".
std::string damagedRunText(const DamagedRun& run, int rate) {
    char text[96];
    std::snprintf(text, sizeof text, "%.3f s (channel %d, %ld frame%s)",
                  static_cast<double>(run.firstFrame) / rate, run.channel, run.frames,
                  run.frames == 1 ? "" : "s");
    return text;
}

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string channelsPlotted(int channels) {
    if (channels == 1) return "mono";
    if (channels == 2) return "left and right together (their power mean)";
    return "power mean of all " + std::to_string(channels) + " channels";
}

// Empty when the plain output is written. A mix of 30 with delta gives "delta of 30 % de-essed, 70
// % original"; a mix of 100 is not mentioned, matching the blend test in renderBlocks.
std::string what(const RenderConfig& config) {
    std::string text;
    if (config.mix && *config.mix < 100.0) {
        char mix[64];
        std::snprintf(mix, sizeof mix, "%g %% de-essed, %g %% original", *config.mix, 100.0 - *config.mix);
        text = mix;
    }
    if (config.delta) text = text.empty() ? "delta (input minus output)" : "delta of " + text;
    return text;
}

// Runs the whole job and throws on failure, leaving result partly filled; renderFile turns the
// exception into an error text. Paths are checked first, then engines and files are set up, and
// the commits come last.
void renderChecked(const RenderJob& job, const RenderConfig& config, std::atomic<long>* counter,
                   const std::function<void(const std::string&)>& warn, FileResult& result) {
    // Paths first: nothing is created when the output or the report would overwrite the input.
    const bool toStdout = isStandardStream(job.output);
    const std::string outputPath = resolveOutputPath(job.output);
    struct stat existing {};
    // Tested before the input is opened, so a skipped job does not read it. Skipping counts as
    // success, with the reason left in the error text.
    if (config.noClobber && !toStdout && ::stat(outputPath.c_str(), &existing) == 0) {
        result.skipped = true;
        result.ok = true;
        result.error = "\"" + job.output + "\" exists; left as it is (--no-clobber)";
        return;
    }
    InputFile input(job.input);
    if (sameExistingFile(job.input, outputPath))
        throw ToolError("the output \"" + job.output + "\" is the input file; choose another name", true);
    std::string reportPath;
    if (!job.reportPath.empty()) {
        reportPath = resolveOutputPath(job.reportPath);
        if (isStandardStream(reportPath)) throw ToolError("--report needs a file name, not \"-\"", true);
        if (sameExistingFile(job.input, reportPath))
            throw ToolError("the report \"" + job.reportPath + "\" is the input file; choose another name",
                            true);
        // The name comparison catches two equal paths where nothing exists yet; the second test
        // catches two names that lead to one existing file.
        if (reportPath == outputPath || sameExistingFile(outputPath, reportPath))
            throw ToolError("the report and the output are the same file; choose another name", true);
    }

    const SF_INFO& info = input.info();
    result.rate = info.samplerate;
    result.channels = info.channels;
    // A lossy input's average bitrate, from its size and length: the default for a lossy output
    // keeps at least that.
    double inputKbps = 0;
    // A stream of unknown length has SF_COUNT_MAX frames and would give a meaningless rate, so
    // inputKbps stays 0. Otherwise 2,400,000 bytes over 120 s give 160 kbit/s.
    if (isLossy(info.format & SF_FORMAT_SUBMASK) && info.frames > 0 && info.frames < SF_COUNT_MAX &&
        input.byteSize() > 0)
        inputKbps = static_cast<double>(input.byteSize()) * 8.0 / 1000.0 /
                    (static_cast<double>(info.frames) / info.samplerate);
    const OutputChoice choice =
        chooseOutputFormat(info, config.format, config.sampleFormat, job.output, config.lossy, inputKbps);
    const std::string inputName = isStandardStream(job.input) ? "standard input" : "\"" + job.input + "\"";
    if (info.samplerate < kLowestUsefulRate)
        warn(inputName + " runs at " + std::to_string(info.samplerate) + " Hz: its spectrum ends at " +
             std::to_string(info.samplerate / 2) +
             " Hz, below most of the sibilance band (about 4 to 10 kHz): the de-esser works on the top of "
             "what is left, and the reduction reported is what it took from there");
    if (input.headerLongerThanFile())
        warn(inputName + " is truncated: its header announces more audio than the file holds; the output has "
                         "what is there");

    const StreamFormat format{static_cast<double>(info.samplerate), info.channels, config.blockSize};
    // The meter instance: the engine itself when rendering directly, else a twin beside the plug-in.
    std::unique_ptr<DirectEngine> direct;
    std::unique_ptr<RenderEngine> plugin;
    {
        // The lock covers construction only; renders on several threads then run side by side.
        const std::lock_guard<std::mutex> lock(engineCreation);
        // Built even when a plug-in renders, because the meter readings and the settings line come
        // from it.
        direct = std::make_unique<DirectEngine>(config.settings, format);
        if (!config.pluginPath.empty())
            plugin = makePluginEngine(config.pluginPath, config.settings, format, config.useDouble);
    }
    RenderEngine& engine = plugin ? *plugin : static_cast<RenderEngine&>(*direct);

    std::unique_ptr<PendingFile> report;
    if (!reportPath.empty()) {
        struct stat status {};
        // An existing report is an error, unlike an existing output, which only skips the job.
        if (config.noClobber && ::stat(reportPath.c_str(), &status) == 0)
            throw ToolError("the report \"" + job.reportPath + "\" exists (--no-clobber)", true);
        report = std::make_unique<PendingFile>(reportPath, config.noClobber);
    }
    // Standard output and an absent report both become empty strings here and are passed over.
    for (const std::string& target : {toStdout ? std::string() : outputPath, reportPath})
        if (!target.empty())
            for (const std::string& leftover : leftoverTemporaries(target))
                warn("\"" + leftover + "\" is a partial file an earlier run left when it was killed; it is " +
                     "not removed (delete it when you no longer need it)");
    // The render itself stays at the input's rate; if choice.rate differs, OutputFile resamples
    // while writing.
    OutputFile output(outputPath, choice.format, info.channels, info.samplerate, config.dither,
                      config.noClobber, choice.rate, choice.lossy);
    std::unique_ptr<BandLevels> inputBand, outputBand;
    // Collected without a report too, since the list of largest moments is drawn from it.
    std::vector<ReductionPoint> reduction;
    if (report) {
        inputBand = std::make_unique<BandLevels>(info.samplerate, info.channels);
        outputBand = std::make_unique<BandLevels>(info.samplerate, info.channels);
    }

    // With no plug-in the direct engine is both engine and meter, so probe must be null:
    // processing each block twice would advance its state twice.
    const Render render{input,   output,          engine,           plugin ? direct.get() : nullptr,
                        *direct, inputBand.get(), outputBand.get(), &reduction,
                        config,  counter};
    if (config.useDouble)
        renderBlocks<double>(render, result);
    else
        renderBlocks<float>(render, result);
    if (input.headerLongerThanFile()) result.damaged = true;
    // A stream written through a pipe announces no length (libsndfile gives the largest count).
    const bool lengthAnnounced = info.frames > 0 && info.frames < SF_COUNT_MAX;
    // The case where the header outruns the file was already warned about before the render, so it
    // is left out here to avoid a second warning.
    if (lengthAnnounced && result.frames < static_cast<long>(info.frames) && !input.headerLongerThanFile()) {
        warn(inputName + " is truncated: its header announces " + std::to_string(info.frames) +
             " frames, the file holds " + std::to_string(result.frames) + "; the output has what is there");
        result.damaged = true;
    }
    if (result.nonFiniteSamples > 0) {
        result.damaged = true;
        std::string places;
        for (const DamagedRun& run : result.nonFiniteRuns)
            places += (places.empty() ? "" : ", ") + damagedRunText(run, info.samplerate);
        // With 12 runs counted and 5 kept, the text ends in "and 7 more runs".
        if (result.nonFiniteRunCount > static_cast<long>(result.nonFiniteRuns.size()))
            places +=
                " and " +
                std::to_string(result.nonFiniteRunCount - static_cast<long>(result.nonFiniteRuns.size())) +
                " more runs";
        result.damageLine = std::to_string(result.nonFiniteSamples) +
                            " non-finite input samples (NaN or infinite) treated as silence, first at " +
                            places;
        warn(inputName + " holds " + result.damageLine);
    }
    if (result.nonFiniteOutput > 0)
        result.notes.push_back(std::to_string(result.nonFiniteOutput) +
                               " non-finite output samples written as silence");

    result.settingsLine = settingsLineOf(*direct, config);
    // Mode forms mid and side of a stereo pair; other files run through one mono instance per
    // channel, which Mode does not reach (Left/Right, channel by channel, is what they get).
    const std::string leftRight = "Mode Left/Right";
    // Tests whether the line ends in the Left/Right text. The length is compared first, because
    // the unsigned subtraction would wrap on a shorter line and compare would throw.
    const bool leftRightMode = result.settingsLine.size() >= leftRight.size() &&
                               result.settingsLine.compare(result.settingsLine.size() - leftRight.size(),
                                                           leftRight.size(), leftRight) == 0;
    if (info.channels != 2 && !leftRightMode)
        result.settingsLine += info.channels == 1
                                   ? " (Mode does not apply to one channel: processed as mono)"
                                   : " (Mode does not apply: each of the " + std::to_string(info.channels) +
                                         " channels is de-essed on its own)";
    const std::string precision = config.useDouble ? ", 64-bit" : ", 32-bit";
    result.engineLine = engine.description() + precision;
    result.outputDescription = choice.description;
    if (output.quantizedBits() > 0)
        result.outputDescription += output.dithered() ? ", TPDF dither" : ", rounded without dither";
    const std::string written = what(config);
    if (!written.empty()) result.outputDescription += ", " + written;
    if (!choice.note.empty()) result.notes.push_back(choice.note);
    if (!choice.lossy.note.empty()) result.notes.push_back(choice.lossy.note);
    if (config.mode && info.channels != 2)
        result.notes.push_back(
            "--mode has no effect on " +
            (info.channels == 1 ? std::string("a mono file") : std::to_string(info.channels) + " channels") +
            "; it forms mid and side of a stereo pair");
    // Has to come before the report takes the reduction points by move.
    result.moments =
        largestMoments(reduction, static_cast<double>(result.frames) / info.samplerate, kMomentsListed);
    if (report) {
        // Both meters are finished before their levels are read below.
        inputBand->finish();
        outputBand->finish();
        ReportData data;
        data.title = "TZM De-Esser: " +
                     (isStandardStream(job.input) ? std::string("standard input") : baseName(job.input));
        data.subtitle = result.settingsLine + "  |  " + engine.shortDescription() + precision +
                        "  |  block " + std::to_string(config.blockSize);
        data.durationSeconds = static_cast<double>(result.frames) / info.samplerate;
        data.windowSeconds = static_cast<double>(inputBand->windowFrames()) / info.samplerate;
        data.lowHz = inputBand->lowHz();
        data.highHz = inputBand->highHz();
        data.channels = channelsPlotted(info.channels);
        data.written = written;
        data.inputDb = inputBand->levelsDb();
        data.outputDb = outputBand->levelsDb();
        // Moved rather than copied, so the vector must not be used after this.
        data.reduction = std::move(reduction);
        data.moments = result.moments;
        data.largestReductionDb = result.largestReductionDb;
        data.meanReductionDb = result.meanReductionDb;
        data.reducingShare = result.reducingShare;
        drawReport(data, *report);
        result.reportPath = job.reportPath;
    }
    // Last chance to stop: past this point the output is committed, then the report. The ok flag
    // is set after both, so a commit that throws is reported as a failure.
    if (gInterrupted) throw ToolError("interrupted; no output was written");
    output.commit();
    if (report) report->commit();
    result.ok = true;
}

} // namespace

// Inserts the remark before the first comma, behind the first item of the line. The settings text
// must contain a comma followed by a space, as insert throws when find returns npos.
std::string settingsLineOf(DirectEngine& engine, const RenderConfig& config) {
    std::string line = engine.settingsText();
    if (config.defaultPreset) {
        const size_t close = line.find(", ");
        line.insert(close, " (the default: no --preset or --reduction given)");
    }
    return line;
}

// Builds a temporary engine with a default stream format just to get its text, so no audio file is
// needed.
std::string runSettingsLine(const RenderConfig& config) {
    DirectEngine engine(config.settings, StreamFormat{});
    return settingsLineOf(engine, config);
}

// Turns standard exceptions into a result, so one failed file need not end a run over several.
// ToolError is caught first because it also carries the usage flag. Fields filled before the
// failure keep their values.
FileResult renderFile(const RenderJob& job, const RenderConfig& config, std::atomic<long>* frameCounter,
                      const std::function<void(const std::string&)>& warn) {
    FileResult result;
    try {
        renderChecked(job, config, frameCounter, warn, result);
    } catch (const ToolError& error) {
        result.ok = false;
        result.usage = error.usage;
        result.error = error.what();
    } catch (const std::exception& error) {
        result.ok = false;
        result.error = error.what();
    }
    return result;
}
