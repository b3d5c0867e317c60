// libsndfile input and output, path resolution and the temporary-name-then-rename writer.
#include "AudioFiles.h"

#include <soxr.h>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

// Reads errno, so it must run before another library call can overwrite it. Code that has to close
// a descriptor first keeps this text in a local string and builds the exception from that.
std::string systemError() {
    return std::strerror(errno);
}

// Purely textual, with no look at the disk: "a.wav" gives ".", "/a.wav" gives "/" and "x/y/a.wav"
// gives "x/y". The result is never empty for these cases, so it can go straight to open() or
// opendir().
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A path that ends in a slash gives an empty name; resolveOutputPath() relies on that to refuse
// it.
std::string nameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Resolves symbolic links and relative parts. An empty result means failure, with the cause still
// in errno for systemError(). The buffer comes from realpath()'s own malloc, hence the free().
std::string realPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return {};
    std::string result(resolved);
    std::free(resolved);
    return result;
}

// One output container the tool offers. Two rows may share a major format and differ in
// fixedSubtype alone, as Ogg Vorbis and Ogg Opus do, so a lookup by major format has to compare
// the subtype as well.
struct Container {
    const char* name;
    int major;
    int fixedSubtype; // the one encoding of a compressed container; 0: PCM or float as chosen
    const char* label;
    const char* extensions[3];
};
// The lookups take the first row that matches. The first extension of a row is the one
// extensionFor() returns and error messages suggest, so it must not be null; unused places at the
// end of a row are.
const Container containers[] = {
    {"wav", SF_FORMAT_WAV, 0, "WAV", {"wav", "wave", nullptr}},
    {"aiff", SF_FORMAT_AIFF, 0, "AIFF", {"aif", "aiff", "aifc"}},
    {"flac", SF_FORMAT_FLAC, 0, "FLAC", {"flac", nullptr, nullptr}},
    {"ogg", SF_FORMAT_OGG, SF_FORMAT_VORBIS, "Ogg Vorbis", {"ogg", "oga", nullptr}},
    {"opus", SF_FORMAT_OGG, SF_FORMAT_OPUS, "Ogg Opus", {"opus", nullptr, nullptr}},
    {"mp3", SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III, "MP3", {"mp3", nullptr, nullptr}},
};

// libsndfile judges the combination as a whole: an encoding can be fine for a container and still
// be refused for its channel count or rate.
bool valid(int format, int channels, int rate) {
    SF_INFO probe{};
    probe.format = format;
    probe.channels = channels;
    probe.samplerate = rate;
    return sf_format_check(&probe) == SF_TRUE;
}

// Whether this libsndfile writes the container at all (MP3 and Opus need newer libraries).
bool writable(const Container& c) {
    // The probe is mono at 48 kHz, a rate that Opus takes too. Containers without a fixed encoding
    // are tried with 16-bit PCM, so a refusal speaks of the container and not of an unusual
    // setting.
    return valid(c.major | (c.fixedSubtype != 0 ? c.fixedSubtype : SF_FORMAT_PCM_16), 1, 48000);
}

// Compares exactly, so the name must be in lower case as in the table. Null means an unknown name,
// an empty one included.
const Container* containerNamed(const std::string& name) {
    for (const Container& c : containers)
        if (name == c.name) return &c;
    return nullptr;
}

// Expects the extension without its dot and in lower case, which is what extensionOf() returns.
// The null check skips the unused places of a row.
const Container* containerOfExtension(const std::string& extension) {
    for (const Container& c : containers)
        for (const char* e : c.extensions)
            if (e != nullptr && extension == e) return &c;
    return nullptr;
}

// The cast to unsigned char is needed: tolower() is undefined for negative values, which bytes
// above 127 become where char is signed.
std::string lower(std::string text) {
    for (char& ch : text)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

// "Take.FLAC" gives "flac". A name without a dot, or with its last dot in first place such as
// ".flac", has no extension and gives an empty string; so does a name that ends in a dot.
std::string extensionOf(const std::string& path) {
    const std::string name = nameOf(path);
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return "";
    return lower(name.substr(dot + 1));
}

// Builds the list for error messages, with a slash between the extensions of one container and a
// comma between containers, for instance ".wav, .aif/.aiff, .flac". The spellings "wave" and
// "aifc" are accepted as output names but not listed.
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
    // With a null file handle sf_command() answers questions about the library itself, so no file
    // needs to be open here.
    sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        // The format field goes in as a list index and comes back as the subtype code, which is
        // why it is set anew on each pass and compared with subtype after the call.
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE, &info, sizeof info) == 0 && info.format == subtype &&
            info.name != nullptr)
            return info.name;
    }
    return "an encoding this libsndfile does not name";
}

// The subtype decides between rows with the same major format. With subtype 0 the two Ogg rows do
// not match, and the name comes from libsndfile instead.
std::string majorLabel(int major, int subtype) {
    for (const Container& c : containers)
        if (c.major == major && (c.fixedSubtype == 0 || c.fixedSubtype == subtype)) return c.label;
    SF_FORMAT_INFO info{};
    info.format = major;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name) return info.name;
    return "an unnamed container";
}

// Same has no encoding of its own and gives 0, so the caller has to put the input's subtype in its
// place before it comes here.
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
    return isLossy(subtype);
}

std::string kbps(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f kbit/s", value);
    return text;
}

// Rounds to two decimals and lets %g drop trailing zeros: 8.0 becomes "8" and 5.5556 becomes
// "5.56".
std::string qualityText(double quality) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", std::round(quality * 100) / 100);
    return text;
}

// A lossy input's bitrate is measured from its size, which holds the container's and the tags'
// bytes too: an encoder setting within 3 % of it counts as keeping it.
constexpr double kMeasureTolerance = 0.97;

// Vorbis's nominal stereo bitrates at qualities 0 to 10 (44.1 kHz), for choosing a default and
// saying what a quality gives.
constexpr double kVorbisStereoKbps[] = {64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 500};

// What libsndfile's compression level gives for each lossy encoder (its own mappings: MP3 constant
// and average bitrates between the MPEG version's lowest and highest, lame's VBR quality, Vorbis's
// quality, Opus's bitrate per channel from 6 to 256 kbit/s).
LossyEncoding lossyEncoding(int subtype, int channels, int rate, const LossyChoice& choice,
                            double inputKbps) {
    // Each branch works out a quality from 0 to 10, where higher is better, and the end turns it
    // into libsndfile's compression level, which runs the other way. An explicit quality wins over
    // matching the input's bitrate, and without either a fixed default applies. The note is filled
    // in just where the input's bitrate decided, the description in each case.
    LossyEncoding e;
    e.used = true;
    // The range depends on the MPEG version that the sample rate implies. These limits must agree
    // with the ends of the bitrate tables below, since the quality is a position between them.
    const double highest = rate >= 32000 ? 320 : rate >= 16000 ? 160 : 64;
    const double lowest = rate >= 32000 ? 32 : 8;
    double quality = 0;
    if (subtype == SF_FORMAT_MPEG_LAYER_III) {
        // An inputKbps of 0 or less means that there is no lossy bitrate to keep.
        const bool matchInput = !choice.quality && inputKbps > 0;
        // A mode the user named always stands. Otherwise matching an input picks constant bitrate,
        // because then a definite figure can be met; an explicit quality or the plain default
        // picks variable.
        const BitrateMode mode =
            choice.mode ? *choice.mode : (matchInput ? BitrateMode::Constant : BitrateMode::Variable);
        e.bitrateMode = mode == BitrateMode::Constant  ? SF_BITRATE_MODE_CONSTANT
                        : mode == BitrateMode::Average ? SF_BITRATE_MODE_AVERAGE
                                                       : SF_BITRATE_MODE_VARIABLE;
        // The bitrates of the MPEG version the rate belongs to; lame takes the nearest.
        static const double mpeg1[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
        static const double mpeg2[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
        static const double mpeg25[] = {8, 16, 24, 32, 40, 48, 56, 64};
        const std::vector<double> standard =
            rate >= 32000   ? std::vector<double>(std::begin(mpeg1), std::end(mpeg1))
            : rate >= 16000 ? std::vector<double>(std::begin(mpeg2), std::end(mpeg2))
                            : std::vector<double>(std::begin(mpeg25), std::end(mpeg25));
        if (choice.quality) {
            quality = *choice.quality;
        } else if (matchInput && mode != BitrateMode::Variable) {
            // The next bitrate at or above the input's (its measure includes the container's and the
            // tags' bytes, hence the tolerance).
            double target = standard.back();
            // Takes the first sufficient entry, so the table must be in ascending order. An input
            // measured at 130 kbit/s asks for at least 126.1 and gets 128; one above the table's
            // end keeps the highest entry set before the loop.
            for (double b : standard)
                if (b >= inputKbps * kMeasureTolerance) {
                    target = b;
                    break;
                }
            // The position of the target in the encoder's range, on the 0 to 10 scale. At 44.1 kHz
            // a target of 192 gives (192 - 32) / 288 * 10 = 5.56, which the compression level at
            // the end turns back into 192 kbit/s.
            quality = (target - lowest) / (highest - lowest) * 10.0;
            e.note = "MP3 at " + kbps(target) + " to keep the input's bitrate (" + kbps(inputKbps) +
                     " measured, container included; --quality chooses another)";
        } else if (matchInput) {
            quality = 10.0;
            e.note = "MP3 variable at the best quality, for a lossy input of " + kbps(inputKbps);
        } else {
            quality = 8.0;
        }
        if (mode == BitrateMode::Variable)
            e.description =
                "variable, quality " + qualityText(quality) + " (lame V" + qualityText(10.0 - quality) + ")";
        else {
            // Works out what bitrate the setting asks for, to describe the result. Quality 8 at
            // 44.1 kHz gives 320 - 0.2 * 288 = 262.4 kbit/s, and the nearest standard rate is 256.
            // On a tie the lower rate stays, because the comparison is strict.
            const double asked = highest - (1.0 - quality / 10.0) * (highest - lowest);
            double nearest = standard.front();
            for (double b : standard)
                if (std::fabs(b - asked) < std::fabs(nearest - asked)) nearest = b;
            e.description =
                std::string(mode == BitrateMode::Constant ? "constant " : "average ") + kbps(nearest);
        }
    } else if (subtype == SF_FORMAT_VORBIS) {
        if (choice.mode) throw ToolError("--bitrate-mode applies to MP3 only", true);
        // The table holds stereo figures, scaled here in proportion to the channel count: mono
        // counts half, six channels count three times.
        const double share = channels / 2.0;
        if (choice.quality) {
            quality = *choice.quality;
        } else if (inputKbps > 0) {
            // Starts at the top so that an input above the whole table ends with the best quality.
            // A stereo input of 130 kbit/s needs 126.1 and stops at quality 4 (128); a mono input
            // of 64 needs 62.08 and also stops at 4, where half of 128 is 64.
            quality = 10;
            for (int q = 0; q <= 10; ++q)
                if (kVorbisStereoKbps[q] * share >= inputKbps * kMeasureTolerance) {
                    quality = q;
                    break;
                }
            e.note = "Vorbis quality " + qualityText(quality) + ", no less than the input's " +
                     kbps(inputKbps) + " (--quality chooses)";
        } else {
            quality = 6.0;
        }
        // Interpolates between whole qualities: 6.5 in stereo lies midway between 192 and 224 and
        // is described as about 208 kbit/s. Quality 10 is handled apart because the table has no
        // entry after it to interpolate towards.
        const int step = static_cast<int>(std::floor(quality));
        const double nominal =
            (step >= 10 ? kVorbisStereoKbps[10]
                        : kVorbisStereoKbps[step] +
                              (quality - step) * (kVorbisStereoKbps[step + 1] - kVorbisStereoKbps[step])) *
            share;
        e.description = "quality " + qualityText(quality) + " (about " + kbps(nominal) + ")";
    } else {
        if (choice.mode) throw ToolError("--bitrate-mode applies to MP3 only", true);
        if (choice.quality) {
            quality = *choice.quality;
        } else if (inputKbps > 0) {
            // The inverse of 6 + 25 * quality kbit/s per channel. A stereo input of 128 kbit/s
            // gives 124.16 / 2 = 62.08 per channel and a quality of about 2.24. The clamp holds
            // the result within the encoder's 6 to 256 kbit/s per channel.
            quality = std::clamp((inputKbps * kMeasureTolerance / channels - 6.0) / 25.0, 0.0, 10.0);
            e.note = "Opus at " + kbps(6.0 * channels + 25.0 * quality * channels) +
                     ", no less than the input's " + kbps(inputKbps) + " (--quality chooses)";
        } else {
            // Gives 6 + 25 * 3.6 = 96 kbit/s per channel, so 192 kbit/s in stereo.
            quality = 3.6;
        }
        e.description = kbps((6.0 + 25.0 * quality) * channels);
    }
    // Quality 10 becomes level 0 and quality 0 becomes level 1; quality 8 becomes 0.2. The clamp
    // keeps a quality outside 0 to 10 within the range libsndfile accepts.
    e.compression = std::clamp(1.0 - quality / 10.0, 0.0, 1.0);
    return e;
}

// Word length of the integer formats that the quantizer writes (those a float holds more finely).
int wordBitsOf(int subtype) {
    // 0 tells OutputFile to make no quantizer, so that 32-bit PCM, float and compressed formats
    // get the samples as they are.
    switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return 8;
    case SF_FORMAT_PCM_16: return 16;
    case SF_FORMAT_PCM_24: return 24;
    default: return 0;
    }
}

} // namespace

bool isLossy(int subtype) {
    return subtype == SF_FORMAT_VORBIS || subtype == SF_FORMAT_OPUS || subtype == SF_FORMAT_MPEG_LAYER_I ||
           subtype == SF_FORMAT_MPEG_LAYER_II || subtype == SF_FORMAT_MPEG_LAYER_III;
}

bool isStandardStream(const std::string& path) {
    return path == "-";
}

// Turns a libsndfile message into words for the user. The texts are matched as substrings and the
// first match wins, so a more specific text has to stand before a more general one. An unknown
// message passes through without its prefix and closing full stop, ready to be put into a longer
// sentence.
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

// Gives the real path the finished file will be renamed to. Links are followed first, because a
// rename onto a link would replace the link and leave the file it points to as it was. Standard
// output passes through unchanged.
std::string resolveOutputPath(const std::string& path) {
    if (isStandardStream(path)) return path;
    struct stat status {};
    // lstat() looks at the link itself, so a link whose target is gone counts as present and ends
    // in an error here, instead of being taken for a new file.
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
    // The file does not exist yet, so just its folder can be resolved; the name is added back as
    // given. The root folder is handled apart, since it already ends in a slash.
    const std::string folder = realPath(folderOf(path));
    if (folder.empty()) throw ToolError("the folder of \"" + path + "\" does not exist");
    const std::string name = nameOf(path);
    if (name.empty() || name == "." || name == "..") throw ToolError("\"" + path + "\" names no file");
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Compares device and inode, which finds the same file behind symbolic links, hard links and
// different spellings of a path. If either path cannot be examined, such as an output that does
// not exist yet, the answer is false.
bool sameExistingFile(const std::string& a, const std::string& b) {
    if (isStandardStream(a) || isStandardStream(b)) return false;
    struct stat first {
    }, second{};
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

namespace {

// A copy of a standard input that cannot seek, in an unnamed file in memory: libsndfile's FLAC and
// Ogg readers seek in their input, which a pipe does not allow.
int bufferStandardInput() {
    // The file lives in memory and vanishes with its last descriptor, so there is nothing to
    // delete. The whole input is held at once, and memory use grows with its length.
    const int copy = ::memfd_create("tzm-deess standard input", MFD_CLOEXEC);
    if (copy < 0) throw ToolError("cannot hold standard input in memory: " + systemError());
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            // The text is taken before close(), which may change errno.
            const std::string error = systemError();
            ::close(copy);
            throw ToolError("cannot read standard input: " + error);
        }
        // write() may take fewer bytes than offered, so the rest is offered again until the block
        // is through. An interrupted call is repeated and does not count as a failure.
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
    // The position has just been set back to the start, since libsndfile reads from where the
    // descriptor stands. The caller owns the descriptor.
    return copy;
}

} // namespace

namespace {

// libsndfile gets a descriptor of its own, which it closes in every case (a failed open included);
// the file's own stays here, for its size and the reading position.
SNDFILE* openForReading(int descriptor, SF_INFO& info) {
    // A duplicated descriptor shares its file position with the original. atEndOfData() depends on
    // this: it asks the original how far libsndfile has read.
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

// Opens the input and checks that the de-esser can take it. On the way path changes from a file
// name into the label used in messages, quoted for a file, so it must not be used to open anything
// afterwards. Errors are thrown from any point here; the constructor closes what is open by then.
void InputFile::open() {
    if (isStandardStream(path)) {
        if (::isatty(STDIN_FILENO)) throw ToolError("standard input is a terminal; pipe audio into it");
        path = "standard input";
        struct stat status {};
        // Only a regular file is read in place, as with a shell's "<" redirection. A pipe or
        // another source is first copied into memory.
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
        // Opening a folder for reading succeeds on Linux, so without this test the failure would
        // come later, as an unreadable audio format.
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
    // The buffer starts out zeroed, so the text is terminated even if the command writes nothing.
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    const std::string text(log.data());
    for (const char* chunk : {"\ndata : ", "\n SSND : "}) {
        const size_t at = text.find(chunk);
        if (at == std::string::npos) continue;
        // The search starts one character on, because the chunk marker itself begins with a line
        // break. On the log's last line there may be no further break; substr() then runs to the
        // end of the text.
        const size_t end = text.find('\n', at + 1);
        if (text.substr(at, end - at).find("(should be") != std::string::npos) truncatedHeader = true;
    }
    if (text.find("> file length") != std::string::npos) truncatedHeader = true;
}

InputFile::~InputFile() {
    if (file != nullptr) sf_close(file);
    if (descriptor >= 0) ::close(descriptor);
}

// 0 stands for an unknown size. Standard input that was copied into memory has a size as well,
// because the memory file counts as a regular file.
long long InputFile::byteSize() const {
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)
               ? static_cast<long long>(status.st_size)
               : 0;
}

// Tells how far the decoder has read into the raw file, not how many samples it has returned. The
// position is the one shared with libsndfile's duplicate from openForReading().
bool InputFile::atEndOfData() const {
    struct stat status {};
    const off_t position = ::lseek(descriptor, 0, SEEK_CUR);
    return ::fstat(descriptor, &status) == 0 && position >= 0 && position >= status.st_size;
}

// Returns the number of frames read, where a frame is one sample for each channel; the buffer must
// hold frames times channels values. A short count without an error is the normal end. After a
// file turned out to be cut short, further calls return 0 without asking the decoder again.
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

namespace {

// Six characters from 62 allow about 5.7e10 names. The length must stay at six, because
// leftoverTemporaries() recognises the names by it and mkostemp() makes the same length from its
// pattern. Without random bytes the process number and the time have to do; commit() tries again
// if a name is taken.
std::string randomSuffix() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits))
        bits = static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^
               static_cast<uint64_t>(::time(nullptr));
    std::string suffix;
    for (int i = 0; i < 6; ++i, bits /= 62)
        suffix += letters[bits % 62];
    return suffix;
}

} // namespace

// Finds hidden files that an earlier run may have left beside the target, such as
// ".out.flac.tmp-a1B2c3" for "out.flac". It lists them and deletes nothing. A folder that cannot
// be opened gives an empty list.
std::vector<std::string> leftoverTemporaries(const std::string& target) {
    std::vector<std::string> found;
    const std::string prefix = "." + nameOf(target) + ".tmp-";
    DIR* folder = ::opendir(folderOf(target).c_str());
    if (folder == nullptr) return found;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
            found.push_back(folderOf(target) + "/" + name);
    }
    ::closedir(folder);
    // readdir() returns names in no defined order; sorting makes the result repeatable.
    std::sort(found.begin(), found.end());
    return found;
}

// Holds the output under no name or a hidden one until commit() puts it in place, so the target
// keeps its old content until then. The process's umask can only be read by setting it, hence the
// two calls: it is briefly 0 for the whole process, and threads that create files should not run
// meanwhile.
PendingFile::PendingFile(const std::string& target, bool noClobber)
    : targetPath(target), keepExisting(noClobber) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // An unnamed file in the target's folder: it has no name until it is complete, so even a
    // process killed outright leaves nothing behind.
    descriptor = ::open(folderOf(target).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666 & ~mask);
    // On success temporary stays empty, and that is how commit() knows that the file still needs a
    // name.
    if (descriptor >= 0) return;
    // File systems without unnamed files: a hidden name beside the target.
    std::string pattern = folderOf(target) + "/." + nameOf(target) + ".tmp-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkostemp() writes the chosen letters over the X characters in place, so it needs a writable,
    // terminated buffer.
    buffer.push_back('\0');
    descriptor = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (descriptor < 0)
        throw ToolError("cannot create a file in the folder of \"" + target + "\": " + systemError());
    temporary = buffer.data();
    // mkstemp makes the file private; give it the mode a newly created file would get.
    ::fchmod(descriptor, 0666 & ~mask);
}

PendingFile::~PendingFile() {
    if (descriptor >= 0) ::close(descriptor);
    // Only the hidden file this object created goes; an unnamed one vanishes with its descriptor.
    if (!committed && !temporary.empty()) ::unlink(temporary.c_str());
}

// Hands out a duplicate that the caller must close. The object keeps its own descriptor, which
// commit() still needs for fsync() and for naming the file after libsndfile has closed the
// duplicate.
int PendingFile::releaseDescriptor() {
    const int copy = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) throw ToolError("cannot write \"" + targetPath + "\": " + systemError());
    return copy;
}

// Must run after the writer has closed its side, or the file could get its name before its last
// bytes. The data is forced to disk before the name appears, so a crash in between does not leave
// a named but incomplete file. EINVAL is let pass: it means that this kind of file does not
// support syncing.
void PendingFile::commit() {
    if (::fsync(descriptor) != 0 && errno != EINVAL)
        throw ToolError("cannot write \"" + targetPath + "\": " + systemError());
    if (temporary.empty()) {
        // Give the unnamed file a name: the target itself where nothing may be replaced (linking
        // never replaces), else a hidden name renamed over the target.
        const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
        if (keepExisting) {
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, targetPath.c_str(), AT_SYMLINK_FOLLOW) != 0)
                throw ToolError(
                    errno == EEXIST
                        ? "\"" + targetPath + "\" appeared meanwhile; left as it is (--no-clobber)"
                        : "cannot name the finished file \"" + targetPath + "\": " + systemError());
            committed = true;
            return;
        }
        // A hidden name that is already taken leads to another try with a new suffix; any other
        // error ends the loop at once, as do too many collisions. From the moment temporary is set
        // the destructor removes that name, should the rename below fail.
        for (int attempt = 0; temporary.empty(); ++attempt) {
            const std::string name =
                folderOf(targetPath) + "/." + nameOf(targetPath) + ".tmp-" + randomSuffix();
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                temporary = name;
            else if (errno != EEXIST || attempt > 100)
                throw ToolError("cannot name the finished file \"" + targetPath + "\": " + systemError());
        }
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
    // Tells the destructor that the hidden name is used up, so it has nothing to remove.
    committed = true;
}

// For 16 bits scale is 32768 and the range runs from -32768 to 32767. The limits are computed from
// scale, so scale has to be declared before them in the class: members are initialised in the
// order of their declaration.
Quantizer::Quantizer(int bits, bool dither, uint64_t seed)
    : wordBits(bits), ditherOn(dither), scale(std::ldexp(1.0, bits - 1)), lowest(-scale),
      highest(scale - 1.0), state(seed) {}

double Quantizer::uniform() {
    // splitmix64: a small, fast generator whose sequence is fixed by its seed.
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // Keeps the top 53 bits, as many as a double holds exactly, and scales them to at least 0 and
    // below 1.
    return static_cast<double>(z >> 11) * 0x1.0p-53;
}

int32_t Quantizer::operator()(double sample) {
    double scaled = sample * scale;
    // NaN is the one value unequal to itself. It has to go before the clamp, which would let it
    // through to an integer conversion that is undefined for it.
    if (!(scaled == scaled)) scaled = 0.0; // NaN
    // Triangular noise over two steps: the difference of two uniform numbers.
    if (ditherOn && scaled != std::nearbyint(scaled)) scaled += uniform() - uniform();
    const double rounded = std::clamp(std::nearbyint(scaled), lowest, highest);
    // libsndfile takes 32-bit integers at full scale and keeps the upper bits for a narrower
    // format, so the word moves up by 32 - wordBits. The shift is done unsigned because shifting a
    // negative number left is not defined in older C++ standards.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(rounded)) << (32 - wordBits));
}

// Sample-rate conversion of interleaved float samples with libsoxr (its high-quality setting).
class Resampler {
public:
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
        // Room for the expected output and a little more. From 44100 to 48000 Hz, 4096 frames make
        // about 4458, so room is 4522. Draining passes 0 frames, and the minimum of 4096 then
        // still gives a useful buffer.
        const size_t room = static_cast<size_t>(static_cast<double>(std::max(frames, 4096L)) * ratio) + 64;
        output.resize(room * static_cast<size_t>(channelCount));
        size_t offset = 0;
        for (;;) {
            size_t used = 0, made = 0;
            // A null input tells libsoxr that the stream has ended. While there are frames the
            // pointer stays non-null, even once they are used up, so that collecting waiting
            // output does not end the stream.
            const float* in = frames > 0 ? interleaved + offset * static_cast<size_t>(channelCount) : nullptr;
            const size_t length = frames > 0 ? static_cast<size_t>(frames) - offset : 0;
            if (soxr_error_t error = soxr_process(resampler, in, length, &used, output.data(), room, &made))
                throw ToolError(std::string("resampling failed: ") + error);
            offset += used;
            if (made > 0) sink(output.data(), static_cast<long>(made));
            // With input, the loop goes on until the frames are consumed and the output buffer was
            // not filled, since a full one may mean that more is waiting. When draining, it goes
            // on until nothing more comes out.
            if (frames > 0 ? offset >= static_cast<size_t>(frames) && made < room : made == 0) break;
        }
    }

private:
    soxr_t resampler = nullptr;
    int channelCount;
    double ratio;
    std::vector<float> output;
};

// Sets up the chain from samples to file: an optional resampler, an optional quantizer, then
// libsndfile. A file target goes through PendingFile and appears under its name only after
// commit(). A fileRate of 0 or less means the sample rate stays as it is.
OutputFile::OutputFile(const std::string& target, int format, int channels, int sampleRate, bool ditherOn,
                       bool noClobber, int fileRate, const LossyEncoding& lossy) {
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = fileRate > 0 ? fileRate : sampleRate;
    if (info.samplerate != sampleRate)
        resampler = std::make_unique<Resampler>(sampleRate, info.samplerate, channels);
    if (isStandardStream(target)) {
        label = "standard output";
        if (::isatty(STDOUT_FILENO))
            throw ToolError(
                "standard output is a terminal; send it to a file or a program (\"> out.flac\" or "
                "\"| ...\")",
                true);
        // SF_FALSE leaves standard output open when libsndfile closes its handle, since the
        // descriptor belongs to the process.
        file = sf_open_fd(STDOUT_FILENO, SFM_WRITE, &info, SF_FALSE);
    } else {
        label = "\"" + target + "\"";
        pending = std::make_unique<PendingFile>(target, noClobber);
        // SF_TRUE hands the duplicate to libsndfile, which closes it; the pending file keeps its
        // own descriptor to sync and name the file by.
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
        // A negative mode means that none was chosen; the MP3 branch of lossyEncoding() is what
        // sets one.
        if (mode >= 0) sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
        if (sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level) != SF_TRUE)
            throw ToolError("libsndfile refused the encoder setting for " + label);
    }
    const int bits = wordBitsOf(format & SF_FORMAT_SUBMASK);
    if (bits > 0) {
        // One fixed seed: the same input and settings give the same file, run after run.
        quantizer = std::make_unique<Quantizer>(bits, ditherOn, 0x747a6d2d64656573ull);
        dither = ditherOn;
    }
}

// Without a commit() this abandons the output: libsndfile's handle is closed first, then the
// pending file goes as a member and takes its unfinished data with it. After commit() the handle
// is already null.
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
    std::vector<float> narrowed;
    if constexpr (sizeof(Sample) == sizeof(float)) {
        samples = interleaved;
    } else {
        narrowed.assign(interleaved,
                        interleaved + static_cast<size_t>(frames) * static_cast<size_t>(channelCount));
        samples = narrowed.data();
    }
    // frames must be above 0 here: convert() takes 0 as the end of the stream and would drain the
    // resampler early.
    resampler->convert(samples, frames,
                       [this](const float* converted, long count) { store(converted, count); });
}

// The last stage before libsndfile, reached directly or from the resampler. One quantizer serves
// the channels in interleaved order, so its noise sequence depends on the order of the samples and
// not on how they are split into blocks.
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
    // libsndfile reports a full disk or a closed pipe as a short count, so the count is compared
    // with what was asked.
    if (written != frames)
        throw ToolError("writing " + label + " failed: " + plainSndfileError(sf_strerror(file)));
}

void OutputFile::write(const float* interleaved, long frames) {
    writeSamples(interleaved, frames);
}

void OutputFile::write(const double* interleaved, long frames) {
    writeSamples(interleaved, frames);
}

// Must be called once, after the last write. The order matters: the resampler's tail goes out
// first, then libsndfile completes the file by closing it, and only a file without errors is put
// in place of the target.
void OutputFile::commit() {
    if (resampler)
        resampler->convert(nullptr, 0, [this](const float* tail, long count) { store(tail, count); });
    sf_write_sync(file);
    // The error has to be read before closing, because the handle is gone afterwards. The pointer
    // is cleared at once, so the destructor does not close it a second time if this function
    // throws.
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

// A named container decides first, then the input's own format, then libsndfile's extension for
// it, and last "wav". An Opus input gives "opus" and not "ogg", because the Ogg Vorbis row does
// not match its subtype.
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

// Settles container, encoding, byte order, rate and encoder setting before anything is written, so
// a request that cannot be met fails early. container must be empty or a name from the table. The
// result's note tells the user where the output had to differ from the input.
OutputChoice chooseOutputFormat(const SF_INFO& input, const std::string& container, SampleFormat sampleFormat,
                                const std::string& outputPath, const LossyChoice& lossy, double inputKbps) {
    OutputChoice choice{};
    choice.rate = input.samplerate;
    // The container: --format, else the output's extension, else the input's.
    const std::string extension = isStandardStream(outputPath) ? "" : extensionOf(outputPath);
    const Container* byExtension = nullptr;
    if (!extension.empty()) {
        // An unknown extension is refused even when a container was named, so a file does not get
        // a name that contradicts its content. A name without an extension is accepted.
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
    // The same major format is not enough: an Opus input written as Ogg Vorbis shares it but is a
    // different container for this purpose.
    const bool sameContainer =
        chosen == nullptr || (major == (input.format & SF_FORMAT_TYPEMASK) &&
                              (chosen->fixedSubtype == 0 || chosen->fixedSubtype == inputSubtype));
    // The input's byte order carries over only within the same container; elsewhere the new
    // container's default applies.
    const int endian = sameContainer ? (input.format & SF_FORMAT_ENDMASK) : 0;
    int subtype = 0;
    if (chosen != nullptr && chosen->fixedSubtype != 0) {
        if (sampleFormat != SampleFormat::Same)
            throw ToolError(std::string(chosen->label) +
                                " stores compressed audio; --sample-format does not apply",
                            true);
        subtype = chosen->fixedSubtype;
        // Opus takes 8, 12, 16, 24 and 48 kHz only: other rates are resampled to 48 kHz.
        const bool opusRate = input.samplerate == 8000 || input.samplerate == 12000 ||
                              input.samplerate == 16000 || input.samplerate == 24000 ||
                              input.samplerate == 48000;
        if (subtype == SF_FORMAT_OPUS && !opusRate) {
            choice.rate = 48000;
            choice.note = "Opus takes 8, 12, 16, 24 or 48 kHz: the de-essed " +
                          std::to_string(input.samplerate) +
                          " Hz signal is resampled to 48000 Hz (libsoxr, high quality)";
        }
        if (!valid(major | subtype, input.channels, choice.rate))
            throw ToolError("cannot write " + std::string(chosen->label) + " with " +
                                std::to_string(input.channels) + " channels at " +
                                std::to_string(input.samplerate) + " Hz",
                            true);
    } else {
        subtype = sampleFormat == SampleFormat::Same ? inputSubtype : subtypeFor(sampleFormat);
        // Tried with the input's byte order and without it, so that an unsupported byte order
        // alone does not cost the encoding.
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
            // In order of preference. A Vorbis or float input written as FLAC takes the first
            // entry, 24-bit. Encodings such as u-law, which isLossy() does not count, start at
            // 16-bit.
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
    // The byte order is kept only where the final combination allows it, because the encoding may
    // have changed since it was read.
    choice.format =
        major | subtype | (valid(major | subtype | endian, input.channels, input.samplerate) ? endian : 0);
    choice.description = majorLabel(major, subtype) + ", " + subtypeLabel(subtype);
    if (isLossy(subtype)) {
        // Gets the output's rate and not the input's: after resampling for Opus the two differ. A
        // lossy input for which no container was chosen also arrives here, since it keeps its own
        // encoding.
        choice.lossy = lossyEncoding(subtype, input.channels, choice.rate, lossy, inputKbps);
        choice.description += ", " + choice.lossy.description;
    } else if (lossy.quality || lossy.mode) {
        // An encoder setting that would have no effect is refused, so the user does not take it as
        // applied.
        throw ToolError(std::string(lossy.quality ? "--quality" : "--bitrate-mode") +
                            " applies to MP3, Ogg Vorbis and Opus outputs, not " + majorLabel(major, subtype),
                        true);
    }
    return choice;
}
