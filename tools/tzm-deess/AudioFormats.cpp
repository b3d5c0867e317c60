// The containers the renderer reads and writes, their encodings and labels, the lossy encoders'
// settings, and the choice of an output format for an input.
#include "AudioFiles.h"
#include "AudioFilesInternal.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

using namespace audiofiles;

namespace {

// Picks the container, sample encoding and lossy encoder settings of an output from the input's
// SF_INFO and the requested options. A constant table of containers serves the lookups by name and
// by extension, the labels and the test of what this libsndfile can write. chooseOutputFormat
// settles the container first, then the encoding, which it checks with valid, and last the encoder
// settings, which lossyEncoding works out from the final rate. Requests that contradict each other
// or cannot be written end in a ToolError, while a fall-back is reported in the choice's note.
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

// Whether this libsndfile writes the container at all (MP3 and Opus need newer libraries).
bool writable(const Container& c) {
    // The probe is one channel at 48000 Hz, which suits every encoding in the table, so a refusal
    // points to the container or its encoder and not to the channel count or rate.
    return valid(c.major | (c.fixedSubtype != 0 ? c.fixedSubtype : SF_FORMAT_PCM_16), 1, 48000);
}

// The match is exact and case-sensitive, and an empty or unknown name gives null. The pointer
// leads into the constant table, so it stays valid and two results can be compared by address.
const Container* containerNamed(const std::string& name) {
    for (const Container& c : containers)
        if (name == c.name) return &c;
    return nullptr;
}

// Expects the extension in lower case and without its dot, as extensionOf returns it.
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

// Works on the last path component, so a dot in a folder name does not count. "take.WAV" gives
// "wav"; "take", "take." and the hidden name ".wav" all give an empty string, which the caller
// takes as no extension.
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
        // "wave" and "aifc" are accepted as input to the lookup but left out of the message as
        // second spellings, so the AIFF entry reads ".aif/.aiff".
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
        // The field works both ways: the list index goes in, and libsndfile overwrites it with the
        // subtype code that the next line compares.
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE, &info, sizeof info) == 0 && info.format == subtype &&
            info.name != nullptr)
            return info.name;
    }
    return "an encoding this libsndfile does not name";
}

// Same has no subtype of its own and gives 0, so the caller must replace it with the input's
// subtype before building a format.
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

// Rounds to two decimals and lets %g drop trailing zeros: 3.3333 becomes "3.33" and 8.0 becomes
// "8".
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
    LossyEncoding e;
    e.used = true;
    // The two ends of the MP3 bitrate range for this rate. They must agree with the mapping
    // libsndfile applies to the compression level, because the quality computed below is turned
    // back into a bitrate by the encoder.
    const double highest = rate >= 32000 ? 320 : rate >= 16000 ? 160 : 64;
    const double lowest = rate >= 32000 ? 32 : 8;
    double quality = 0;
    if (subtype == SF_FORMAT_MPEG_LAYER_III) {
        // An explicit quality wins over the input's bitrate. Without a mode, a known input bitrate
        // selects constant bitrate, because that can be matched directly; otherwise variable is
        // the default.
        const bool matchInput = !choice.quality && inputKbps > 0;
        const BitrateMode mode =
            choice.mode ? *choice.mode : (matchInput ? BitrateMode::Constant : BitrateMode::Variable);
        e.bitrateMode = mode == BitrateMode::Constant  ? SF_BITRATE_MODE_CONSTANT
                        : mode == BitrateMode::Average ? SF_BITRATE_MODE_AVERAGE
                                                       : SF_BITRATE_MODE_VARIABLE;
        // The bitrates of the MPEG version the rate belongs to; lame takes the nearest.
        static const double mpeg1[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
        static const double mpeg2[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
        static const double mpeg25[] = {8, 16, 24, 32, 40, 48, 56, 64};
        // The first and last entries of the chosen table equal lowest and highest, so a target
        // taken from it always maps to a quality from 0 to 10.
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
            // Takes the first entry that reaches 97 % of the measured rate. At 44100 Hz an input
            // of 130 kbit/s needs 126.1 and gets 128, while 135 needs 130.95 and gets 160. Above
            // the table's end the highest bitrate stands.
            for (double b : standard)
                if (b >= inputKbps * kMeasureTolerance) {
                    target = b;
                    break;
                }
            // Inverts the linear mapping from quality to bitrate: 128 kbit/s between 32 and 320
            // gives 96 / 288 * 10, about 3.33, which later becomes compression level 0.667.
            quality = (target - lowest) / (highest - lowest) * 10.0;
            e.note = "MP3 at " + kbps(target) + " to keep the input's bitrate (" + kbps(inputKbps) +
                     " measured, container included; --quality chooses another)";
        } else if (matchInput) {
            // Variable mode has no bitrate to aim at, so a lossy input gets the top of the scale
            // instead of a match.
            quality = 10.0;
            e.note = "MP3 variable at the best quality, for a lossy input of " + kbps(inputKbps);
        } else {
            quality = 8.0;
        }
        if (mode == BitrateMode::Variable)
            e.description =
                "variable, quality " + qualityText(quality) + " (lame V" + qualityText(10.0 - quality) + ")";
        else {
            // Recomputes the bitrate that the quality stands for, so the description names a real
            // table entry. Quality 8 at 44100 Hz asks for 320 - 0.2 * 288 = 262.4 and is shown as
            // 256 kbit/s.
            const double asked = highest - (1.0 - quality / 10.0) * (highest - lowest);
            double nearest = standard.front();
            // The strict comparison keeps the lower bitrate when two entries are equally near,
            // since the table ascends.
            for (double b : standard)
                if (std::fabs(b - asked) < std::fabs(nearest - asked)) nearest = b;
            e.description =
                std::string(mode == BitrateMode::Constant ? "constant " : "average ") + kbps(nearest);
        }
    } else if (subtype == SF_FORMAT_VORBIS) {
        // A mode given for another encoder is refused, not ignored, so the user learns that it has
        // no effect.
        if (choice.mode) throw ToolError("--bitrate-mode applies to MP3 only", true);
        // The table holds stereo figures; they are scaled in proportion to the channels, so mono
        // counts half and six channels three times as much.
        const double share = channels / 2.0;
        if (choice.quality) {
            quality = *choice.quality;
        } else if (inputKbps > 0) {
            // Stays at 10 when even the highest entry falls short of the input. A stereo input of
            // 128 kbit/s needs 124.16 and stops at quality 4; a mono one of 64 needs 62.08 and
            // also stops at 4, whose share is 64.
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
        const int step = static_cast<int>(std::floor(quality));
        // Interpolates between whole qualities: 6.5 in stereo gives 192 + 0.5 * 32 = 208 kbit/s.
        // Quality 10 is taken directly because there is no entry after it to interpolate towards.
        // The quality must not be below 0, as it indexes the table.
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
            // Solves 6 + 25 * quality kbit/s per channel for the quality. The clamp covers inputs
            // outside that span: less than 6 per channel gives 0, more than 256 gives 10.
            quality = std::clamp((inputKbps * kMeasureTolerance / channels - 6.0) / 25.0, 0.0, 10.0);
            e.note = "Opus at " + kbps(6.0 * channels + 25.0 * quality * channels) +
                     ", no less than the input's " + kbps(inputKbps) + " (--quality chooses)";
        } else {
            // Gives 6 + 25 * 3.6 = 96 kbit/s per channel, so 192 kbit/s for stereo.
            quality = 3.6;
        }
        e.description = kbps((6.0 + 25.0 * quality) * channels);
    }
    // The scales run in opposite directions: quality 10 is compression 0 and quality 0 is
    // compression 1. The clamp keeps the level in the range libsndfile accepts.
    e.compression = std::clamp(1.0 - quality / 10.0, 0.0, 1.0);
    return e;
}

} // namespace

// Asks libsndfile about the combination without opening a file, so it can be called freely while
// candidates are tried.
bool audiofiles::valid(int format, int channels, int rate) {
    SF_INFO probe{};
    probe.format = format;
    probe.channels = channels;
    probe.samplerate = rate;
    return sf_format_check(&probe) == SF_TRUE;
}

// The subtype is needed because Ogg Vorbis and Ogg Opus share one major format. A container
// outside the table, which an input may bring along, is named by libsndfile.
std::string audiofiles::majorLabel(int major, int subtype) {
    for (const Container& c : containers)
        if (c.major == major && (c.fixedSubtype == 0 || c.fixedSubtype == subtype)) return c.label;
    SF_FORMAT_INFO info{};
    info.format = major;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name) return info.name;
    return "an unnamed container";
}

// Word length of the integer formats that the quantizer writes (those a float holds more finely).
int audiofiles::wordBitsOf(int subtype) {
    // 32-bit PCM gives 0 on purpose: a float's significand has 24 bits, so it cannot hold such
    // words more finely than the file does.
    switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return 8;
    case SF_FORMAT_PCM_16: return 16;
    case SF_FORMAT_PCM_24: return 24;
    default: return 0;
    }
}

// This test decides whether an output gets encoder settings and whether --quality is accepted.
// Companded and ADPCM encodings do not count here.
bool isLossy(int subtype) {
    return subtype == SF_FORMAT_VORBIS || subtype == SF_FORMAT_OPUS || subtype == SF_FORMAT_MPEG_LAYER_I ||
           subtype == SF_FORMAT_MPEG_LAYER_II || subtype == SF_FORMAT_MPEG_LAYER_III;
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

// A known format name decides alone; otherwise the input's format is looked up, first in the table
// and then in libsndfile. The first extension listed is returned, so "aiff" gives "aif". Without
// an answer the result is "wav".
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

// container must be empty or a name from the table, because a clash with the extension is reported
// through the entry found for it.
OutputChoice chooseOutputFormat(const SF_INFO& input, const std::string& container, SampleFormat sampleFormat,
                                const std::string& outputPath, const LossyChoice& lossy, double inputKbps) {
    OutputChoice choice{};
    choice.rate = input.samplerate;
    // The container: --format, else the output's extension, else the input's.
    const std::string extension = isStandardStream(outputPath) ? "" : extensionOf(outputPath);
    const Container* byExtension = nullptr;
    // The extension must be a writable one even when --format is given, so a name with an unknown
    // ending is refused. Standard output and names without an extension skip this check.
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
    // Sharing the major format is not enough: Ogg Vorbis to Ogg Opus counts as a change of
    // container. Only an unchanged container inherits the input's byte order, since another one
    // has its own default.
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
        // Opus takes 8, 12, 16, 24 and 48 kHz only: other rates are resampled to 48 kHz.
        const bool opusRate = input.samplerate == 8000 || input.samplerate == 12000 ||
                              input.samplerate == 16000 || input.samplerate == 24000 ||
                              input.samplerate == 48000;
        // For example, 44100 Hz becomes 48000 Hz here. The new rate must be set before the check
        // below, which would otherwise refuse the combination.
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
        // The subtype is kept if it is valid with or without the input's byte order, so an
        // unsuitable byte order alone does not force a change of resolution.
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
            // Tried in order, with float last for a container that takes neither integer format. A
            // 32-bit float input written to FLAC stops at 24-bit PCM.
            const int candidates[] = {wide ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16, SF_FORMAT_PCM_16,
                                      SF_FORMAT_FLOAT};
            // Zero marks that no candidate has passed yet; the check after the loop relies on it.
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
    // The byte order is tested again because the subtype may have changed since; where it no
    // longer fits, it is dropped and libsndfile uses the container's default.
    choice.format =
        major | subtype | (valid(major | subtype | endian, input.channels, input.samplerate) ? endian : 0);
    choice.description = majorLabel(major, subtype) + ", " + subtypeLabel(subtype);
    if (isLossy(subtype)) {
        // Uses the file's rate, not the input's, because the encoder sees the signal after
        // resampling.
        choice.lossy = lossyEncoding(subtype, input.channels, choice.rate, lossy, inputKbps);
        choice.description += ", " + choice.lossy.description;
    } else if (lossy.quality || lossy.mode) {
        // Encoder options with an uncompressed or lossless output are an error, so they are not
        // silently dropped. If both are given, the message names --quality.
        throw ToolError(std::string(lossy.quality ? "--quality" : "--bitrate-mode") +
                            " applies to MP3, Ogg Vorbis and Opus outputs, not " + majorLabel(major, subtype),
                        true);
    }
    return choice;
}
