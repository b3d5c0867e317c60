// Helper of the real-host tests, built on the project's test host:
//   vst_probe flags PLUGIN                       prints the AEffect flags (decimal)
//   vst_probe render PLUGIN IN.wav OUT.wav [N=V]  renders IN through the plug-in as a host does
//                                                 (parameter N set to normalised V), 32-bit float out
//   vst_probe compare A.wav B.wav LIMIT_DB        exit 0 when the peak difference is below LIMIT_DB dBFS
#include "VstHost.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sndfile.h>
#include <string>
#include <vector>

namespace {

// Runs one of three command line modes and reports through printed text and the exit status: 0 for
// success, 1 for a failure or too large a difference, 2 for wrong usage. Rendering reads a file
// into interleaved floats, splits them by channel, sends them through the plug-in and interleaves
// the result for writing. Comparing reads two files and measures their largest sample difference.
// The frame count is derived from the sample count and is 0 while no channels are set.
struct Audio {
    int channels = 0;
    int rate = 0;
    std::vector<float> interleaved;
    sf_count_t frames() const {
        return channels ? static_cast<sf_count_t>(interleaved.size()) / channels : 0;
    }
};

bool readAudio(const char* path, Audio& audio) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (!file) {
        // No handle exists after a failed open, so the library is asked with null for its last
        // open error.
        std::fprintf(stderr, "cannot read %s: %s\n", path, sf_strerror(nullptr));
        return false;
    }
    audio.channels = info.channels;
    audio.rate = info.samplerate;
    audio.interleaved.resize(static_cast<size_t>(info.frames * info.channels));
    const sf_count_t got = sf_readf_float(file, audio.interleaved.data(), info.frames);
    sf_close(file);
    // Cut to the frames actually read; otherwise a file shorter than its header claims would end
    // in zeros that count as audio.
    audio.interleaved.resize(static_cast<size_t>(got * info.channels));
    return true;
}

bool writeAudio(const std::string& path, const Audio& audio) {
    SF_INFO info{};
    info.channels = audio.channels;
    info.samplerate = audio.rate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    // Written under a temporary name and renamed at the end, so a failed write does not leave a
    // half-finished file at path.
    const std::string partial = path + ".partial";
    SNDFILE* file = sf_open(partial.c_str(), SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "cannot write %s: %s\n", partial.c_str(), sf_strerror(nullptr));
        return false;
    }
    const sf_count_t written = sf_writef_float(file, audio.interleaved.data(), audio.frames());
    // Must precede the rename, because closing completes the file.
    sf_close(file);
    // The rename is attempted only when every frame was written; if either step fails, the partial
    // file is removed.
    if (written != audio.frames() || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        std::fprintf(stderr, "cannot complete %s\n", path.c_str());
        return false;
    }
    return true;
}

int flags(const char* plugin) {
    std::string error;
    auto host = vsthost::Plugin::load(plugin, error);
    if (!host) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("%d\n", host->effect()->flags);
    return 0;
}

// Relies on main having checked that argv[2] to argv[4] exist: plug-in, input and output. Settings
// start at argv[5] and may be absent.
int render(int argc, char** argv) {
    Audio in;
    if (!readAudio(argv[3], in)) return 1;
    vsthost::HostConfig config;
    config.playing = true; // an export rolls the transport
    std::string error;
    auto host = vsthost::Plugin::load(argv[2], error, config);
    if (!host) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const int nIn = host->effect()->numInputs;
    const int nOut = host->effect()->numOutputs;
    host->setSampleRate(in.rate);
    host->setBlockSize(1024);
    for (int i = 5; i < argc; ++i) {
        int index = 0;
        float value = 0.0f;
        // Both parts must be read: "3=0.8" sets parameter 3 to 0.8, while "3" alone ends the run
        // before any output is written.
        if (std::sscanf(argv[i], "%d=%f", &index, &value) != 2) {
            std::fprintf(stderr, "setting %s is not N=VALUE\n", argv[i]);
            return 2;
        }
        host->setParameter(index, value);
    }
    host->resume();
    const sf_count_t frames = in.frames();
    std::vector<std::vector<float>> inputs(static_cast<size_t>(nIn),
                                           std::vector<float>(static_cast<size_t>(frames)));
    std::vector<std::vector<float>> outputs(static_cast<size_t>(nOut),
                                            std::vector<float>(static_cast<size_t>(frames)));
    // The modulo repeats file channels when the plug-in has more inputs: a mono file feeds channel
    // 0 to both inputs of a stereo plug-in. File channels beyond nIn are dropped.
    for (sf_count_t n = 0; n < frames; ++n)
        for (int c = 0; c < nIn; ++c)
            inputs[static_cast<size_t>(c)][static_cast<size_t>(n)] =
                in.interleaved[static_cast<size_t>(n * in.channels + (c % in.channels))];
    // Collected only once the channel vectors have their final size, since the pointers refer to
    // their storage.
    std::vector<const float*> inPointers;
    std::vector<float*> outPointers;
    for (auto& channel : inputs)
        inPointers.push_back(channel.data());
    for (auto& channel : outputs)
        outPointers.push_back(channel.data());
    host->processFloat(inPointers.data(), outPointers.data(), static_cast<int32_t>(frames));
    Audio out;
    out.channels = nOut;
    out.rate = in.rate;
    out.interleaved.resize(static_cast<size_t>(frames * nOut));
    for (sf_count_t n = 0; n < frames; ++n)
        for (int c = 0; c < nOut; ++c)
            out.interleaved[static_cast<size_t>(n * nOut + c)] =
                outputs[static_cast<size_t>(c)][static_cast<size_t>(n)];
    return writeAudio(argv[4], out) ? 0 : 1;
}

int compare(const char* a, const char* b, double limitDb) {
    Audio x, y;
    if (!readAudio(a, x) || !readAudio(b, y)) return 1;
    if (x.channels != y.channels || x.rate != y.rate) {
        std::fprintf(stderr, "formats differ: %d ch %d Hz against %d ch %d Hz\n", x.channels, x.rate,
                     y.channels, y.rate);
        return 1;
    }
    // Files of different length are still measured over their shared part so that the figures can
    // be printed, but the final check fails them.
    const size_t common = std::min(x.interleaved.size(), y.interleaved.size());
    double peak = 0.0, difference = 0.0;
    for (size_t i = 0; i < common; ++i) {
        peak = std::max(peak, static_cast<double>(std::fabs(x.interleaved[i])));
        difference =
            std::max(difference, static_cast<double>(std::fabs(x.interleaved[i] - y.interleaved[i])));
    }
    // The logarithm of 0 is not finite, so identical files get -400 instead. A difference of 0.001
    // gives -60 dBFS, which passes a limit of -50.
    const double differenceDb = difference > 0 ? 20.0 * std::log10(difference) : -400.0;
    std::printf("frames %lld / %lld, peak %.4f, peak difference %.1f dBFS (limit %.1f)\n",
                static_cast<long long>(x.frames()), static_cast<long long>(y.frames()), peak, differenceDb,
                limitDb);
    // Two empty files do not count as equal, and a difference exactly at the limit fails.
    return common > 0 && x.frames() == y.frames() && differenceDb < limitDb ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // Without arguments the mode is empty, matches nothing and ends at the usage text, as does a
    // known mode with the wrong number of arguments.
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "flags" && argc == 3) return flags(argv[2]);
    if (mode == "render" && argc >= 5) return render(argc, argv);
    if (mode == "compare" && argc == 5) return compare(argv[2], argv[3], std::atof(argv[4]));
    std::fprintf(stderr,
                 "usage: vst_probe flags PLUGIN | render PLUGIN IN OUT [N=V...] | compare A B LIMIT_DB\n");
    return 2;
}
