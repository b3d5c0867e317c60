// Writing an output through libsndfile: the quantizer with its dither, libsoxr's resampling for Opus,
// and the file under its temporary name until commit.
#include "AudioFiles.h"
#include "AudioFilesInternal.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace audiofiles;

// Sample-rate conversion of interleaved float samples with libsoxr (its high-quality setting).
class Resampler {
public:
    // The spec objects and the error pointer are only needed during soxr_create. The ratio is
    // output over input, so 44100 to 48000 Hz gives about 1.088, and convert uses it to size its
    // buffer.
    Resampler(int fromRate, int toRate, int channels)
        : channelCount(channels), ratio(double(toRate) / fromRate) {
        soxr_error_t error = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        resampler =
            soxr_create(fromRate, toRate, static_cast<unsigned>(channels), &error, &io, &quality, nullptr);
        if (resampler == nullptr || error != nullptr)
            throw ToolError(std::string("cannot resample to ") + std::to_string(toRate) +
                            " Hz: " + (error != nullptr ? error : "libsoxr failed"));
    }
    ~Resampler() { soxr_delete(resampler); }
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Converts frames (none: the end, giving the tail still held) and hands the results to sink.
    template <typename Sink>
    void convert(const float* interleaved, long frames, Sink&& sink) {
        // Room is counted in frames, with a floor of 4096 input frames so that the flush, which
        // passes none, still has space. At 44100 to 48000 Hz a block of 1024 gives 4096 * 1.088 +
        // 64, or 4522 frames.
        const size_t room = static_cast<size_t>(static_cast<double>(std::max(frames, 4096L)) * ratio) + 64;
        output.resize(room * static_cast<size_t>(channelCount));
        size_t offset = 0;
        for (;;) {
            size_t used = 0, made = 0;
            // A null input tells libsoxr that the stream has ended, so it is passed only for the
            // flush. While frames remain, offset skips those already taken.
            const float* in = frames > 0 ? interleaved + offset * static_cast<size_t>(channelCount) : nullptr;
            const size_t length = frames > 0 ? static_cast<size_t>(frames) - offset : 0;
            if (soxr_error_t error = soxr_process(resampler, in, length, &used, output.data(), room, &made))
                throw ToolError(std::string("resampling failed: ") + error);
            offset += used;
            if (made > 0) sink(output.data(), static_cast<long>(made));
            // A block is done once its input is used up and the output buffer was not filled; a
            // full buffer may mean more is waiting. The flush goes on until a call yields nothing.
            if (frames > 0 ? offset >= static_cast<size_t>(frames) && made < room : made == 0) break;
        }
    }

private:
    soxr_t resampler = nullptr;
    int channelCount;
    double ratio;
    std::vector<float> output;
};

// For 16 bits the scale is 32768, and the limits are -32768 and 32767. Both limits derive from
// scale, so scale has to be declared ahead of them in the class.
Quantizer::Quantizer(int bits, bool dither, uint64_t seed)
    : wordBits(bits), ditherOn(dither), scale(std::ldexp(1.0, bits - 1)), lowest(-scale),
      highest(scale - 1.0), state(seed) {}

// Keeps the top 53 bits, as many as a double's significand holds, and multiplies by 2^-53, so the
// result lies in [0, 1).
double Quantizer::uniform() {
    // splitmix64: a small, fast generator whose sequence is fixed by its seed.
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1.0p-53;
}

int32_t Quantizer::operator()(double sample) {
    double scaled = sample * scale;
    if (!(scaled == scaled)) scaled = 0.0; // NaN
    // Triangular noise over two steps: the difference of two uniform numbers.
    if (ditherOn && scaled != std::nearbyint(scaled)) scaled += uniform() - uniform();
    // Clamping comes after the dither, which can itself push a sample near full scale over the
    // limit. The shift below is done unsigned because the value may be negative.
    const double rounded = std::clamp(std::nearbyint(scaled), lowest, highest);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(rounded)) << (32 - wordBits));
}

OutputFile::OutputFile(const std::string& target, int format, int channels, int sampleRate, bool ditherOn,
                       bool noClobber, int fileRate, const LossyEncoding& lossy) {
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = fileRate > 0 ? fileRate : sampleRate;
    // The resampler exists only when the rates differ; write and commit take its absence to mean
    // that samples go straight to store.
    if (info.samplerate != sampleRate)
        resampler = std::make_unique<Resampler>(sampleRate, info.samplerate, channels);
    if (isStandardStream(target)) {
        label = "standard output";
        if (::isatty(STDOUT_FILENO))
            throw ToolError(
                "standard output is a terminal; send it to a file or a program (\"> out.flac\" or "
                "\"| ...\")",
                true);
        // SF_FALSE leaves the descriptor open after sf_close, as standard output belongs to the
        // process. There is no pending file here, so commit has nothing to put in place.
        file = sf_open_fd(STDOUT_FILENO, SFM_WRITE, &info, SF_FALSE);
    } else {
        label = "\"" + target + "\"";
        pending = std::make_unique<PendingFile>(target, noClobber);
        // SF_TRUE hands the descriptor to libsndfile, which closes it in sf_close; pending has
        // released it and must not close it too.
        file = sf_open_fd(pending->releaseDescriptor(), SFM_WRITE, &info, SF_TRUE);
    }
    channelCount = channels;
    if (file == nullptr)
        throw ToolError("cannot write " + label + " as " +
                        majorLabel(format & SF_FORMAT_TYPEMASK, format & SF_FORMAT_SUBMASK) + ": " +
                        plainSndfileError(sf_strerror(nullptr)));
    // Samples beyond full scale are clipped when stored as integers instead of wrapping around.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    if (lossy.used) {
        // Before the first sample: the encoder is set up then.
        int mode = lossy.bitrateMode;
        double level = lossy.compression;
        if (mode >= 0) sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
        if (sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level) != SF_TRUE)
            throw ToolError("libsndfile refused the encoder setting for " + label);
    }
    // Zero bits leaves quantizer null, and store then hands floating-point samples to libsndfile.
    // The quantizer's shift by 32 - bits also relies on bits being above zero.
    const int bits = wordBitsOf(format & SF_FORMAT_SUBMASK);
    if (bits > 0) {
        // One fixed seed: the same input and settings give the same file, run after run.
        quantizer = std::make_unique<Quantizer>(bits, ditherOn, 0x747a6d2d64656573ull);
        dither = ditherOn;
    }
}

// After commit the file is null and nothing is closed twice. When an error ends the render
// earlier, the handle is closed here and pending's commit is not called.
OutputFile::~OutputFile() {
    resampler.reset();
    if (file != nullptr) sf_close(file);
}

template <typename Sample>
void OutputFile::writeSamples(const Sample* interleaved, long frames) {
    if (!resampler) {
        store(interleaved, frames);
        return;
    }
    // The resampler works in single precision: the file it feeds is a lossy one.
    const float* samples = nullptr;
    // Declared outside the branch so that the samples pointer stays valid until convert returns.
    std::vector<float> narrowed;
    if constexpr (sizeof(Sample) == sizeof(float)) {
        samples = interleaved;
    } else {
        narrowed.assign(interleaved,
                        interleaved + static_cast<size_t>(frames) * static_cast<size_t>(channelCount));
        samples = narrowed.data();
    }
    resampler->convert(samples, frames,
                       [this](const float* converted, long count) { store(converted, count); });
}

// Last stage for direct and resampled samples alike, so rounding and dither follow any rate
// conversion. The words buffer is resized to the exact block, which keeps a short last block from
// writing leftovers.
template <typename Sample>
void OutputFile::store(const Sample* interleaved, long frames) {
    sf_count_t written = 0;
    if (quantizer) {
        words.resize(static_cast<size_t>(frames) * static_cast<size_t>(channelCount));
        for (size_t i = 0; i < words.size(); ++i)
            words[i] = (*quantizer)(static_cast<double>(interleaved[i]));
        written = sf_writef_int(file, words.data(), frames);
    } else if constexpr (sizeof(Sample) == sizeof(float)) {
        written = sf_writef_float(file, interleaved, frames);
    } else {
        written = sf_writef_double(file, interleaved, frames);
    }
    if (written != frames)
        throw ToolError("writing " + label + " failed: " + plainSndfileError(sf_strerror(file)));
}

void OutputFile::write(const float* interleaved, long frames) {
    writeSamples(interleaved, frames);
}

void OutputFile::write(const double* interleaved, long frames) {
    writeSamples(interleaved, frames);
}

// The order matters: the resampler's tail is stored first, the error is read while the handle
// still exists, and pending is committed only after a clean close. No write may follow.
void OutputFile::commit() {
    if (resampler)
        resampler->convert(nullptr, 0, [this](const float* tail, long count) { store(tail, count); });
    sf_write_sync(file);
    const int error = sf_error(file);
    const int closed = sf_close(file);
    // Cleared before the throw below, because the destructor would otherwise close the same handle
    // again.
    file = nullptr;
    if (error != SF_ERR_NO_ERROR || closed != 0)
        throw ToolError("writing " + label +
                        " failed: " + plainSndfileError(sf_error_number(error ? error : closed)));
    if (pending) pending->commit();
}
