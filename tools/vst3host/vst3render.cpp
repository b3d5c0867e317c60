// tzm-vst3render: loads the VST 3 bundle through our test host and writes what it makes of a 16-bit
// PCM WAV file, as raw bytes that two builds of the bundle (Linux and Windows) can be compared by: for
// each class (stereo, then mono) and each factory program 1..9, the processor's saved state after the
// program was chosen, then the file processed in 32-bit and in 64-bit floats (each by a fresh
// instance loaded with that state), all little-endian. Mono input feeds the left channel; the right
// one hears it 0.8 times as loud and 11 frames later (the mono class gets the left channel alone).
//
//   tzm-vst3render BUNDLE.vst3 INPUT.wav OUTPUT.raw [BLOCK]
//
// OUTPUT is written to a temporary name beside it and renamed when complete. Exit status 0 on
// success, 1 on any failure (with a message).
#include "RawRender.h"
#include "Vst3Host.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace vst3;

namespace {

using namespace rawrender;

std::unique_ptr<vst3host::Instance> instanceOf(vst3host::Module& module, int32_t cls) {
    std::string error;
    auto instance = vst3host::Instance::create(module, cls, error);
    if (!instance) throw Failure{error};
    return instance;
}

template <typename T>
void render(vst3host::Module& module, int32_t cls, const std::vector<uint8_t>& state,
            const std::vector<float>& mono, int32_t block, std::vector<uint8_t>& out) {
    auto plugin = instanceOf(module, cls);
    if (!plugin->loadState(state)) throw Failure{"the state was refused"};
    const int32_t channels = plugin->channels;
    auto in = stereoSignal<T>(mono);
    std::vector<std::vector<T>> result(2, std::vector<T>(mono.size()));
    if (!plugin->start(44100.0, block, sizeof(T) == sizeof(float) ? kSample32 : kSample64))
        throw Failure{"the plug-in did not start"};
    forEachBlock(mono.size(), static_cast<size_t>(block), [&](size_t start, size_t n) {
        T* ins[2] = {in[0].data() + start, in[1].data() + start};
        T* outs[2] = {result[0].data() + start, result[1].data() + start};
        if (plugin->template process<T>(ins, outs, static_cast<int32_t>(n), nullptr) != kResultOk)
            throw Failure{"a block was refused"};
    });
    plugin->stop();
    appendInterleaved(out, result, static_cast<size_t>(channels));
}

void run(const std::string& bundle, const std::string& input, const std::string& output, int32_t block) {
    const std::vector<float> mono = readWav(input);
    std::string error;
    auto module = vst3host::Module::load(bundle, error);
    if (!module) throw Failure{error};
    std::vector<uint8_t> out;
    for (const char* name : {"TZM De-Esser", "TZM De-Esser (Mono)"}) {
        const int32_t cls = module->findProcessor(name);
        if (cls < 0) throw Failure{std::string("no class ") + name};
        for (int program = 1; program <= 9; ++program) {
            auto chooser = instanceOf(*module, cls);
            const ParamID programId = chooser->paramId("Program");
            if (programId == kNoParamId || !chooser->start(44100.0, block, kSample32))
                throw Failure{"no program parameter"};
            vst3host::ParameterChanges changes;
            changes.add(programId, 0, program / 9.0);
            chooser->process<float>(nullptr, nullptr, 0, &changes);
            chooser->stop();
            std::vector<uint8_t> state;
            if (!chooser->saveState(state)) throw Failure{"no state"};
            appendRecord(out, state);
            render<float>(*module, cls, state, mono, block, out);
            render<double>(*module, cls, state, mono, block, out);
        }
    }
    writeFile(output, out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: %s BUNDLE.vst3 INPUT.wav OUTPUT.raw [BLOCK]\n", argv[0]);
        return 1;
    }
    const int block = argc > 4 ? std::atoi(argv[4]) : 512;
    if (block < 1 || block > 8192) {
        std::fprintf(stderr, "BLOCK must lie in 1..8192\n");
        return 1;
    }
    return rawrender::runTool("tzm-vst3render", argv[2], argv[3],
                              [&] { run(argv[1], argv[2], argv[3], block); });
}
