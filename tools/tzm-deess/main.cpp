// tzm-deess: offline de-essing of audio files. Parses the command line, finds the plug-in, renders
// one file or a folder's worth (several at once, one per core by default) with one progress bar
// over all of them, and prints a summary of each file or a table of all.
#include "AudioFiles.h"
#include "Engine.h"
#include "Options.h"
#include "Render.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifndef TZM_VERSION
#define TZM_VERSION "unknown"
#endif

namespace {

// Exit statuses (listed in --help and the README).
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitDamagedInput = 3;

void onSignal(int signal) {
    gInterrupted = signal;
}

std::string lowerCase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Presets are numbered 1 to 9 for users, as hosts list them after program "Default". Number 0 was
// the first preset in earlier versions of this program; it is refused rather than read as
// another preset, so an old script stops with a message instead of rendering something else.
int resolvePreset(const std::string& text, const std::vector<PresetInfo>& presets) {
    const bool number =
        !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    const long count = static_cast<long>(presets.size());
    if (number) {
        const long value = text.size() > 3 ? -1 : std::strtol(text.c_str(), nullptr, 10);
        if (value >= 1 && value <= count) return static_cast<int>(value - 1);
        if (value == 0)
            throw ToolError("there is no preset 0: the factory presets are numbered 1 to " +
                                std::to_string(count) +
                                ", as hosts list them after \"Default\" (the first, \"" + presets[0].name +
                                "\", is --preset 1; see --list-presets)",
                            true);
        throw ToolError("unknown preset " + text + ": the factory presets are 1 to " + std::to_string(count) +
                            " (see --list-presets)",
                        true);
    }
    for (size_t i = 0; i < presets.size(); ++i)
        if (lowerCase(presets[i].name) == lowerCase(text)) return static_cast<int>(i);
    throw ToolError("unknown preset \"" + text + "\" (see --list-presets)", true);
}

EffectSettings settingsFrom(const Options& options, int preset) {
    EffectSettings settings;
    settings.preset = preset;
    if (options.mode) settings.normalized[kParamMode] = static_cast<float>(*options.mode) / 3.0f;
    if (options.active) settings.normalized[kParamActive] = *options.active ? 1.0f : 0.0f;
    if (options.reduction) settings.normalized[kParamReduction] = *options.reduction / 20.0f;
    if (options.autoThreshold)
        settings.normalized[kParamAutoThreshold] = *options.autoThreshold ? 1.0f : 0.0f;
    if (options.filter) settings.normalized[kParamFilter] = static_cast<float>(*options.filter);
    return settings;
}

std::string folderOfExecutable() {
    std::vector<char> buffer(4096);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return ".";
    std::string path(buffer.data(), static_cast<size_t>(length));
    return path.substr(0, path.find_last_of('/'));
}

bool isReadableFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

std::string absolute(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    const std::string result = resolved != nullptr ? resolved : path;
    std::free(resolved);
    return result;
}

std::string findPlugin(const std::string& chosen) {
    if (!chosen.empty()) {
        // A bare name is the file in the current folder, never one the loader would look up in
        // its library folders.
        const std::string path = chosen.find('/') == std::string::npos ? "./" + chosen : chosen;
        if (!isReadableFile(path))
            throw ToolError("cannot read the plug-in \"" + chosen + "\"" +
                            (chosen.find('/') == std::string::npos ? " in the current folder" : ""));
        return absolute(path);
    }
    const std::string here = folderOfExecutable();
    std::vector<std::string> candidates = {here + "/../../host/TZMDeEsser.so",
                                           here + "/../lib/vst/TZMDeEsser.so"};
    if (const char* home = std::getenv("HOME"))
        candidates.push_back(std::string(home) + "/.vst/TZMDeEsser.so");
    candidates.push_back("/usr/local/lib/vst/TZMDeEsser.so");
    candidates.push_back("/usr/lib/vst/TZMDeEsser.so");
    for (const std::string& candidate : candidates)
        if (isReadableFile(candidate)) return absolute(candidate);
    throw ToolError("TZMDeEsser.so not found next to tzm-deess, in ~/.vst or in /usr/lib/vst; "
                    "choose one with --plugin PATH, or render with --direct");
}

std::string clock(double seconds) {
    const long s = static_cast<long>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

// The one progress bar on a terminal: frames done of all files, files finished, time left.
class Progress {
public:
    Progress(bool show, long totalFrames, int totalFiles)
        : enabled(show && totalFrames > 0 && ::isatty(STDERR_FILENO)), frames(totalFrames), files(totalFiles),
          start(std::chrono::steady_clock::now()) {}
    void update(long done, int finished) {
        if (!enabled) return;
        const double share = std::min(1.0, static_cast<double>(done) / static_cast<double>(frames));
        const int percent = static_cast<int>(100.0 * share);
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::string eta;
        if (share >= 1.0)
            eta = "  done";
        else if (share > 0.0 && elapsed > 0.5)
            eta = "  ETA " + clock(elapsed * (1.0 - share) / share);
        const std::string count =
            files > 1 ? "  " + std::to_string(finished) + "/" + std::to_string(files) + " files" : "";
        const std::string line = std::to_string(percent) + count + eta;
        if (line == shown) return;
        shown = line;
        const int filled = percent * kWidth / 100;
        std::fprintf(stderr, "\r[%s%s] %3d%%%s%s\033[K",
                     std::string(static_cast<size_t>(filled), '#').c_str(),
                     std::string(static_cast<size_t>(kWidth - filled), '.').c_str(), percent, count.c_str(),
                     eta.c_str());
        std::fflush(stderr);
    }
    // Clears the bar's line, so that a message starts on an empty line; the next update redraws.
    void clear() {
        if (!enabled || shown.empty()) return;
        std::fprintf(stderr, "\r\033[K");
        shown.clear();
    }
    ~Progress() { clear(); }

private:
    static constexpr int kWidth = 40;
    bool enabled;
    long frames;
    int files;
    std::chrono::steady_clock::time_point start;
    std::string shown;
};

// Frames announced by a file's header, for the progress bar (0 when unknown).
long announcedFrames(const std::string& path) {
    if (isStandardStream(path)) return 0;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return 0;
    sf_close(file);
    return info.frames > 0 && info.frames < SF_COUNT_MAX ? static_cast<long>(info.frames) : 0;
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The output of one input in --out-dir: its name, the suffix before the extension, and the
// extension of --format when that names another container.
std::string outputName(const std::string& input, const Options& options) {
    const std::string name = nameOf(input);
    const size_t dot = name.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    std::string extension = hasExtension ? name.substr(dot) : "";
    if (!options.format.empty()) extension = '.' + extensionFor(options.format, 0);
    return stem + options.suffix + extension;
}

void makeFolder(const std::string& folder, const char* option) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        if (::mkdir(folder.c_str(), 0777) != 0)
            throw ToolError("cannot create the folder \"" + folder + "\": " + std::strerror(errno));
    } else if (!S_ISDIR(status.st_mode)) {
        throw ToolError(std::string(option) + " \"" + folder + "\" is not a folder", true);
    }
}

std::string inFolder(const std::string& folder, const std::string& name) {
    return folder + (folder.back() == '/' ? "" : "/") + name;
}

std::vector<RenderJob> batchJobs(const Options& options) {
    makeFolder(options.outDir, "--out-dir");
    if (!options.reportPath.empty()) makeFolder(options.reportPath, "--report");
    std::vector<RenderJob> jobs;
    std::map<std::string, std::string> outputs; // resolved output or report -> input
    for (const std::string& input : options.inputs) {
        RenderJob job;
        job.input = input;
        const std::string name = outputName(input, options);
        job.output = inFolder(options.outDir, name);
        if (!options.reportPath.empty()) {
            const size_t dot = name.find_last_of('.');
            job.reportPath =
                inFolder(options.reportPath,
                         (dot != std::string::npos && dot > 0 ? name.substr(0, dot) : name) + ".png");
        }
        for (const std::string& path : {job.output, job.reportPath}) {
            if (path.empty()) continue;
            const auto [at, added] = outputs.emplace(resolveOutputPath(path), input);
            if (!added)
                throw ToolError("\"" + input + "\" and \"" + at->second + "\" would both be written to \"" +
                                    path + "\"; render them into different folders or with --suffix",
                                true);
        }
        jobs.push_back(job);
    }
    // No output may be another job's input: it would be read while it is being replaced.
    for (const RenderJob& job : jobs)
        for (const std::string& input : options.inputs)
            for (const std::string& path : {job.output, job.reportPath})
                if (!path.empty() && sameExistingFile(input, resolveOutputPath(path)))
                    throw ToolError("the output \"" + path + "\" is the input \"" + input +
                                        "\"; choose another --out-dir or a --suffix",
                                    true);
    return jobs;
}

void printSummary(std::FILE* out, const RenderJob& job, const FileResult& r) {
    const double duration = r.rate > 0 ? static_cast<double>(r.frames) / r.rate : 0;
    const std::string input = isStandardStream(job.input) ? "standard input" : job.input;
    const std::string output = isStandardStream(job.output) ? "standard output" : job.output;
    std::fprintf(out, "%s -> %s\n", input.c_str(), output.c_str());
    std::fprintf(out, "  settings:  %s\n", r.settingsLine.c_str());
    std::fprintf(out, "  engine:    %s\n", r.engineLine.c_str());
    std::fprintf(out, "  frames:    %ld (%.3f s)\n", r.frames, duration);
    std::fprintf(out, "  rate:      %d Hz\n", r.rate);
    std::fprintf(out, "  channels:  %d\n", r.channels);
    std::fprintf(out, "  largest reduction: %.2f dB (\"SR\" meter)\n", r.largestReductionDb);
    std::fprintf(out, "  reducing:  %.1f %% of the time, by %.2f dB on average (meter at %.0f dB or more)\n",
                 100.0 * r.reducingShare, r.meanReductionDb, kReducingDb);
    if (!r.moments.empty()) {
        std::string list;
        for (const ReductionMoment& m : r.moments) {
            char entry[48];
            std::snprintf(entry, sizeof entry, "%s (%.1f dB)", clockText(m.seconds, true).c_str(),
                          m.reductionDb);
            list += (list.empty() ? "" : ", ") + std::string(entry);
        }
        std::fprintf(out, "  largest at: %s\n", list.c_str());
    }
    if (r.firstOverloadSeconds >= 0)
        std::fprintf(out, "  overload:  yes, a sample reached full scale (first at %.3f s)\n",
                     r.firstOverloadSeconds);
    else if (r.worstIndicator > 0)
        std::fprintf(out, "  overload:  yes, a sample reached full scale\n");
    else
        std::fprintf(out, "  overload:  none\n");
    if (r.seconds > 0 && r.frames > 0)
        std::fprintf(out, "  speed:     %.1f x real time\n", duration / r.seconds);
    else
        std::fprintf(out, "  speed:     -\n");
    if (!r.damageLine.empty()) std::fprintf(out, "  damaged:   %s\n", r.damageLine.c_str());
    std::fprintf(out, "  output:    %s (%s)\n", output.c_str(), r.outputDescription.c_str());
    for (const std::string& note : r.notes)
        std::fprintf(out, "  note:      %s\n", note.c_str());
    if (!r.reportPath.empty()) std::fprintf(out, "  report:    %s\n", r.reportPath.c_str());
}

void printTable(const std::vector<RenderJob>& jobs, const std::vector<FileResult>& results,
                double wallSeconds) {
    size_t width = 4;
    for (const RenderJob& job : jobs)
        width = std::max(width, nameOf(job.input).size());
    width = std::min<size_t>(width, 48);
    std::printf("%-*s  %9s  %8s  %7s  %8s  %8s  %s\n", static_cast<int>(width), "file", "length", "largest",
                "mean", "reducing", "overload", "result");
    int written = 0, skipped = 0, failed = 0, damaged = 0;
    double audioSeconds = 0;
    for (size_t i = 0; i < jobs.size(); ++i) {
        const FileResult& r = results[i];
        const std::string name = nameOf(jobs[i].input).substr(0, width);
        if (!r.ok || r.skipped) {
            const bool skip = r.skipped;
            (skip ? skipped : failed) += 1;
            std::printf("%-*s  %9s  %8s  %7s  %8s  %8s  %s: %s\n", static_cast<int>(width), name.c_str(), "-",
                        "-", "-", "-", "-", skip ? "skipped" : "FAILED", r.error.c_str());
            continue;
        }
        ++written;
        damaged += r.damaged;
        const double duration = r.rate > 0 ? static_cast<double>(r.frames) / r.rate : 0;
        audioSeconds += duration;
        char largest[16], mean[16], share[16];
        std::snprintf(largest, sizeof largest, "%.2f dB", r.largestReductionDb);
        std::snprintf(mean, sizeof mean, "%.2f dB", r.meanReductionDb);
        std::snprintf(share, sizeof share, "%.1f %%", 100.0 * r.reducingShare);
        std::printf("%-*s  %9s  %8s  %7s  %8s  %8s  %s%s\n", static_cast<int>(width), name.c_str(),
                    clock(duration).c_str(), largest, mean, share, r.worstIndicator > 0 ? "yes" : "none",
                    jobs[i].output.c_str(), r.damaged ? " (damaged input, see the warning)" : "");
        if (!r.reportPath.empty())
            std::printf("%-*s  report %s\n", static_cast<int>(width), "", r.reportPath.c_str());
    }
    const std::string damage = damaged > 0 ? ", " + std::to_string(damaged) + " from damaged input" : "";
    std::printf("%zu files: %d written, %d skipped, %d failed%s; %s of audio in %.1f s (%.1f x real time)\n",
                jobs.size(), written, skipped, failed, damage.c_str(), clock(audioSeconds).c_str(),
                wallSeconds, wallSeconds > 0 ? audioSeconds / wallSeconds : 0.0);
}

int run(const Options& options) {
    if (options.help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("tzm-deess %s (TZM De-Esser offline renderer, %s)\n", TZM_VERSION, sf_version_string());
        return 0;
    }
    const std::vector<PresetInfo> presets = factoryPresets();
    if (options.listPresets) {
        size_t width = 0;
        for (const PresetInfo& p : presets)
            width = std::max(width, p.name.size());
        for (size_t i = 0; i < presets.size(); ++i)
            std::printf("%zu  %-*s  %s\n", i + 1, static_cast<int>(width), presets[i].name.c_str(),
                        presets[i].settings.c_str());
        return 0;
    }

    RenderConfig config;
    // A renderer's first run should de-ess: the first factory preset unless a preset or a
    // reduction is asked for.
    config.defaultPreset = options.preset.empty() && !options.reduction;
    const int preset =
        !options.preset.empty() ? resolvePreset(options.preset, presets) : (config.defaultPreset ? 0 : -1);
    config.settings = settingsFrom(options, preset);
    config.useDouble = options.useDouble;
    config.blockSize = options.blockSize;
    config.format = options.format;
    config.sampleFormat = options.sampleFormat;
    config.lossy = options.lossy;
    config.dither = options.dither;
    config.noClobber = options.noClobber;
    config.delta = options.delta;
    config.mix = options.mix;
    config.mode = options.mode;
    if (!options.direct && pluginEngineAvailable()) config.pluginPath = findPlugin(options.pluginPath);

    std::vector<RenderJob> jobs;
    if (options.batch())
        jobs = batchJobs(options);
    else
        jobs.push_back({options.inputs[0], options.output, options.reportPath});

    // With the audio on standard output, everything else goes to the error stream.
    const bool audioOnStdout = !options.batch() && isStandardStream(options.output);
    std::FILE* const summary = audioOnStdout ? stderr : stdout;

    // A batch says once which settings every file gets.
    if (options.batch() && !options.quiet) {
        std::printf("settings:  %s\n", runSettingsLine(config).c_str());
        std::fflush(stdout);
    }

    long totalFrames = 0;
    for (const RenderJob& job : jobs)
        totalFrames += announcedFrames(job.input);
    Progress progress(!options.quiet, totalFrames, static_cast<int>(jobs.size()));

    std::mutex lock; // the terminal, the finished count and the results
    std::condition_variable changed;
    std::vector<FileResult> results(jobs.size());
    std::atomic<long> framesDone{0};
    std::atomic<size_t> next{0};
    int finished = 0;
    auto message = [&](const std::string& text) {
        const std::lock_guard<std::mutex> guard(lock);
        progress.clear();
        std::fprintf(stderr, "tzm-deess: %s\n", text.c_str());
    };
    auto worker = [&]() {
        for (size_t i; (i = next.fetch_add(1)) < jobs.size() && !gInterrupted;) {
            const std::string prefix = options.batch() ? nameOf(jobs[i].input) + ": " : "";
            FileResult result = renderFile(jobs[i], config, &framesDone,
                                           [&](const std::string& text) { message("warning: " + text); });
            // A skipped file is a note: on its own line for one file, in the table for several.
            if (!result.ok || (result.skipped && !options.quiet && !options.batch()))
                message(prefix + result.error);
            const std::lock_guard<std::mutex> guard(lock);
            results[i] = std::move(result);
            ++finished;
            changed.notify_all();
        }
    };

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t threads = std::min(
        jobs.size(), static_cast<size_t>(options.jobs > 0 ? static_cast<unsigned>(options.jobs) : cores));
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (size_t t = 0; t < threads; ++t)
        workers.emplace_back(worker);
    {
        std::unique_lock<std::mutex> guard(lock);
        while (finished < static_cast<int>(jobs.size()) && !gInterrupted) {
            progress.update(framesDone.load(std::memory_order_relaxed), finished);
            changed.wait_for(guard, std::chrono::milliseconds(100));
        }
    }
    for (std::thread& t : workers)
        t.join();
    const double wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (!gInterrupted) progress.update(framesDone.load(), finished);
        progress.clear();
    }

    bool allOk = true, usage = false, damaged = false;
    for (const FileResult& r : results) {
        allOk = allOk && r.ok;
        usage = usage || r.usage;
        damaged = damaged || (r.ok && r.damaged);
    }
    if (gInterrupted) {
        if (options.batch()) {
            int done = 0;
            for (const FileResult& r : results)
                done += r.ok && !r.skipped;
            std::fprintf(stderr,
                         "tzm-deess: interrupted; %d of %zu files were finished, the others not written\n",
                         done, jobs.size());
        }
        // The shell's convention: 128 and the signal's number (130 for Ctrl-C).
        return 128 + static_cast<int>(gInterrupted);
    }
    const int status = !allOk ? (usage && jobs.size() == 1 ? kExitUsage : kExitFailure)
                              : (damaged ? kExitDamagedInput : kExitSuccess);
    if (options.quiet) return status;
    if (!options.batch()) {
        if (results[0].ok && !results[0].skipped) printSummary(summary, jobs[0], results[0]);
        return status;
    }
    printTable(jobs, results, wallSeconds);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGHUP, onSignal);
    std::signal(SIGPIPE, SIG_IGN);
    int status = 1;
    try {
        status = run(parseOptions(std::vector<std::string>(argv + 1, argv + argc)));
    } catch (const ToolError& error) {
        std::fprintf(stderr, "tzm-deess: %s\n", error.what());
        status = error.usage ? kExitUsage : kExitFailure;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tzm-deess: %s\n", error.what());
        status = kExitFailure;
    }
    releaseReportFonts();
    return status;
}
