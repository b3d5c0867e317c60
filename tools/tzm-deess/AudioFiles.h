// Audio files through libsndfile, and the safe-output rule: every output (audio and report picture)
// is written under a temporary name in its final folder and renamed over the target only when it is
// complete, so a failure or an interruption leaves neither a partial nor a clobbered file.
#pragma once

#include <sndfile.h>

#include "Options.h"

#include <string>

// Where a path really leads: symbolic links followed, the folder made absolute. A path that does not
// exist yet resolves through its folder, which must exist.
std::string resolveOutputPath(const std::string& path);
// True when both paths name the same file (same device and inode, so also through hard links).
bool sameExistingFile(const std::string& a, const std::string& b);

class InputFile {
public:
    explicit InputFile(const std::string& path); // throws ToolError when unreadable or unsupported
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const SF_INFO& info() const { return fileInfo; }
    // Reads up to frames interleaved frames; answers how many were read (0 at the end).
    long read(float* interleaved, long frames);
    long read(double* interleaved, long frames);

private:
    SNDFILE* file = nullptr;
    SF_INFO fileInfo{};
    std::string path;
};

// A file being written under a temporary name next to its target.
class PendingFile {
public:
    explicit PendingFile(const std::string& targetPath); // throws ToolError when it cannot be created
    ~PendingFile();                                      // removes the temporary file unless committed
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const std::string& temporaryPath() const { return temporary; }
    const std::string& target() const { return targetPath; }
    // Hands the open descriptor to a writer that closes it; the file itself stays pending.
    int releaseDescriptor();
    // Flushes the data to disk and renames the temporary file over the target.
    void commit();

private:
    std::string targetPath;
    std::string temporary;
    int descriptor = -1;
    bool committed = false;
};

class OutputFile {
public:
    // format: a libsndfile major format and subtype; throws ToolError when it cannot be written.
    OutputFile(const std::string& targetPath, int format, int channels, int sampleRate);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(const float* interleaved, long frames);
    void write(const double* interleaved, long frames);
    // Completes the file and renames it into place.
    void commit();

private:
    PendingFile pending;
    SNDFILE* file = nullptr;
};

// The output format: the input's container and sample format unless the user chose others; a
// sample format the container cannot hold falls back to the nearest one it can (or fails when the
// user asked for it explicitly).
struct OutputChoice {
    int format;
    std::string description; // e.g. "WAV, 16-bit PCM"
    std::string note;        // a fall-back taken, for the summary; empty when none
};
OutputChoice chooseOutputFormat(const SF_INFO& input, const std::string& container, SampleFormat sampleFormat,
                                const std::string& outputPath);
