// tzm-snapshot: draws the de-esser's panel off screen into a PNG.
//   tzm-snapshot OUT.png [INDEX=VALUE | NAME=VALUE]... [--meter VALUE] [--mono] [--about]
// Values are normalised (0..1), as a host sends them: "S-Reduction=0.5", "5=1" (Filter: female).
// --meter sets the reduction meter (0.1 per 2 dB), --mono shows a one-input set-up (no M/S
// buttons), --about the version panel.
#include "PanelSnapshot.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int usage(const char* problem) {
    if (problem != nullptr) std::fprintf(stderr, "tzm-snapshot: %s\n", problem);
    std::fprintf(
        stderr,
        "usage: tzm-snapshot OUT.png [INDEX=VALUE | NAME=VALUE]... [--meter VALUE] [--mono] [--about]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage(nullptr);
    const std::string output = argv[1];
    if (output.empty() || output[0] == '-') return usage("the first argument is the PNG file to write");
    snapshot::PanelState state;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--mono") {
            state.inputs = 1;
        } else if (arg == "--about") {
            state.about = true;
        } else if (arg == "--meter") {
            if (i + 1 >= argc) return usage("--meter needs a value");
            char* end = nullptr;
            const double meter = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end != 0 || !std::isfinite(meter) || meter < 0.0 || meter > 2.0)
                return usage("--meter takes a number from 0 to 2");
            state.meter = static_cast<float>(meter);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usage(("unknown option " + arg).c_str());
        } else {
            std::pair<int32_t, float> parameter;
            std::string error;
            if (!snapshot::parseParameter(arg, parameter, error)) return usage(error.c_str());
            state.parameters.push_back(parameter);
        }
    }
    std::string error;
    const kit::PixelBuffer image = snapshot::renderPanel(state, error);
    if (image.isEmpty()) {
        std::fprintf(stderr, "tzm-snapshot: %s\n", error.c_str());
        return 1;
    }
    if (!snapshot::writePng(image.view(), output, error)) {
        std::fprintf(stderr, "tzm-snapshot: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
