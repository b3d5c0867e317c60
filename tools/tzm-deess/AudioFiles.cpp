// libsndfile input and output, path resolution and the temporary-name-then-rename writer.
#include "AudioFiles.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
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
    int fixedSubtype; // the one encoding of a compressed container; 0: PCM or float as chosen
    const char* label;
    const char* extensions[3];
};
const Container containers[] = {
    {"wav", SF_FORMAT_WAV, 0, "WAV", {"wav", "wave", nullptr}},
    {"aiff", SF_FORMAT_AIFF, 0, "AIFF", {"aif", "aiff", "aifc"}},
    {"flac", SF_FORMAT_FLAC, 0, "FLAC", {"flac", nullptr, nullptr}},
    {"ogg", SF_FORMAT_OGG, SF_FORMAT_VORBIS, "Ogg Vorbis", {"ogg", "oga", nullptr}},
    {"opus", SF_FORMAT_OGG, SF_FORMAT_OPUS, "Ogg Opus", {"opus", nullptr, nullptr}},
    {"mp3", SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III, "MP3", {"mp3", nullptr, nullptr}},
};

bool valid(int format, int channels, int rate) {
    SF_INFO probe{};
    probe.format = format;
    probe.channels = channels;
    probe.samplerate = rate;
    return sf_format_check(&probe) == SF_TRUE;
}

// Whether this libsndfile writes the container at all (MP3 and Opus need newer libraries).
bool writable(const Container& c) {
    return valid(c.major | (c.fixedSubtype != 0 ? c.fixedSubtype : SF_FORMAT_PCM_16), 1, 48000);
}

const Container* containerNamed(const std::string& name) {
    for (const Container& c : containers)
        if (name == c.name) return &c;
    return nullptr;
}

const Container* containerOfExtension(const std::string& extension) {
    for (const Container& c : containers)
        for (const char* e : c.extensions)
            if (e != nullptr && extension == e) return &c;
    return nullptr;
}

std::string lower(std::string text) {
    for (char& ch : text)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

std::string extensionOf(const std::string& path) {
    const std::string name = nameOf(path);
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return "";
    return lower(name.substr(dot + 1));
}

std::string writableExtensions() {
    std::string list;
    for (const Container& c : containers) {
        if (!writable(c)) continue;
        std::string entry;
        for (const char* e : c.extensions)
            if (e != nullptr && std::string(e) != "wave" && std::string(e) != "aifc")
                entry += (entry.empty() ? "." : "/.") + std::string(e);
        list += (list.empty() ? "" : ", ") + entry;
    }
    return list;
}

std::string subtypeLabel(int subtype) {
    switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return "8-bit PCM";
    case SF_FORMAT_PCM_16: return "16-bit PCM";
    case SF_FORMAT_PCM_24: return "24-bit PCM";
    case SF_FORMAT_PCM_32: return "32-bit PCM";
    case SF_FORMAT_FLOAT: return "32-bit float";
    case SF_FORMAT_DOUBLE: return "64-bit float";
    case SF_FORMAT_VORBIS: return "Vorbis (compressed)";
    case SF_FORMAT_OPUS: return "Opus (compressed)";
    case SF_FORMAT_MPEG_LAYER_III: return "MPEG layer III (compressed)";
    case SF_FORMAT_ULAW: return "u-law";
    case SF_FORMAT_ALAW: return "A-law";
    default: break;
    }
    // Any other encoding by libsndfile's own name for it ("IMA ADPCM", ...).
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE, &info, sizeof info) == 0 && info.format == subtype &&
            info.name != nullptr)
            return info.name;
    }
    return "an encoding this libsndfile does not name";
}

std::string majorLabel(int major, int subtype) {
    for (const Container& c : containers)
        if (c.major == major && (c.fixedSubtype == 0 || c.fixedSubtype == subtype)) return c.label;
    SF_FORMAT_INFO info{};
    info.format = major;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name) return info.name;
    return "an unnamed container";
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

bool isCompressed(int subtype) {
    return subtype == SF_FORMAT_VORBIS || subtype == SF_FORMAT_OPUS || subtype == SF_FORMAT_MPEG_LAYER_I ||
           subtype == SF_FORMAT_MPEG_LAYER_II || subtype == SF_FORMAT_MPEG_LAYER_III;
}

// Word length of the integer formats that the quantizer writes (those a float holds more finely).
int wordBitsOf(int subtype) {
    switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return 8;
    case SF_FORMAT_PCM_16: return 16;
    case SF_FORMAT_PCM_24: return 24;
    default: return 0;
    }
}

} // namespace

bool isStandardStream(const std::string& path) {
    return path == "-";
}

std::string plainSndfileError(const std::string& message) {
    static const struct {
        const char* says;
        const char* means;
    } plain[] = {
        {"Format not recognised", "it is no audio file libsndfile knows, or its header is damaged"},
        {"unknown format", "it is no audio file libsndfile knows, or its header is damaged"},
        {"SF_INFO struct incomplete",
         "the header gives no usable sample rate, channel count or format (or the output format does not "
         "take them)"},
        {"does not support pipe write",
         "this format cannot be streamed: its header is completed at the end; write to a file, or stream "
         "FLAC, Ogg or Opus (--format flac, ogg, opus)"},
        {"not able to operate on", "this format cannot be streamed through a pipe; use a file"},
        {"Unsupported encoding", "libsndfile does not decode the file's sample encoding"},
        {"Malformed file", "the file is damaged"},
        {"No space left on device", "the disk is full"},
        {"Bad format field in SF_INFO struct", "libsndfile does not write this combination of format, "
                                               "channels and sample rate"},
    };
    for (const auto& p : plain)
        if (message.find(p.says) != std::string::npos) return p.means;
    std::string text = message;
    for (const char* prefix : {"Internal error : ", "System error : ", "Error : "})
        if (text.rfind(prefix, 0) == 0) text = text.substr(std::strlen(prefix));
    while (!text.empty() && (text.back() == '.' || text.back() == '\n'))
        text.pop_back();
    return text;
}

std::string resolveOutputPath(const std::string& path) {
    if (isStandardStream(path)) return path;
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0) {
        const std::string resolved = realPath(path);
        if (resolved.empty()) throw ToolError("cannot follow \"" + path + "\": " + systemError());
        struct stat target {};
        if (::stat(resolved.c_str(), &target) == 0 && S_ISDIR(target.st_mode))
            throw ToolError("\"" + path + "\" is a folder, not a file");
        // The finished file is renamed over the target, which would replace a device or a pipe.
        if (::stat(resolved.c_str(), &target) == 0 && !S_ISREG(target.st_mode))
            throw ToolError("\"" + path +
                            "\" is not a regular file; write to a file (or \"-\" for standard "
                            "output)");
        return resolved;
    }
    const std::string folder = realPath(folderOf(path));
    if (folder.empty()) throw ToolError("the folder of \"" + path + "\" does not exist");
    const std::string name = nameOf(path);
    if (name.empty() || name == "." || name == "..") throw ToolError("\"" + path + "\" names no file");
    return folder == "/" ? "/" + name : folder + "/" + name;
}

bool sameExistingFile(const std::string& a, const std::string& b) {
    if (isStandardStream(a) || isStandardStream(b)) return false;
    struct stat first {
    }, second{};
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

InputFile::InputFile(const std::string& filePath) : path(filePath) {
    if (isStandardStream(path)) {
        if (::isatty(STDIN_FILENO)) throw ToolError("standard input is a terminal; pipe audio into it");
        path = "standard input";
        struct stat status {};
        streamed = ::fstat(STDIN_FILENO, &status) != 0 || !S_ISREG(status.st_mode);
        file = sf_open_fd(STDIN_FILENO, SFM_READ, &fileInfo, SF_FALSE);
        if (file == nullptr)
            throw ToolError("cannot read standard input as audio: " +
                            plainSndfileError(sf_strerror(nullptr)));
    } else {
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0)
            throw ToolError("cannot read \"" + path + "\": " + systemError());
        if (S_ISDIR(status.st_mode)) throw ToolError("cannot read \"" + path + "\": it is a folder");
        file = sf_open(path.c_str(), SFM_READ, &fileInfo);
        if (file == nullptr)
            throw ToolError("cannot read \"" + path +
                            "\" as audio: " + plainSndfileError(sf_strerror(nullptr)));
        path = "\"" + path + "\"";
    }
    if (fileInfo.channels < 1 || fileInfo.channels > 8) {
        const int channels = fileInfo.channels;
        sf_close(file);
        file = nullptr;
        throw ToolError(path + " has " + std::to_string(channels) + " channels; the de-esser takes 1 to 8");
    }
    if (fileInfo.samplerate < 1) {
        sf_close(file);
        file = nullptr;
        throw ToolError(path + " has no valid sample rate");
    }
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
}

long InputFile::read(float* interleaved, long frames) {
    const sf_count_t got = sf_readf_float(file, interleaved, frames);
    if (got < frames && sf_error(file) != SF_ERR_NO_ERROR)
        throw ToolError("reading " + path + " failed: " + plainSndfileError(sf_strerror(file)));
    return static_cast<long>(got);
}

long InputFile::read(double* interleaved, long frames) {
    const sf_count_t got = sf_readf_double(file, interleaved, frames);
    if (got < frames && sf_error(file) != SF_ERR_NO_ERROR)
        throw ToolError("reading " + path + " failed: " + plainSndfileError(sf_strerror(file)));
    return static_cast<long>(got);
}

PendingFile::PendingFile(const std::string& target, bool noClobber)
    : targetPath(target), keepExisting(noClobber) {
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
    if (keepExisting) {
        // Renamed only where no file is: a file that appeared meanwhile is kept as well.
        if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, targetPath.c_str(), RENAME_NOREPLACE) != 0)
            throw ToolError(errno == EEXIST
                                ? "\"" + targetPath + "\" appeared meanwhile; left as it is (--no-clobber)"
                                : "cannot rename the finished file to \"" + targetPath +
                                      "\": " + systemError());
    } else if (::rename(temporary.c_str(), targetPath.c_str()) != 0) {
        throw ToolError("cannot rename the finished file to \"" + targetPath + "\": " + systemError());
    }
    committed = true;
}

Quantizer::Quantizer(int bits, bool dither, uint64_t seed)
    : wordBits(bits), ditherOn(dither), scale(std::ldexp(1.0, bits - 1)), lowest(-scale),
      highest(scale - 1.0), state(seed) {}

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
    const double rounded = std::clamp(std::nearbyint(scaled), lowest, highest);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(rounded)) << (32 - wordBits));
}

OutputFile::OutputFile(const std::string& target, int format, int channels, int sampleRate, bool ditherOn,
                       bool noClobber) {
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = sampleRate;
    if (isStandardStream(target)) {
        label = "standard output";
        if (::isatty(STDOUT_FILENO))
            throw ToolError(
                "standard output is a terminal; send it to a file or a program (\"> out.flac\" or "
                "\"| ...\")",
                true);
        file = sf_open_fd(STDOUT_FILENO, SFM_WRITE, &info, SF_FALSE);
    } else {
        label = "\"" + target + "\"";
        pending = std::make_unique<PendingFile>(target, noClobber);
        file = sf_open_fd(pending->releaseDescriptor(), SFM_WRITE, &info, SF_TRUE);
    }
    channelCount = channels;
    if (file == nullptr)
        throw ToolError("cannot write " + label + " as " +
                        majorLabel(format & SF_FORMAT_TYPEMASK, format & SF_FORMAT_SUBMASK) + ": " +
                        plainSndfileError(sf_strerror(nullptr)));
    // Samples beyond full scale are clipped when stored as integers instead of wrapping around.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const int bits = wordBitsOf(format & SF_FORMAT_SUBMASK);
    if (bits > 0) {
        // One fixed seed: the same input and settings give the same file, run after run.
        quantizer = std::make_unique<Quantizer>(bits, ditherOn, 0x747a6d2d64656573ull);
        dither = ditherOn;
    }
}

OutputFile::~OutputFile() {
    if (file != nullptr) sf_close(file);
}

template <typename Sample>
void OutputFile::writeSamples(const Sample* interleaved, long frames) {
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

void OutputFile::commit() {
    sf_write_sync(file);
    const int error = sf_error(file);
    const int closed = sf_close(file);
    file = nullptr;
    if (error != SF_ERR_NO_ERROR || closed != 0)
        throw ToolError("writing " + label +
                        " failed: " + plainSndfileError(sf_error_number(error ? error : closed)));
    if (pending) pending->commit();
}

std::string containerNames() {
    std::string names;
    for (const Container& c : containers)
        if (writable(c)) names += (names.empty() ? "" : ", ") + std::string(c.name);
    return names;
}

bool containerWritable(const std::string& name) {
    const Container* c = containerNamed(name);
    return c != nullptr && writable(*c);
}

std::string extensionFor(const std::string& container, int inputFormat) {
    if (const Container* c = containerNamed(container)) return c->extensions[0];
    const int major = inputFormat & SF_FORMAT_TYPEMASK, subtype = inputFormat & SF_FORMAT_SUBMASK;
    for (const Container& c : containers)
        if (c.major == major && (c.fixedSubtype == 0 || c.fixedSubtype == subtype)) return c.extensions[0];
    SF_FORMAT_INFO info{};
    info.format = major;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.extension)
        return info.extension;
    return "wav";
}

OutputChoice chooseOutputFormat(const SF_INFO& input, const std::string& container, SampleFormat sampleFormat,
                                const std::string& outputPath) {
    OutputChoice choice{};
    // The container: --format, else the output's extension, else the input's.
    const std::string extension = isStandardStream(outputPath) ? "" : extensionOf(outputPath);
    const Container* byExtension = nullptr;
    if (!extension.empty()) {
        byExtension = containerOfExtension(extension);
        if (byExtension == nullptr || !writable(*byExtension))
            throw ToolError("cannot write \"." + extension + "\" files: this libsndfile writes " +
                                writableExtensions() + "; name the output with one of them",
                            true);
    }
    const Container* chosen = container.empty() ? byExtension : containerNamed(container);
    if (!container.empty() && byExtension != nullptr && byExtension != chosen)
        throw ToolError("--format " + container + " disagrees with the name \"" + nameOf(outputPath) +
                            "\"; leave out --format or end the name in ." + chosen->extensions[0],
                        true);

    const int inputSubtype = input.format & SF_FORMAT_SUBMASK;
    int major = chosen != nullptr ? chosen->major : (input.format & SF_FORMAT_TYPEMASK);
    const bool sameContainer =
        chosen == nullptr || (major == (input.format & SF_FORMAT_TYPEMASK) &&
                              (chosen->fixedSubtype == 0 || chosen->fixedSubtype == inputSubtype));
    const int endian = sameContainer ? (input.format & SF_FORMAT_ENDMASK) : 0;
    int subtype = 0;
    if (chosen != nullptr && chosen->fixedSubtype != 0) {
        if (sampleFormat != SampleFormat::Same)
            throw ToolError(std::string(chosen->label) +
                                " stores compressed audio; --sample-format does not apply",
                            true);
        subtype = chosen->fixedSubtype;
        if (!valid(major | subtype, input.channels, input.samplerate))
            throw ToolError("cannot write " + std::string(chosen->label) + " with " +
                                std::to_string(input.channels) + " channels at " +
                                std::to_string(input.samplerate) + " Hz",
                            true);
    } else {
        subtype = sampleFormat == SampleFormat::Same ? inputSubtype : subtypeFor(sampleFormat);
        if (!valid(major | subtype | endian, input.channels, input.samplerate) &&
            !valid(major | subtype, input.channels, input.samplerate)) {
            if (sampleFormat != SampleFormat::Same)
                throw ToolError(
                    majorLabel(major, subtype) + " cannot hold " + subtypeLabel(subtype) + " samples", true);
            // Keep the resolution as far as the container allows: float, wide and compressed samples
            // become 24-bit where floats are not stored (FLAC), anything else 16-bit.
            const bool wide = inputSubtype == SF_FORMAT_FLOAT || inputSubtype == SF_FORMAT_DOUBLE ||
                              inputSubtype == SF_FORMAT_PCM_24 || inputSubtype == SF_FORMAT_PCM_32 ||
                              isCompressed(inputSubtype);
            const int candidates[] = {wide ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16, SF_FORMAT_PCM_16,
                                      SF_FORMAT_FLOAT};
            subtype = 0;
            for (int candidate : candidates)
                if (valid(major | candidate, input.channels, input.samplerate)) {
                    subtype = candidate;
                    break;
                }
            if (subtype == 0)
                throw ToolError("cannot write " + majorLabel(major, 0) + " with " +
                                    std::to_string(input.channels) + " channels at " +
                                    std::to_string(input.samplerate) + " Hz; choose another output format",
                                true);
            choice.note = majorLabel(major, subtype) + " cannot hold the input's " +
                          subtypeLabel(inputSubtype) + " samples; writing " + subtypeLabel(subtype);
        }
    }
    choice.format =
        major | subtype | (valid(major | subtype | endian, input.channels, input.samplerate) ? endian : 0);
    choice.description = majorLabel(major, subtype) + ", " + subtypeLabel(subtype);
    return choice;
}
