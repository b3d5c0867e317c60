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
#include "Vst3Host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace vst3;

namespace {

struct Failure {
    std::string message;
};

uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// The first channel of a 16-bit PCM WAV file, as floats in -1..1.
std::vector<float> readWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure{"cannot open " + path};
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        throw Failure{path + " is not a WAV file"};
    uint16_t channels = 0, bits = 0, format = 0;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const uint32_t size = le32(bytes.data() + at + 4);
        const size_t body = at + 8;
        if (size > bytes.size() - body) throw Failure{path + ": a chunk runs past the end of the file"};
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16) {
            format = le16(bytes.data() + body);
            channels = le16(bytes.data() + body + 2);
            bits = le16(bytes.data() + body + 14);
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            if (format != 1 || bits != 16 || channels == 0) throw Failure{path + ": only 16-bit PCM is read"};
            const size_t frameBytes = 2u * channels;
            std::vector<float> samples;
            for (size_t i = 0; i + frameBytes <= size; i += frameBytes)
                samples.push_back(static_cast<int16_t>(le16(bytes.data() + body + i)) / 32768.0f);
            return samples;
        }
        at = body + size + (size & 1u);
    }
    throw Failure{path + " has no audio data"};
}

template <typename T>
void append(std::vector<uint8_t>& out, const T* values, size_t count) {
    const auto* p = reinterpret_cast<const uint8_t*>(values);
    out.insert(out.end(), p, p + count * sizeof(T));
}

std::unique_ptr<vst3host::Instance> instanceOf(vst3host::Module& module, int32_t cls) {
    std::string error;
    auto instance = vst3host::Instance::create(module, cls, error);
    if (!instance) throw Failure{error};
    return instance;
}

template <typename T>
void render(vst3host::Module& module, int32_t cls, const std::vector<uint8_t>& state,
            const std::vector<float>& mono, int32_t block, std::vector<uint8_t>& out) {
    constexpr size_t kDelay = 11;
    auto plugin = instanceOf(module, cls);
    if (!plugin->loadState(state)) throw Failure{"the state was refused"};
    const int32_t channels = plugin->channels;
    const size_t frames = mono.size();
    std::vector<std::vector<T>> in(2, std::vector<T>(frames, T(0))), result(2, std::vector<T>(frames));
    for (size_t i = 0; i < frames; ++i) {
        in[0][i] = static_cast<T>(mono[i]);
        if (i >= kDelay) in[1][i] = static_cast<T>(0.8f * mono[i - kDelay]);
    }
    if (!plugin->start(44100.0, block, sizeof(T) == sizeof(float) ? kSample32 : kSample64))
        throw Failure{"the plug-in did not start"};
    for (size_t start = 0; start < frames; start += static_cast<size_t>(block)) {
        const auto n = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(block), frames - start));
        T* ins[2] = {in[0].data() + start, in[1].data() + start};
        T* outs[2] = {result[0].data() + start, result[1].data() + start};
        if (plugin->template process<T>(ins, outs, n, nullptr) != kResultOk)
            throw Failure{"a block was refused"};
    }
    plugin->stop();
    for (size_t i = 0; i < frames; ++i)
        for (int32_t c = 0; c < channels; ++c)
            append(out, &result[static_cast<size_t>(c)][i], 1);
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
            const auto size = static_cast<uint32_t>(state.size());
            append(out, &size, 1);
            append(out, state.data(), state.size());
            render<float>(*module, cls, state, mono, block, out);
            render<double>(*module, cls, state, mono, block, out);
        }
    }
    const std::string temporary = output + ".part";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
        if (!file) throw Failure{"cannot write " + temporary};
    }
    std::remove(output.c_str()); // rename does not replace an existing file on Windows
    if (std::rename(temporary.c_str(), output.c_str()) != 0) throw Failure{"cannot rename " + temporary};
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
    if (std::string(argv[2]) == argv[3]) {
        std::fprintf(stderr, "the output must not be the input\n");
        return 1;
    }
    try {
        run(argv[1], argv[2], argv[3], block);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "tzm-vst3render: %s\n", failure.message.c_str());
        return 1;
    }
    return 0;
}
