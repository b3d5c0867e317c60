// Reading an input through libsndfile: a file, or standard input (held in memory when it cannot
// seek).
#include "AudioFiles.h"
#include "AudioFilesInternal.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

using namespace audiofiles;

namespace {

// A copy of a standard input that cannot seek, in an unnamed file in memory: libsndfile's FLAC and
// Ogg readers seek in their input, which a pipe does not allow.
int bufferStandardInput() {
    const int copy = ::memfd_create("tzm-deess standard input", MFD_CLOEXEC);
    if (copy < 0) throw ToolError("cannot hold standard input in memory: " + systemError());
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            const std::string error = systemError();
            ::close(copy);
            throw ToolError("cannot read standard input: " + error);
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(copy, buffer.data() + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                const std::string error = systemError();
                ::close(copy);
                throw ToolError("cannot hold standard input in memory: " + error);
            }
            done += put;
        }
    }
    ::lseek(copy, 0, SEEK_SET);
    return copy;
}

} // namespace

namespace {

// libsndfile gets a descriptor of its own, which it closes in every case (a failed open included);
// the file's own stays here, for its size and the reading position.
SNDFILE* openForReading(int descriptor, SF_INFO& info) {
    const int copy = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) throw ToolError("cannot read the input: " + systemError());
    return sf_open_fd(copy, SFM_READ, &info, SF_TRUE);
}

} // namespace

InputFile::InputFile(const std::string& filePath) : path(filePath) {
    // A constructor that throws runs no destructor: what was opened is closed here.
    try {
        open();
    } catch (...) {
        if (file != nullptr) sf_close(file);
        if (descriptor >= 0) ::close(descriptor);
        throw;
    }
}

void InputFile::open() {
    if (isStandardStream(path)) {
        if (::isatty(STDIN_FILENO)) throw ToolError("standard input is a terminal; pipe audio into it");
        path = "standard input";
        struct stat status {};
        const bool seekable = ::fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode) &&
                              ::lseek(STDIN_FILENO, 0, SEEK_CUR) >= 0;
        descriptor = seekable ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0) : bufferStandardInput();
        if (descriptor < 0) throw ToolError("cannot read standard input: " + systemError());
        file = openForReading(descriptor, fileInfo);
        if (file == nullptr)
            throw ToolError("cannot read standard input as audio: " +
                            plainSndfileError(sf_strerror(nullptr)));
    } else {
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0)
            throw ToolError("cannot read \"" + path + "\": " + systemError());
        if (S_ISDIR(status.st_mode)) throw ToolError("cannot read \"" + path + "\": it is a folder");
        descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0) throw ToolError("cannot read \"" + path + "\": " + systemError());
        file = openForReading(descriptor, fileInfo);
        if (file == nullptr)
            throw ToolError("cannot read \"" + path +
                            "\" as audio: " + plainSndfileError(sf_strerror(nullptr)));
        path = "\"" + path + "\"";
    }
    if (fileInfo.channels < 1 || fileInfo.channels > 8)
        throw ToolError(path + " has " + std::to_string(fileInfo.channels) +
                        " channels; the de-esser takes 1 to 8");
    if (fileInfo.samplerate < 1) throw ToolError(path + " has no valid sample rate");
    // libsndfile reads what a cut-off file still holds and notes the longer chunk in its log.
    std::vector<char> log(16384);
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    const std::string text(log.data());
    for (const char* chunk : {"\ndata : ", "\n SSND : "}) {
        const size_t at = text.find(chunk);
        if (at == std::string::npos) continue;
        const size_t end = text.find('\n', at + 1);
        if (text.substr(at, end - at).find("(should be") != std::string::npos) truncatedHeader = true;
    }
    if (text.find("> file length") != std::string::npos) truncatedHeader = true;
}

InputFile::~InputFile() {
    if (file != nullptr) sf_close(file);
    if (descriptor >= 0) ::close(descriptor);
}

long long InputFile::byteSize() const {
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)
               ? static_cast<long long>(status.st_size)
               : 0;
}

bool InputFile::atEndOfData() const {
    struct stat status {};
    const off_t position = ::lseek(descriptor, 0, SEEK_CUR);
    return ::fstat(descriptor, &status) == 0 && position >= 0 && position >= status.st_size;
}

template <typename Sample>
long InputFile::readSamples(Sample* interleaved, long frames) {
    if (ended) return 0;
    sf_count_t got = 0;
    if constexpr (sizeof(Sample) == sizeof(float))
        got = sf_readf_float(file, interleaved, frames);
    else
        got = sf_readf_double(file, interleaved, frames);
    if (got < frames && sf_error(file) != SF_ERR_NO_ERROR) {
        // A decoder that fails where the data runs out read a file cut short (FLAC, Ogg): what came
        // before is kept, as for a cut-off WAV. An error before the end is damage in the middle.
        if (!atEndOfData())
            throw ToolError("reading " + path + " failed: " + plainSndfileError(sf_strerror(file)));
        ended = true;
        cutShort = true;
    }
    return static_cast<long>(got);
}

long InputFile::read(float* interleaved, long frames) {
    return readSamples(interleaved, frames);
}

long InputFile::read(double* interleaved, long frames) {
    return readSamples(interleaved, frames);
}
