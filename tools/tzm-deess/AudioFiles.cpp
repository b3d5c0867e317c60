// libsndfile input and output, path resolution and the temporary-name-then-rename writer.
#include "AudioFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::string systemError() {
    return std::strerror(errno);
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string realPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return {};
    std::string result(resolved);
    std::free(resolved);
    return result;
}

struct Container {
    const char* name;
    int major;
    const char* label;
    const char* extensions[3];
};
const Container containers[] = {
    {"wav", SF_FORMAT_WAV, "WAV", {"wav", "wave", nullptr}},
    {"aiff", SF_FORMAT_AIFF, "AIFF", {"aif", "aiff", "aifc"}},
    {"flac", SF_FORMAT_FLAC, "FLAC", {"flac", nullptr, nullptr}},
};

std::string subtypeLabel(int subtype) {
    switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return "8-bit PCM";
    case SF_FORMAT_PCM_16: return "16-bit PCM";
    case SF_FORMAT_PCM_24: return "24-bit PCM";
    case SF_FORMAT_PCM_32: return "32-bit PCM";
    case SF_FORMAT_FLOAT: return "32-bit float";
    case SF_FORMAT_DOUBLE: return "64-bit float";
    default: return "sample format " + std::to_string(subtype);
    }
}

std::string majorLabel(int major) {
    for (const Container& c : containers)
        if (c.major == major) return c.label;
    SF_FORMAT_INFO info{};
    info.format = major;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name) return info.name;
    return "format " + std::to_string(major >> 16);
}

bool valid(int format, int channels, int rate) {
    SF_INFO probe{};
    probe.format = format;
    probe.channels = channels;
    probe.samplerate = rate;
    return sf_format_check(&probe) == SF_TRUE;
}

int subtypeFor(SampleFormat format) {
    switch (format) {
    case SampleFormat::Pcm16: return SF_FORMAT_PCM_16;
    case SampleFormat::Pcm24: return SF_FORMAT_PCM_24;
    case SampleFormat::Pcm32: return SF_FORMAT_PCM_32;
    case SampleFormat::Float: return SF_FORMAT_FLOAT;
    case SampleFormat::Double: return SF_FORMAT_DOUBLE;
    case SampleFormat::Same: break;
    }
    return 0;
}

} // namespace

std::string resolveOutputPath(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0) {
        const std::string resolved = realPath(path);
        if (resolved.empty()) throw ToolError("cannot follow \"" + path + "\": " + systemError());
        struct stat target {};
        if (::stat(resolved.c_str(), &target) == 0 && S_ISDIR(target.st_mode))
            throw ToolError("\"" + path + "\" is a folder, not a file");
        // The finished file is renamed over the target, which would replace a device or a pipe.
        if (::stat(resolved.c_str(), &target) == 0 && !S_ISREG(target.st_mode))
            throw ToolError("\"" + path + "\" is not a regular file; write to a file");
        return resolved;
    }
    const std::string folder = realPath(folderOf(path));
    if (folder.empty()) throw ToolError("the folder of \"" + path + "\" does not exist");
    const std::string name = nameOf(path);
    if (name.empty() || name == "." || name == "..") throw ToolError("\"" + path + "\" names no file");
    return folder == "/" ? "/" + name : folder + "/" + name;
}

bool sameExistingFile(const std::string& a, const std::string& b) {
    struct stat first {
    }, second{};
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

InputFile::InputFile(const std::string& filePath) : path(filePath) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) throw ToolError("cannot read \"" + path + "\": " + systemError());
    if (S_ISDIR(status.st_mode)) throw ToolError("cannot read \"" + path + "\": it is a folder");
    file = sf_open(path.c_str(), SFM_READ, &fileInfo);
    if (file == nullptr) throw ToolError("cannot read \"" + path + "\" as audio: " + sf_strerror(nullptr));
    if (fileInfo.channels < 1 || fileInfo.channels > 8) {
        const int channels = fileInfo.channels;
        sf_close(file);
        file = nullptr;
        throw ToolError("\"" + path + "\" has " + std::to_string(channels) +
                        " channels; the de-esser takes 1 to 8");
    }
    if (fileInfo.samplerate < 1) {
        sf_close(file);
        file = nullptr;
        throw ToolError("\"" + path + "\" has no valid sample rate");
    }
}

InputFile::~InputFile() {
    if (file != nullptr) sf_close(file);
}

long InputFile::read(float* interleaved, long frames) {
    const sf_count_t got = sf_readf_float(file, interleaved, frames);
    if (got < frames && sf_error(file) != SF_ERR_NO_ERROR)
        throw ToolError("reading \"" + path + "\" failed: " + sf_strerror(file));
    return static_cast<long>(got);
}

long InputFile::read(double* interleaved, long frames) {
    const sf_count_t got = sf_readf_double(file, interleaved, frames);
    if (got < frames && sf_error(file) != SF_ERR_NO_ERROR)
        throw ToolError("reading \"" + path + "\" failed: " + sf_strerror(file));
    return static_cast<long>(got);
}

PendingFile::PendingFile(const std::string& target) : targetPath(target) {
    std::string pattern = folderOf(target) + "/." + nameOf(target) + ".tmp-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    descriptor = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (descriptor < 0)
        throw ToolError("cannot create a file in the folder of \"" + target + "\": " + systemError());
    temporary = buffer.data();
    // mkstemp makes the file private; give it the mode a newly created file would get.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(descriptor, 0666 & ~mask);
}

PendingFile::~PendingFile() {
    if (descriptor >= 0) ::close(descriptor);
    if (!committed) ::unlink(temporary.c_str());
}

int PendingFile::releaseDescriptor() {
    const int result = descriptor;
    descriptor = -1;
    return result;
}

void PendingFile::commit() {
    const int file = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (file >= 0) {
        ::fsync(file);
        ::close(file);
    }
    if (::rename(temporary.c_str(), targetPath.c_str()) != 0)
        throw ToolError("cannot rename the finished file to \"" + targetPath + "\": " + systemError());
    committed = true;
}

OutputFile::OutputFile(const std::string& target, int format, int channels, int sampleRate)
    : pending(target) {
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = sampleRate;
    file = sf_open_fd(pending.releaseDescriptor(), SFM_WRITE, &info, SF_TRUE);
    if (file == nullptr) throw ToolError("cannot write \"" + target + "\": " + sf_strerror(nullptr));
    // Samples beyond full scale are clipped when stored as integers instead of wrapping around.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

OutputFile::~OutputFile() {
    if (file != nullptr) sf_close(file);
}

void OutputFile::write(const float* interleaved, long frames) {
    if (sf_writef_float(file, interleaved, frames) != frames)
        throw ToolError("writing \"" + pending.target() + "\" failed: " + sf_strerror(file));
}

void OutputFile::write(const double* interleaved, long frames) {
    if (sf_writef_double(file, interleaved, frames) != frames)
        throw ToolError("writing \"" + pending.target() + "\" failed: " + sf_strerror(file));
}

void OutputFile::commit() {
    sf_write_sync(file);
    const int error = sf_error(file);
    const int closed = sf_close(file);
    file = nullptr;
    if (error != SF_ERR_NO_ERROR || closed != 0)
        throw ToolError("writing \"" + pending.target() +
                        "\" failed: " + sf_error_number(error ? error : closed));
    pending.commit();
}

OutputChoice chooseOutputFormat(const SF_INFO& input, const std::string& container, SampleFormat sampleFormat,
                                const std::string& outputPath) {
    OutputChoice choice{};
    int major = input.format & SF_FORMAT_TYPEMASK;
    for (const Container& c : containers)
        if (container == c.name) major = c.major;
    const int inputSubtype = input.format & SF_FORMAT_SUBMASK;
    int subtype = sampleFormat == SampleFormat::Same ? inputSubtype : subtypeFor(sampleFormat);
    const int endian = container.empty() ? (input.format & SF_FORMAT_ENDMASK) : 0;

    if (!valid(major | subtype | endian, input.channels, input.samplerate)) {
        if (sampleFormat != SampleFormat::Same)
            throw ToolError(majorLabel(major) + " cannot hold " + subtypeLabel(subtype) + " samples", true);
        // Keep the resolution as far as the container allows: float and wide samples become 24-bit
        // where floats are not stored (FLAC), anything else 16-bit.
        const bool wide = inputSubtype == SF_FORMAT_FLOAT || inputSubtype == SF_FORMAT_DOUBLE ||
                          inputSubtype == SF_FORMAT_PCM_24 || inputSubtype == SF_FORMAT_PCM_32;
        const int candidates[] = {wide ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16, SF_FORMAT_PCM_16,
                                  SF_FORMAT_FLOAT};
        subtype = 0;
        for (int candidate : candidates)
            if (valid(major | candidate, input.channels, input.samplerate)) {
                subtype = candidate;
                break;
            }
        if (subtype == 0)
            throw ToolError("cannot write " + majorLabel(major) + " with " + std::to_string(input.channels) +
                                " channels at " + std::to_string(input.samplerate) + " Hz; choose --format",
                            true);
        choice.note = majorLabel(major) + " cannot hold the input's " + subtypeLabel(inputSubtype) +
                      " samples; writing " + subtypeLabel(subtype);
    }
    choice.format =
        major | subtype | (valid(major | subtype | endian, input.channels, input.samplerate) ? endian : 0);
    choice.description = majorLabel(major) + ", " + subtypeLabel(subtype);

    if (container.empty()) {
        const std::string name = nameOf(outputPath);
        const size_t dot = name.find_last_of('.');
        std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
        for (char& ch : extension)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        for (const Container& c : containers)
            for (const char* e : c.extensions)
                if (e != nullptr && extension == e && c.major != major) {
                    const std::string note = "\"" + name + "\" is written as " + majorLabel(major) +
                                             ", the input's format; --format " + c.name + " writes " +
                                             c.label;
                    choice.note = choice.note.empty() ? note : choice.note + "; " + note;
                }
    }
    return choice;
}
