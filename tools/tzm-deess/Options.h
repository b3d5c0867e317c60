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

struct Options {
    std::string input;
    std::string output;
    std::string preset;             // number or name as given; empty: no preset
    std::optional<float> reduction; // displayed S-Reduction, 0..20
    std::optional<int> mode;        // 0 Left/Right, 1 Mid, 2 Side, 3 Mid/Side
    std::optional<int> filter;      // 0 Male, 1 Female
    std::optional<bool> autoThreshold;
    std::optional<bool> active;
    int blockSize = 512;
    bool useDouble = false;
    bool direct = false; // render with the linked effect instead of the plug-in
    std::string reportPath;
    std::string pluginPath;
    std::string format; // "wav", "aiff", "flac"; empty: the input's container
    SampleFormat sampleFormat = SampleFormat::Same;
    bool quiet = false;
    bool help = false;
    bool listPresets = false;
};

constexpr int kMaxBlockSize = 65536;

// Parses argv[1..]; throws ToolError (usage) for an unknown option, a missing or malformed value, a
// value out of range or a wrong number of file arguments.
Options parseOptions(const std::vector<std::string>& arguments);

// The --help text.
std::string usageText();
