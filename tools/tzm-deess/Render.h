// One file through the de-esser: read, render block by block (through the plug-in or the linked
// effect), read the meter after every block, blend or subtract for --mix and --delta, write, and
// draw the report. Several of these run at once for a folder of files; each owns its files and
// engines, and only the progress counter is shared.
#pragma once

#include "Engine.h"
#include "Options.h"
#include "Report.h"

#include <atomic>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Set by the signal handler to the signal's number: a render stops at its next block and writes
// nothing.
extern volatile std::sig_atomic_t gInterrupted;

// What every file of a run shares.
struct RenderConfig {
    EffectSettings settings;
    bool defaultPreset = false; // settings.preset chosen because no preset or reduction was given
    std::string pluginPath;     // empty: the linked effect renders
    bool useDouble = false;
    int blockSize = 512;
    std::string format;
    SampleFormat sampleFormat = SampleFormat::Same;
    LossyChoice lossy;
    bool dither = true;
    bool noClobber = false;
    bool delta = false;
    std::optional<double> mix; // percent
    std::optional<int> mode;   // as given, for the note on files that are not stereo
};

struct RenderJob {
    std::string input;      // as the user named it
    std::string output;     // as the user named it (or built from --out-dir)
    std::string reportPath; // empty: no report
};

// A meter reading of at least this many dB counts as reducing.
constexpr double kReducingDb = 1.0;

// A run of frames in which at least one sample was NaN or infinite.
struct DamagedRun {
    long firstFrame;
    int channel; // 1-based, the first damaged channel of the run's first frame
    long frames;
};
constexpr size_t kDamageRunsKept = 3;

// How many moments of largest reduction the summary and the report list.
constexpr size_t kMomentsListed = 5;

struct FileResult {
    bool ok = false;
    bool skipped = false; // --no-clobber and the output exists
    bool usage = false;   // the failure is a bad command line (exit status 2)
    std::string error;
    long frames = 0;
    int rate = 0;
    int channels = 0;
    double largestReductionDb = 0;
    double meanReductionDb = 0; // over the blocks that reduced
    double reducingShare = 0;   // of the time, 0..1
    int worstIndicator = 0;
    double firstOverloadSeconds = -1;
    double seconds = 0; // rendering time
    // The input was damaged (non-finite samples, cut short) but an output was written (exit status 3).
    bool damaged = false;
    long nonFiniteSamples = 0;
    long nonFiniteRunCount = 0;
    std::vector<DamagedRun> nonFiniteRuns; // the first kDamageRunsKept
    long nonFiniteOutput = 0;
    std::string damageLine;               // for the summary; empty when no sample was non-finite
    std::vector<ReductionMoment> moments; // the largest reductions, largest first
    std::string settingsLine, engineLine, outputDescription, reportPath;
    std::vector<std::string> notes;
};

// Checks the job's paths and formats (nothing is created when one is wrong), renders and commits.
// Failures come back in the result, never as exceptions. frameCounter (may be null) grows by each
// block's frames; warn is called from the rendering thread for each warning about the input.
FileResult renderFile(const RenderJob& job, const RenderConfig& config, std::atomic<long>* frameCounter,
                      const std::function<void(const std::string&)>& warn);

// The settings every file of the run gets, as the summary shows them (preset, parameters, and
// whether preset 1 was taken because none was asked for).
std::string runSettingsLine(const RenderConfig& config);
std::string settingsLineOf(DirectEngine& engine, const RenderConfig& config);

// Gives back the font caches of cairo and fontconfig once, at the end of the program.
void releaseReportFonts();
