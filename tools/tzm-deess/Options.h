// Command line of tzm-deess: what the user asked for, parsed and range-checked before any file is
// touched. Parameter values stay in the units the user sees (S-Reduction 0..20, mode and filter by
// name) until the engines turn them into normalised host values.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A failure the user has to fix; `usage` marks a bad command line (exit status 2) as opposed to a
// file or processing failure (exit status 1).
struct ToolError : std::runtime_error {
    ToolError(const std::string& message, bool isUsage = false)
        : std::runtime_error(message), usage(isUsage) {}
    bool usage;
};

enum class SampleFormat { Same, Pcm16, Pcm24, Pcm32, Float, Double };
enum class BitrateMode { Constant, Average, Variable };

// How a lossy output (MP3, Ogg Vorbis, Opus) is encoded; unset fields are chosen from the input.
struct LossyChoice {
    std::optional<double> quality; // 0 (smallest) to 10 (best): libsndfile's compression level 1 - Q/10
    std::optional<BitrateMode> mode;
};

struct Options {
    std::vector<std::string> inputs; // one, or several with --out-dir
    std::string output;              // the one output without --out-dir ("-": standard output)
    std::string outDir;              // several inputs: the folder their results go to
    std::string suffix;              // added to each name in --out-dir, before the extension
    int jobs = 0;                    // files rendered at once; 0: one per processor core
    std::string preset;              // number or name as given; empty: the first preset, see below
    std::optional<float> reduction;  // displayed S-Reduction, 0..20
    std::optional<int> mode;         // 0 Left/Right, 1 Mid, 2 Side, 3 Mid/Side
    std::optional<int> filter;       // 0 Male, 1 Female
    std::optional<bool> autoThreshold;
    std::optional<bool> active;
    bool delta = false;        // write input minus output: what the de-esser removes
    std::optional<double> mix; // percent of de-essed signal blended with the original
    int blockSize = 512;
    bool useDouble = false;
    bool direct = false; // render with the linked effect instead of the plug-in
    std::string reportPath;
    std::string pluginPath;
    std::string format; // a container name (wav, aiff, flac, ogg, opus, ...); empty: see chooseOutputFormat
    SampleFormat sampleFormat = SampleFormat::Same;
    LossyChoice lossy;
    bool dither = true;
    bool noClobber = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
    bool listPresets = false;
    bool batch() const { return !outDir.empty(); }
};

constexpr int kMaxBlockSize = 65536;
constexpr int kMaxJobs = 256;

// Parses argv[1..]; throws ToolError (usage) for an unknown option, a missing or malformed value, a
// value out of range or a wrong number of file arguments.
Options parseOptions(const std::vector<std::string>& arguments);

// The --help text.
std::string usageText();
