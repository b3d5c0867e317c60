// The plug-in, the preset and the batch's jobs from the renderer's options.
#include "Jobs.h"

#include "AudioFiles.h"
#include "AudioFilesInternal.h"
#include "Engine.h"
#include "Options.h"
#include "Render.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>

using audiofiles::nameOf;

namespace {

// Finds the plug-in module, turns a preset's text into an index, scales displayed settings to the
// 0..1 range and pairs batch inputs with their output and report paths. No state is kept between
// calls, and problems the user has to fix are thrown as ToolError, whose usage flag tells a wrong
// command line from a file system failure. batchJobs works in two passes: the first builds the
// jobs and refuses two results at one path, the second compares the finished list with the inputs.
// It relies on options that parseOptions has accepted, since inFolder needs a folder name that
// isn't empty.
std::string lowerCase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Resolves the running program through /proc, so the result doesn't depend on the current folder
// or on how the program was started. If the link can't be read, the current folder stands in.
std::string folderOfExecutable() {
    std::vector<char> buffer(4096);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return ".";
    // readlink writes no terminating zero, so the string is built from the returned length.
    std::string path(buffer.data(), static_cast<size_t>(length));
    return path.substr(0, path.find_last_of('/'));
}

// stat follows symbolic links, so a link to a regular file passes while a folder or a device
// fails, even a readable one.
bool isReadableFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

// Falls back to the path as given when realpath fails. With a null buffer realpath allocates the
// result, which has to be freed here; free accepts the null of the failed case.
std::string absolute(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    const std::string result = resolved != nullptr ? resolved : path;
    std::free(resolved);
    return result;
}

// The output of one input in --out-dir: its name, the suffix before the extension, and the
// extension of --format when that names another container.
std::string outputName(const std::string& input, const Options& options) {
    const std::string name = nameOf(input);
    const size_t dot = name.find_last_of('.');
    // A dot in first place doesn't start an extension: ".take" is all stem. With the suffix
    // "-deessed", "take.one.wav" splits at its last dot and becomes "take.one-deessed.wav".
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    std::string extension = hasExtension ? name.substr(dot) : "";
    if (!options.format.empty()) extension = '.' + extensionFor(options.format, 0);
    return stem + options.suffix + extension;
}

// Accepts an existing folder or makes a single level; mkdir doesn't create missing parents, so
// "a/b" fails when "a" is missing. The option's name is needed just for the message about a path
// that exists but is no folder, which counts as a usage error.
void makeFolder(const std::string& folder, const char* option) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        if (::mkdir(folder.c_str(), 0777) != 0)
            throw ToolError("cannot create the folder \"" + folder + "\": " + std::strerror(errno));
    } else if (!S_ISDIR(status.st_mode)) {
        throw ToolError(std::string(option) + " \"" + folder + "\" is not a folder", true);
    }
}

// The folder must not be empty, because back() on an empty string is undefined. A trailing slash
// is kept rather than doubled.
std::string inFolder(const std::string& folder, const std::string& name) {
    return folder + (folder.back() == '/' ? "" : "/") + name;
}

} // namespace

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
    // The order decides which module wins when several are installed: places relative to the
    // program come before the home folder, and that before the system folders.
    std::vector<std::string> candidates = {here + "/../../host/TZMDeEsser.so",
                                           here + "/../lib/vst/TZMDeEsser.so"};
    // HOME may be unset, and building a string from a null pointer is undefined, so the candidate
    // is added after this test.
    if (const char* home = std::getenv("HOME"))
        candidates.push_back(std::string(home) + "/.vst/TZMDeEsser.so");
    candidates.push_back("/usr/local/lib/vst/TZMDeEsser.so");
    candidates.push_back("/usr/lib/vst/TZMDeEsser.so");
    for (const std::string& candidate : candidates)
        if (isReadableFile(candidate)) return absolute(candidate);
    throw ToolError("TZMDeEsser.so not found next to tzm-deess, in ~/.vst or in /usr/lib/vst; "
                    "choose one with --plugin PATH, or render with --direct");
}

// Returns a zero-based index into presets for a one-based number or a name: "1" gives 0. Text made
// up of digits is treated as a number and isn't compared with the names. The list must not be
// empty, as the message for 0 quotes its first entry.
int resolvePreset(const std::string& text, const std::vector<PresetInfo>& presets) {
    const bool number =
        !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    const long count = static_cast<long>(presets.size());
    if (number) {
        // More than three digits map to -1, which matches neither the valid range nor the special
        // case of 0, so a very long number can't overflow. "007" is still read as 7 and gives
        // index 6.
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
    // Case is ignored and the whole name has to match; the first match wins.
    for (size_t i = 0; i < presets.size(); ++i)
        if (lowerCase(presets[i].name) == lowerCase(text)) return static_cast<int>(i);
    throw ToolError("unknown preset \"" + text + "\" (see --list-presets)", true);
}

// An option that wasn't given leaves its entry in normalized untouched, which keeps "not set"
// distinct from a value that happens to equal a default.
EffectSettings settingsFrom(const Options& options, int preset) {
    EffectSettings settings;
    settings.preset = preset;
    // Modes 0 to 3 are spread evenly over 0..1, so Side (2) becomes about 0.667. A reduction of 5
    // becomes 5 / 20 = 0.25 in the same way, while the filter's 0 and 1 already are the two ends.
    if (options.mode) settings.normalized[kParamMode] = static_cast<float>(*options.mode) / 3.0f;
    if (options.active) settings.normalized[kParamActive] = *options.active ? 1.0f : 0.0f;
    if (options.reduction) settings.normalized[kParamReduction] = *options.reduction / 20.0f;
    if (options.autoThreshold)
        settings.normalized[kParamAutoThreshold] = *options.autoThreshold ? 1.0f : 0.0f;
    if (options.filter) settings.normalized[kParamFilter] = static_cast<float>(*options.filter);
    return settings;
}

// Frames announced by a file's header, for the progress bar (0 when unknown).
long announcedFrames(const std::string& path) {
    if (isStandardStream(path)) return 0;
    // libsndfile expects a zeroed SF_INFO when it opens a file for reading.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return 0;
    sf_close(file);
    return info.frames > 0 && info.frames < SF_COUNT_MAX ? static_cast<long>(info.frames) : 0;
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
        // Outputs and pictures share one map, so any two results at one path are caught. take.wav
        // and take.flac have different outputs but would both draw take.png, which is refused when
        // --report is given. An input listed twice collides with itself.
        for (const std::string& path : {job.output, job.reportPath}) {
            if (path.empty()) continue;
            // emplace leaves an existing entry alone, so at->second still names the earlier input
            // for the message.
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
