// libFuzzer target for the renderer's command line: the bytes, split at zero bytes, are the
// arguments handed to parseOptions. A bad command line must come back as a usage error (ToolError
// with usage set) and nothing else; an accepted one must hold only values in their ranges, a
// container the renderer can write, and its files (one input and an output, or inputs and a folder)
// unless it asks for the help, the version or the preset list.
#include "AudioFiles.h"
#include "Options.h"

#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    std::vector<std::string> arguments(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            arguments.emplace_back();
        else
            arguments.back().push_back(static_cast<char>(data[i]));
    }
    if (size == 0) arguments.clear();
    Options options;
    try {
        options = parseOptions(arguments);
    } catch (const ToolError& error) {
        if (!error.usage) std::abort();
        return 0;
    }
    // Any other exception escapes and libFuzzer reports it as a crash.
    if (options.reduction && !(*options.reduction >= 0.0f && *options.reduction <= 20.0f)) std::abort();
    if (options.mode && (*options.mode < 0 || *options.mode > 3)) std::abort();
    if (options.filter && (*options.filter < 0 || *options.filter > 1)) std::abort();
    if (options.mix && !(*options.mix >= 0.0 && *options.mix <= 100.0)) std::abort();
    if (options.blockSize < 1 || options.blockSize > kMaxBlockSize) std::abort();
    if (options.jobs < 0 || options.jobs > kMaxJobs) std::abort();
    if (!options.format.empty() && !containerWritable(options.format)) std::abort();
    if (!options.help && !options.version && !options.listPresets) {
        if (options.direct && !options.pluginPath.empty()) std::abort();
        if (options.inputs.empty()) std::abort();
        if (options.batch() ? !options.output.empty() : options.inputs.size() != 1) std::abort();
        // The file names are among the arguments.
        auto given = [&](const std::string& name) {
            for (const std::string& a : arguments)
                if (a == name) return true;
            return false;
        };
        for (const std::string& input : options.inputs)
            if (!given(input)) std::abort();
        if (!options.batch() && !given(options.output)) std::abort();
    }
    (void)usageText();
    return 0;
}
