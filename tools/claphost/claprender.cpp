// tzm-claprender: loads the CLAP module through our test host and writes what it makes of a 16-bit
// PCM WAV file, as raw bytes that two builds of the module (the Linux and the Windows .clap) can be
// compared by: for each plug-in (stereo, then mono) and each factory preset 1..9, the saved state
// after preset-load, then the file processed in 32-bit and in 64-bit floats, all little-endian. Mono
// input feeds the left channel; the right one hears it 0.8 times as loud and 11 frames later (the
// mono plug-in gets the left channel alone).
//
//   tzm-claprender MODULE.clap INPUT.wav OUTPUT.raw [BLOCK]
//
// OUTPUT is written to a temporary name beside it and renamed when complete. Exit status 0 on
// success, 1 on any failure (with a message).
#include "ClapHost.h"
#include "RawRender.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace rawrender;

template <typename T>
void render(claphost::Instance& plugin, const std::vector<float>& mono, uint32_t channels, uint32_t block,
            std::vector<uint8_t>& out) {
    auto in = stereoSignal<T>(mono);
    std::vector<std::vector<T>> result(2, std::vector<T>(mono.size()));
    if (!plugin.activate(44100.0, 1, block) || !plugin.startProcessing())
        throw Failure{"the plug-in did not start"};
    forEachBlock(mono.size(), block, [&](size_t start, size_t n) {
        T* ins[2] = {in[0].data() + start, in[1].data() + start};
        T* outs[2] = {result[0].data() + start, result[1].data() + start};
        if (plugin.process(static_cast<uint32_t>(n), ins, outs, channels) != CLAP_PROCESS_CONTINUE)
            throw Failure{"a block was refused"};
    });
    plugin.stopProcessing();
    plugin.deactivate();
    appendInterleaved(out, result, channels);
}

void run(const std::string& module, const std::string& input, const std::string& output, uint32_t block) {
    const std::vector<float> mono = readWav(input);
    std::string error;
    auto library = claphost::Module::load(module, error);
    if (!library) throw Failure{error};
    std::vector<uint8_t> out;
    for (const auto& [id, channels] :
         {std::pair{"tzm.deesser.stereo", 2u}, std::pair{"tzm.deesser.mono", 1u}}) {
        for (int preset = 1; preset <= 9; ++preset) {
            claphost::Host host;
            auto plugin = claphost::Instance::create(*library, host, id, error);
            if (!plugin) throw Failure{error};
            if (!plugin->loadPreset(std::to_string(preset)))
                throw Failure{"preset " + std::to_string(preset)};
            std::vector<uint8_t> state;
            if (!plugin->save(state)) throw Failure{"no state"};
            appendRecord(out, state);
            render<float>(*plugin, mono, channels, block, out);
            render<double>(*plugin, mono, channels, block, out); // activate again: a fresh start
        }
    }
    writeFile(output, out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: %s MODULE.clap INPUT.wav OUTPUT.raw [BLOCK]\n", argv[0]);
        return 1;
    }
    const int block = argc > 4 ? std::atoi(argv[4]) : 512;
    if (block < 1 || block > 8192) {
        std::fprintf(stderr, "BLOCK must lie in 1..8192\n");
        return 1;
    }
    return rawrender::runTool("tzm-claprender", argv[2], argv[3],
                              [&] { run(argv[1], argv[2], argv[3], static_cast<uint32_t>(block)); });
}
