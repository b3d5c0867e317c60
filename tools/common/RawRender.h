// What the raw-render tools of the test hosts (tzm-vstrender, tzm-claprender, tzm-vst3render) share:
// the fixture they read (the first channel of a 16-bit PCM WAV file), the stereo test signal made of
// it, the little-endian records they write, and the file written under a temporary name and renamed
// when complete. Each tool adds only how its format loads, configures and runs the plug-in.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace rawrender {

// A failure of the render, with its message; the tool prints it and exits with status 1.
struct Failure {
    std::string message;
};

inline uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// The first channel of a 16-bit PCM WAV file, as floats in -1..1.
inline std::vector<float> readWav(const std::string& path) {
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

// The stereo test signal: the mono fixture on the left; on the right 0.8 times as loud and 11 frames
// later, so that the stereo and mid/side modes have something to tell apart.
template <typename T>
std::vector<std::vector<T>> stereoSignal(const std::vector<float>& mono) {
    constexpr size_t kDelay = 11;
    const size_t frames = mono.size();
    std::vector<std::vector<T>> in(2, std::vector<T>(frames, T(0)));
    for (size_t i = 0; i < frames; ++i) {
        in[0][i] = static_cast<T>(mono[i]);
        if (i >= kDelay) in[1][i] = static_cast<T>(0.8f * mono[i - kDelay]);
    }
    return in;
}

// The bytes of count values, as they lie in memory (little-endian on every target we build).
template <typename T>
void append(std::vector<uint8_t>& out, const T* values, size_t count) {
    const auto* p = reinterpret_cast<const uint8_t*>(values);
    out.insert(out.end(), p, p + count * sizeof(T));
}

// A record (a chunk or a saved state): its size as 32 bits, then its bytes.
inline void appendRecord(std::vector<uint8_t>& out, const std::vector<uint8_t>& record) {
    const auto size = static_cast<uint32_t>(record.size());
    append(out, &size, 1);
    append(out, record.data(), record.size());
}

// The first channels of result, interleaved frame by frame.
template <typename T>
void appendInterleaved(std::vector<uint8_t>& out, const std::vector<std::vector<T>>& result,
                       size_t channels) {
    const size_t frames = result.empty() ? 0 : result[0].size();
    for (size_t i = 0; i < frames; ++i)
        for (size_t c = 0; c < channels; ++c)
            append(out, &result[c][i], 1);
}

// The blocks of a render: process(start, frames) for each piece of at most block frames, in order.
template <typename Process>
void forEachBlock(size_t frames, size_t block, Process process) {
    for (size_t start = 0; start < frames; start += block)
        process(start, std::min(block, frames - start));
}

// Writes bytes to output under a temporary name beside it and renames it when complete.
inline void writeFile(const std::string& output, const std::vector<uint8_t>& bytes) {
    const std::string temporary = output + ".part";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!file) throw Failure{"cannot write " + temporary};
    }
    std::remove(output.c_str()); // rename does not replace an existing file on Windows
    if (std::rename(temporary.c_str(), output.c_str()) != 0) throw Failure{"cannot rename " + temporary};
}

// Runs a tool's render, turning a failure into its message and exit status 1.
template <typename Render>
int runTool(const char* tool, const std::string& input, const std::string& output, Render render) {
    if (input == output) {
        std::fprintf(stderr, "the output must not be the input\n");
        return 1;
    }
    try {
        render();
    } catch (const Failure& failure) {
        std::fprintf(stderr, "%s: %s\n", tool, failure.message.c_str());
        return 1;
    }
    return 0;
}

} // namespace rawrender
