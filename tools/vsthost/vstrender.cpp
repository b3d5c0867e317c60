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
#include "VstHost.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

template <typename T, typename Process>
void render(const std::vector<float>& mono, int32_t block, Process process, std::vector<uint8_t>& out) {
    constexpr size_t kDelay = 11;
    const size_t frames = mono.size();
    std::vector<T> left(frames), right(frames, T(0)), outL(frames), outR(frames);
    for (size_t i = 0; i < frames; ++i) {
        left[i] = static_cast<T>(mono[i]);
        if (i >= kDelay) right[i] = static_cast<T>(0.8f * mono[i - kDelay]);
    }
    // One block at a time, as a host calls it (the helpers split at the block size as well).
    for (size_t start = 0; start < frames; start += static_cast<size_t>(block)) {
        const int32_t n = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(block), frames - start));
        const T* in[2] = {left.data() + start, right.data() + start};
        T* o[2] = {outL.data() + start, outR.data() + start};
        process(in, o, n);
    }
    for (size_t i = 0; i < frames; ++i) {
        const T pair[2] = {outL[i], outR[i]};
        append(out, pair, 2);
    }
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
        const std::vector<uint8_t> chunk = plugin->getChunk(true);
        const uint32_t size = static_cast<uint32_t>(chunk.size());
        append(out, &size, 1);
        append(out, chunk.data(), chunk.size());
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
    if (std::string(argv[2]) == argv[3]) {
        std::fprintf(stderr, "the output must not be the input\n");
        return 1;
    }
    try {
        run(argv[1], argv[2], argv[3], programs, block);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "tzm-vstrender: %s\n", failure.message.c_str());
        return 1;
    }
    return 0;
}
