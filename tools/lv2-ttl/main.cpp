// tzm-lv2-ttl: writes the Turtle files of the LV2 bundle (manifest.ttl, TZMDeEsser.ttl,
// presets.ttl) from the effect itself: its parameter table, texts, steps, defaults and factory
// presets, through the same description the DSP and UI modules use. Run at build time.
//   tzm-lv2-ttl OUTDIR [--ui]
// --ui adds the panel (ui:X11UI in TZMDeEsser_ui.so). Each file is written under a temporary name
// and renamed when complete.
#include "DeEsser.h"
#include "LV2Description.h"
#include "TurtleWriter.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    std::string folder;
    bool withUi = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ui") == 0)
            withUi = true;
        else if (folder.empty() && argv[i][0] != '-')
            folder = argv[i];
        else {
            std::fprintf(stderr, "usage: tzm-lv2-ttl OUTDIR [--ui]\n");
            return 2;
        }
    }
    if (folder.empty()) {
        std::fprintf(stderr, "usage: tzm-lv2-ttl OUTDIR [--ui]\n");
        return 2;
    }
    std::string error;
    if (!lv2ttl::writeBundleFiles(folder, withUi, error)) {
        std::fprintf(stderr, "tzm-lv2-ttl: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
