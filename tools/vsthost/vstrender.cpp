// tzm-vstrender: loads a VST 2.4 module through the test host and writes what it makes of a
// 16-bit PCM WAV file, as raw bytes that two builds of the module (Linux .so and Windows .dll) can
// be compared by: for each program 0..N-1, the program's chunk, then the file processed in single
// precision (float32) and in double precision (float64), all little-endian. Mono input feeds the
// left channel; the right one hears it 0.8 times as loud and 11 frames later, so that the stereo and
// mid/side modes have something to tell apart.
//
//   tzm-vstrender MODULE INPUT.wav OUTPUT.raw [PROGRAMS] [BLOCK]
//
// OUTPUT is written to a temporary name beside it and renamed when complete. Exit status 0 on
// success, 1 on any failure (with a message).
#include "RawRender.h"
#include "VstHost.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace rawrender;

template <typename T, typename Process>
void render(const std::vector<float>& mono, int32_t block, Process process, std::vector<uint8_t>& out) {
    const auto in = stereoSignal<T>(mono);
    std::vector<std::vector<T>> result(2, std::vector<T>(mono.size()));
    // One block at a time, as a host calls it (the helpers split at the block size as well).
    forEachBlock(mono.size(), static_cast<size_t>(block), [&](size_t start, size_t n) {
        const T* ins[2] = {in[0].data() + start, in[1].data() + start};
        T* outs[2] = {result[0].data() + start, result[1].data() + start};
        process(ins, outs, static_cast<int32_t>(n));
    });
    appendInterleaved(out, result, 2);
}

void run(const std::string& module, const std::string& input, const std::string& output, int32_t programs,
         int32_t block) {
    const std::vector<float> mono = readWav(input);
    std::vector<uint8_t> out;
    for (int32_t program = 0; program < programs; ++program) {
        std::string error;
        auto plugin = vsthost::Plugin::load(module, error);
        if (!plugin) throw Failure{error};
        plugin->setSampleRate(44100.0);
        plugin->setBlockSize(block);
        plugin->setProgram(program);
        appendRecord(out, plugin->getChunk(true));
        plugin->resume();
        render<float>(
            mono, block,
            [&](const float* const* in, float* const* o, int32_t n) { plugin->processFloat(in, o, n); }, out);
        // A fresh start for the double-precision pass: the same program, new state.
        plugin->suspend();
        plugin->resume();
        render<double>(
            mono, block,
            [&](const double* const* in, double* const* o, int32_t n) { plugin->processDouble(in, o, n); },
            out);
    }
    writeFile(output, out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 6) {
        std::fprintf(stderr, "usage: %s MODULE INPUT.wav OUTPUT.raw [PROGRAMS] [BLOCK]\n", argv[0]);
        return 1;
    }
    const int32_t programs = argc > 4 ? std::atoi(argv[4]) : 10;
    const int32_t block = argc > 5 ? std::atoi(argv[5]) : 512;
    if (programs < 1 || programs > 32 || block < 1 || block > 8192) {
        std::fprintf(stderr, "PROGRAMS must lie in 1..32 and BLOCK in 1..8192\n");
        return 1;
    }
    return rawrender::runTool("tzm-vstrender", argv[2], argv[3],
                              [&] { run(argv[1], argv[2], argv[3], programs, block); });
}
