// Audio files through libsndfile, and the safe-output rule: every output (audio and report picture)
// is written under a temporary name in its final folder and renamed over the target only when it is
// complete, so a failure or an interruption leaves neither a partial nor a clobbered file. "-" stands
// for standard input or output where libsndfile can stream the format.
#pragma once

#include <sndfile.h>

#include "Options.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Where a path really leads: symbolic links followed, the folder made absolute. A path that does not
// exist yet resolves through its folder, which must exist. "-" stays "-".
std::string resolveOutputPath(const std::string& path);
// True when both paths name the same file (same device and inode, so also through hard links).
bool sameExistingFile(const std::string& a, const std::string& b);
bool isStandardStream(const std::string& path);
// libsndfile's message in plain words.
std::string plainSndfileError(const std::string& message);

class InputFile {
public:
    explicit InputFile(const std::string& path); // throws ToolError when unreadable or unsupported
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const SF_INFO& info() const { return fileInfo; }
    // Bytes of the file (or of the copy of standard input); 0 when unknown.
    long long byteSize() const;
    // True when the header announces more audio than the file holds (libsndfile reads what is there).
    bool headerLongerThanFile() const { return truncatedHeader; }
    // True when decoding failed where the data ran out: a compressed file cut short, or the end of
    // a stream that announces no length. The frames read until then stand.
    bool endedEarly() const { return cutShort; }
    // Reads up to frames interleaved frames; answers how many were read (0 at the end).
    long read(float* interleaved, long frames);
    long read(double* interleaved, long frames);

private:
    void open();
    template <typename Sample>
    long readSamples(Sample* interleaved, long frames);
    bool atEndOfData() const;
    SNDFILE* file = nullptr;
    int descriptor = -1; // the file, or an in-memory copy of a standard input that cannot seek
    SF_INFO fileInfo{};
    std::string path;
    bool truncatedHeader = false;
    bool cutShort = false;
    bool ended = false;
};

// Hidden files ".NAME.tmp-XXXXXX" beside target: what an earlier run killed outright left where
// the file system has no unnamed files. They are reported, never removed.
std::vector<std::string> leftoverTemporaries(const std::string& target);

// A file being written next to its target: an unnamed file of the target's folder (O_TMPFILE),
// named only when complete; where the file system has none, a hidden temporary name.
class PendingFile {
public:
    // throws ToolError when it cannot be created; noClobber: the commit never replaces a file
    explicit PendingFile(const std::string& targetPath, bool noClobber = false);
    ~PendingFile(); // removes the temporary file unless committed
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const std::string& target() const { return targetPath; }
    // A descriptor of the file for a writer that closes it; the file itself stays pending.
    int releaseDescriptor();
    // Flushes the data to disk and renames the temporary file over the target.
    void commit();

private:
    std::string targetPath;
    std::string temporary; // empty while the file is unnamed
    int descriptor = -1;
    bool committed = false;
    bool keepExisting = false;
};

// Integer output: samples are rounded to the file's word length here (not by libsndfile), with
// triangular (TPDF) dither of +-1 step when dither is on. The noise comes from a fixed seed per
// file, so a render is repeatable; a sample already on the grid (digital silence, an untouched
// integer input) is stored as it is.
class Quantizer {
public:
    Quantizer(int bits, bool dither, uint64_t seed);
    int bits() const { return wordBits; }
    // One sample in, one integer left-aligned in 32 bits out (the form sf_writef_int takes).
    int32_t operator()(double sample);

private:
    double uniform();
    int wordBits;
    bool ditherOn;
    double scale;
    double lowest, highest;
    uint64_t state;
};

// Settings for a lossy encoder, as libsndfile takes them.
struct LossyEncoding {
    bool used = false;       // the output is MP3, Ogg Vorbis or Opus
    double compression = 0;  // SFC_SET_COMPRESSION_LEVEL, 0 to 1
    int bitrateMode = -1;    // SFC_SET_BITRATE_MODE (MP3 only), -1: none
    std::string description; // e.g. "constant 192 kbit/s"
    std::string note;        // how the default was chosen; empty when given
};

class Resampler;

class OutputFile {
public:
    // format: a libsndfile major format and subtype; throws ToolError when it cannot be written.
    // dither applies to integer formats of fewer than 25 bits (those a 32-bit float holds more
    // precisely than the file). fileRate, when not the stream's sampleRate, is the rate the file
    // is written at: the samples are resampled on their way in.
    OutputFile(const std::string& targetPath, int format, int channels, int sampleRate, bool dither,
               bool noClobber, int fileRate = 0, const LossyEncoding& lossy = {});
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(const float* interleaved, long frames);
    void write(const double* interleaved, long frames);
    // Completes the file and renames it into place.
    void commit();
    // Bits of the integer words written through the quantizer (0: libsndfile converts).
    int quantizedBits() const { return quantizer ? quantizer->bits() : 0; }
    bool dithered() const { return dither; }

private:
    template <typename Sample>
    void writeSamples(const Sample* interleaved, long frames);
    template <typename Sample>
    void store(const Sample* interleaved, long frames);
    std::string label;
    std::unique_ptr<Resampler> resampler;
    std::unique_ptr<PendingFile> pending; // none for standard output
    SNDFILE* file = nullptr;
    std::unique_ptr<Quantizer> quantizer;
    std::vector<int32_t> words;
    int channelCount = 0;
    bool dither = false;
};

// The output format: the container from --format or the output's extension (the input's when
// neither names one), the sample format from --sample-format or the input's where the container
// holds it (else the nearest it holds).
struct OutputChoice {
    int format;
    LossyEncoding lossy;
    int rate;                // of the file: the input's, or 48000 for Opus from a rate Opus lacks
    std::string description; // e.g. "WAV, 16-bit PCM"
    std::string note;        // a fall-back taken, for the summary; empty when none
};
// inputKbps: the average bitrate of a lossy input (0 when the input is not lossy or unknown).
OutputChoice chooseOutputFormat(const SF_INFO& input, const std::string& container, SampleFormat sampleFormat,
                                const std::string& outputPath, const LossyChoice& lossy = {},
                                double inputKbps = 0);
// True for the lossy encodings (Vorbis, Opus, MPEG).
bool isLossy(int subtype);
// The usual extension of the container a format name or an input format stands for ("wav", ...).
std::string extensionFor(const std::string& container, int inputFormat);
// The names --format takes, for messages and --help: "wav, aiff, flac, ogg, opus".
std::string containerNames();
bool containerWritable(const std::string& name);
