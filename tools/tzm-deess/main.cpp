// tzm-deess: offline de-essing of audio files. Parses the command line, finds the plug-in, renders
// one file or a folder's worth (several at once, one per core by default) with one progress bar
// over all of them, and prints a summary of each file or a table of all.
#include "AudioFiles.h"
#include "AudioFilesInternal.h"
#include "Console.h"
#include "Engine.h"
#include "Jobs.h"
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
// Used when the build does not define a version; --version prints it.
#define TZM_VERSION "unknown"
#endif

using audiofiles::nameOf;

namespace {

// Exit statuses (listed in --help and the README).
constexpr int kExitSuccess = 0;
// At least one file failed, or an error ended the run.
constexpr int kExitFailure = 1;
// Given for a bad command line, but not when a batch has a usage failure in one of its files.
constexpr int kExitUsage = 2;
// Every file succeeded, but at least one input was damaged.
constexpr int kExitDamagedInput = 3;

// Only stores the number, because little else is allowed in a signal handler. The workers and the
// waiting loop in run() poll it.
void onSignal(int signal) {
    gInterrupted = signal;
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
    // The index counts from 0, while --list-presets numbers from 1, so 0 is the preset listed as
    // 1. -1 stands for no preset, when only a reduction was given.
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
    // An empty path makes the linked effect render, so it stays empty with the direct option or
    // when no plug-in engine is available.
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
        // Without the flush the line could sit in the buffer until the end when standard output is
        // a pipe or a file.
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
    // Takes the lock itself, so it must not be called by a thread that already holds it: the mutex
    // is not recursive and the thread would deadlock.
    auto message = [&](const std::string& text) {
        const std::lock_guard<std::mutex> guard(lock);
        progress.clear();
        std::fprintf(stderr, "tzm-deess: %s\n", text.c_str());
    };
    auto worker = [&]() {
        // fetch_add() gives each index to one thread only, so no two workers render the same job.
        // After a signal no new job starts, and the untouched results keep ok = false.
        for (size_t i; (i = next.fetch_add(1)) < jobs.size() && !gInterrupted;) {
            const std::string prefix = options.batch() ? nameOf(jobs[i].input) + ": " : "";
            FileResult result = renderFile(jobs[i], config, &framesDone,
                                           [&](const std::string& text) { message("warning: " + text); });
            // A skipped file is a note: on its own line for one file, in the table for several.
            if (!result.ok || (result.skipped && !options.quiet && !options.batch()))
                message(prefix + result.error);
            // Taken only after message() has released the lock. The result and the finished count
            // change together under it.
            const std::lock_guard<std::mutex> guard(lock);
            results[i] = std::move(result);
            ++finished;
            changed.notify_all();
        }
    };

    // hardware_concurrency() may return 0 when the number is unknown.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // No more threads than files: three files on eight cores start three.
    const size_t threads = std::min(
        jobs.size(), static_cast<size_t>(options.jobs > 0 ? static_cast<unsigned>(options.jobs) : cores));
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (size_t t = 0; t < threads; ++t)
        workers.emplace_back(worker);
    {
        std::unique_lock<std::mutex> guard(lock);
        // The main thread only draws the progress. The wait releases the lock so that workers can
        // report, and its 100 ms limit also lets a signal be noticed, since the handler cannot
        // notify.
        while (finished < static_cast<int>(jobs.size()) && !gInterrupted) {
            progress.update(framesDone.load(std::memory_order_relaxed), finished);
            changed.wait_for(guard, std::chrono::milliseconds(100));
        }
    }
    // After a signal this waits until the running renders have stopped at their next block.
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
        // Damage counts only where an output was written; a file that failed is covered by allOk.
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
    // Failure outranks damage: one failed and one damaged file give 1. The usage status needs a
    // single job, so a batch with a usage failure also gives 1.
    const int status = !allOk ? (usage && jobs.size() == 1 ? kExitUsage : kExitFailure)
                              : (damaged ? kExitDamagedInput : kExitSuccess);
    if (options.quiet) return status;
    if (!options.batch()) {
        // A failed or skipped file gets no summary, as the worker has already printed its message.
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
    // Writing to a closed pipe then returns an error that can be reported, where the default
    // action would end the program silently.
    std::signal(SIGPIPE, SIG_IGN);
    int status = 1;
    try {
        status = run(parseOptions(std::vector<std::string>(argv + 1, argv + argc)));
    } catch (const ToolError& error) {
        std::fprintf(stderr, "tzm-deess: %s\n", error.what());
        // ToolError carries the usage flag that tells a wrong command line from a failed run.
        status = error.usage ? kExitUsage : kExitFailure;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tzm-deess: %s\n", error.what());
        status = kExitFailure;
    }
    // Runs after errors too. When run() returns its workers have been joined, so none of them is
    // still drawing.
    releaseReportFonts();
    return status;
}
