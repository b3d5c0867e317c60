// libFuzzer target for the renderer's command line: the bytes, split at zero bytes, are the
// arguments handed to parseOptions. A bad command line must come back as a usage error (ToolError
// with usage set) and nothing else; an accepted one must hold only values in their ranges and an
// input and an output file unless it asks for the help or the preset list.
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
    if (options.blockSize < 1 || options.blockSize > kMaxBlockSize) std::abort();
    if (!options.format.empty() && options.format != "wav" && options.format != "aiff" && options.format != "flac")
        std::abort();
    if (!options.help && !options.listPresets) {
        if (options.direct && !options.pluginPath.empty()) std::abort();
        // The two file names are among the arguments.
        bool input = false, output = false;
        for (const std::string& a : arguments) {
            input = input || a == options.input;
            output = output || a == options.output;
        }
        if (!input || !output) std::abort();
    }
    (void)usageText();
    return 0;
}
