// Command-line parsing: "--name value" and "--name=value" forms, strict numbers (the whole text must
// be a number), and every range checked here so that a bad value never reaches a file or an engine.
#include "Options.h"

#include "AudioFiles.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

// Turns the argument list into a checked Options value, or throws a ToolError marked as usage.
// parseOptions walks the arguments once, splits off values, passes them to apply, sets the plain
// switches itself and collects the remaining words as file names. The parse functions each convert
// one option's text and refuse what doesn't fit. Rules that involve several options are checked
// after the loop, so the order of options on the command line doesn't matter to them. An option
// given twice keeps its last value.
bool takesValue(const std::string& name) {
    // Each name here needs a branch in apply, which ignores a name it doesn't know; an entry
    // without a branch would swallow its value in silence.
    static const char* const names[] = {
        "--preset", "--reduction", "--mode",   "--filter", "--auto-threshold", "--active",
        "--block",  "--report",    "--plugin", "--format", "--sample-format",  "--out-dir",
        "--suffix", "--jobs",      "-j",       "--mix",    "--quality",        "--bitrate-mode"};
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

bool parseOnOff(const std::string& option, const std::string& text) {
    if (text == "on") return true;
    if (text == "off") return false;
    throw ToolError(option + " takes on or off, not \"" + text + "\"", true);
}

// Returns the value in displayed units; settingsFrom divides it by 20 later.
float parseReduction(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Empty text needs its own test: strtod converts nothing and leaves end on the terminating
    // zero, which looks like a full match. Text such as "5dB" stops at the "d" and is refused.
    // strtod also reads "nan" and "inf", and a NaN would pass the range test below because both
    // comparisons are false.
    if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value))
        throw ToolError("--reduction takes a number from 0 to 20, not \"" + text + "\"", true);
    if (value < 0.0 || value > 20.0)
        throw ToolError("--reduction " + text + " is out of range (0 to 20)", true);
    return static_cast<float>(value);
}

// Uses the same whole-text test as parseReduction, so "512.5" is refused at the dot. Malformed and
// out-of-range text get separate messages.
int parseBlock(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE)
        throw ToolError("--block takes a whole number of frames, not \"" + text + "\"", true);
    // The range is tested while the value is still a long, so the cast to int below can't lose
    // anything.
    if (value < 1 || value > kMaxBlockSize)
        throw ToolError("--block " + text + " is out of range (1 to " + std::to_string(kMaxBlockSize) + ")",
                        true);
    return static_cast<int>(value);
}

// The numbers matter beyond this function: settingsFrom divides them by 3 to get the host value,
// so a new mode would need a new divisor there.
int parseMode(const std::string& text) {
    if (text == "lr") return 0;
    if (text == "mid") return 1;
    if (text == "side") return 2;
    if (text == "ms") return 3;
    throw ToolError("--mode takes lr, mid, side or ms, not \"" + text + "\"", true);
}

// The result serves directly as the normalised value in settingsFrom, which works because 0 and 1
// are the ends of that range.
int parseFilter(const std::string& text) {
    if (text == "male") return 0;
    if (text == "female") return 1;
    throw ToolError("--filter takes male or female, not \"" + text + "\"", true);
}

// Zero is refused although Options uses it for one job per processor core; that default is reached
// by leaving the option out. One message covers malformed and out-of-range text alike.
int parseJobs(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE || value < 1 || value > kMaxJobs)
        throw ToolError("-j takes a number of files at once, 1 to " + std::to_string(kMaxJobs) + ", not \"" +
                            text + "\"",
                        true);
    return static_cast<int>(value);
}

double parseMix(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    std::string number = text;
    // One trailing percent sign is dropped, so "50%" and "50" both give 50. A lone "%" becomes
    // empty and is refused below, and "50%%" fails because a sign is left over.
    if (!number.empty() && number.back() == '%') number.pop_back();
    // end points into number, not text, so number must stay unchanged until the test below is
    // done.
    const double value = std::strtod(number.c_str(), &end);
    if (number.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value))
        throw ToolError("--mix takes a percentage from 0 to 100, not \"" + text + "\"", true);
    if (value < 0.0 || value > 100.0) throw ToolError("--mix " + text + " is out of range (0 to 100)", true);
    return value;
}

// The scale is the user's 0 to 10, with decimals kept. Leaving the option out keeps the optional
// empty, which is different from asking for 0.
double parseQuality(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value))
        throw ToolError(
            "--quality takes a number from 0 (smallest file) to 10 (best sound), not \"" + text + "\"", true);
    if (value < 0.0 || value > 10.0)
        throw ToolError("--quality " + text + " is out of range (0 to 10)", true);
    return value;
}

BitrateMode parseBitrateMode(const std::string& text) {
    if (text == "constant") return BitrateMode::Constant;
    if (text == "average") return BitrateMode::Average;
    if (text == "variable") return BitrateMode::Variable;
    throw ToolError("--bitrate-mode takes constant, average or variable, not \"" + text + "\"", true);
}

// SampleFormat::Same can't be asked for by name; it remains the value when the option is absent.
SampleFormat parseSampleFormat(const std::string& text) {
    if (text == "pcm16") return SampleFormat::Pcm16;
    if (text == "pcm24") return SampleFormat::Pcm24;
    if (text == "pcm32") return SampleFormat::Pcm32;
    if (text == "float") return SampleFormat::Float;
    if (text == "double") return SampleFormat::Double;
    throw ToolError("--sample-format takes pcm16, pcm24, pcm32, float or double, not \"" + text + "\"", true);
}

// Stores one value under the option's name. Callers check takesValue first, since a name without a
// branch falls through with no error. Empty text is refused where an empty field already has a
// meaning, such as "no report" or "no plug-in chosen".
void apply(Options& options, const std::string& name, const std::string& value) {
    if (name == "--preset") {
        if (value.empty()) throw ToolError("--preset needs a number or a name", true);
        options.preset = value;
    } else if (name == "--reduction") {
        options.reduction = parseReduction(value);
    } else if (name == "--mode") {
        options.mode = parseMode(value);
    } else if (name == "--filter") {
        options.filter = parseFilter(value);
    } else if (name == "--auto-threshold") {
        options.autoThreshold = parseOnOff(name, value);
    } else if (name == "--active") {
        options.active = parseOnOff(name, value);
    } else if (name == "--block") {
        options.blockSize = parseBlock(value);
    } else if (name == "--report") {
        if (value.empty()) throw ToolError("--report needs a file name", true);
        options.reportPath = value;
    } else if (name == "--plugin") {
        if (value.empty()) throw ToolError("--plugin needs a path", true);
        options.pluginPath = value;
    } else if (name == "--format") {
        // The name is checked against the containers that can be written, and the message takes
        // its list from containerNames, as the help text does, so the two agree.
        if (!containerWritable(value))
            throw ToolError("--format takes " + containerNames() + ", not \"" + value + "\"", true);
        options.format = value;
    } else if (name == "--out-dir") {
        // An empty folder would make batch() false and turn the run into the form with one input
        // and one output.
        if (value.empty()) throw ToolError("--out-dir needs a folder", true);
        options.outDir = value;
    } else if (name == "--suffix") {
        // A slash would move the result into another folder, away from the one that --out-dir
        // names. An empty suffix is accepted and changes nothing.
        if (value.find('/') != std::string::npos)
            throw ToolError("--suffix is part of a name: no \"/\"", true);
        options.suffix = value;
    } else if (name == "--jobs" || name == "-j") {
        options.jobs = parseJobs(value);
    } else if (name == "--mix") {
        options.mix = parseMix(value);
    } else if (name == "--sample-format") {
        options.sampleFormat = parseSampleFormat(value);
    } else if (name == "--quality") {
        options.lossy.quality = parseQuality(value);
    } else if (name == "--bitrate-mode") {
        options.lossy.mode = parseBitrateMode(value);
    }
}

// Tells a picture's name from a folder's name, ignoring case. parseOptions requires a match for a
// single file and refuses one in a batch.
bool hasPngExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Five characters are the least for a name with something before ".png", so ".png" alone
    // doesn't count. The test also keeps size() - 4 from wrapping around on short names. A path
    // that ends in a slash has an empty name here and is therefore taken for a folder.
    if (name.size() < 5) return false;
    std::string extension = name.substr(name.size() - 4);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".png";
}

} // namespace

// Works in three steps: sort the arguments into options and files, deal with the options that just
// print something, then check the files against the single or the batch form.
Options parseOptions(const std::vector<std::string>& arguments) {
    Options options;
    std::vector<std::string> files;
    bool onlyFiles = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" has one character and so counts as a file name, which is how the standard
        // streams are chosen. Empty arguments end up among the files too.
        if (onlyFiles || argument.size() < 2 || argument[0] != '-') {
            files.push_back(argument);
            continue;
        }
        // Later arguments are file names even when they start with a dash, so a file called
        // "-take.wav" can be given after "--".
        if (argument == "--") {
            onlyFiles = true;
            continue;
        }
        std::string name = argument;
        std::optional<std::string> value;
        // Handles the attached form: "-j4" becomes the name "-j" with the value "4". "--jobs"
        // isn't caught, as its second character is a dash, and a bare "-j" is left to take the
        // next argument.
        if (argument.size() > 2 && argument.rfind("-j", 0) == 0 && argument[2] != '=') {
            name = "-j";
            value = argument.substr(2);
        }
        // Splitting at the first equals sign lets the value contain more of them: "--suffix=a=b"
        // gives the suffix "a=b".
        const size_t equals = argument.find('=');
        if (argument.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        }
        if (takesValue(name)) {
            // This tests whether a value was attached, not whether it is empty. "--preset=" has an
            // empty value, which apply refuses, and doesn't take the next argument.
            if (!value) {
                if (i + 1 >= arguments.size()) throw ToolError(name + " needs a value", true);
                // The next argument is consumed whatever it starts with, so "--suffix -deessed"
                // works and "--reduction -3" is reported as out of range rather than as an unknown
                // option.
                value = arguments[++i];
            }
            apply(options, name, *value);
            continue;
        }
        // Reached by options that take no value, so "--delta=on" is refused instead of being read
        // as a plain switch.
        if (value) throw ToolError(name + " takes no value", true);
        if (name == "--help" || name == "-h")
            options.help = true;
        else if (name == "--version")
            options.version = true;
        else if (name == "--delta")
            options.delta = true;
        else if (name == "--no-dither")
            options.dither = false;
        else if (name == "--no-clobber" || name == "-n")
            options.noClobber = true;
        else if (name == "--list-presets")
            options.listPresets = true;
        else if (name == "--double")
            options.useDouble = true;
        else if (name == "--direct")
            options.direct = true;
        else if (name == "--quiet" || name == "-q")
            options.quiet = true;
        else
            throw ToolError("unknown option \"" + argument + "\" (see --help)", true);
    }
    // Comes before the file checks because these requests need no files. Bad options have already
    // been reported by the loop, so "--help --block 0" is still an error.
    if (options.help || options.listPresets || options.version) {
        if (!files.empty()) throw ToolError("--help, --version and --list-presets take no file names", true);
        return options;
    }
    // The two options contradict each other, and refusing the pair avoids ignoring a module that
    // the user named.
    if (options.direct && !options.pluginPath.empty())
        throw ToolError("--direct renders without a plug-in; leave out --plugin or --direct", true);
    // From here on the two forms differ: one input and one output, or a list of inputs whose
    // output names are derived later by batchJobs.
    if (!options.batch()) {
        if (!options.suffix.empty())
            throw ToolError("--suffix names the files in --out-dir; add --out-dir", true);
        // The message reads files[2] in the branch for more than two names, where that element
        // exists; it is the first one too many.
        if (files.size() != 2)
            throw ToolError(files.size() < 2
                                ? "needs an input and an output file, or inputs and --out-dir DIR (see "
                                  "--help)"
                                : "too many file names: \"" + files[2] +
                                      "\" (for several inputs name a folder with --out-dir)",
                            true);
        options.inputs = {files[0]};
        options.output = files[1];
        if (!options.reportPath.empty() && !hasPngExtension(options.reportPath))
            throw ToolError("--report draws a PNG picture: end its name in .png, not \"" +
                                options.reportPath + "\"",
                            true);
        return options;
    }
    // In a batch each file name is an input and options.output stays empty, so a single file is
    // enough.
    if (files.empty()) throw ToolError("--out-dir needs input files", true);
    // The reverse of the rule for one file: batchJobs creates this path as a folder, and a name in
    // .png suggests that a single picture was meant.
    if (!options.reportPath.empty() && hasPngExtension(options.reportPath))
        throw ToolError("with --out-dir, --report names a folder for one picture per file (named after "
                        "its output), not \"" +
                            options.reportPath + "\"",
                        true);
    // Each output takes its name from its input, and standard input has none to offer.
    for (const std::string& file : files)
        if (file == "-") throw ToolError("\"-\" (standard input) has no name to keep in --out-dir", true);
    options.inputs = files;
    return options;
}

// The text is two raw string literals joined around containerNames(), so its line breaks and
// quotes are printed as typed. A closing parenthesis followed directly by a double quote would end
// the literal. Ranges and defaults such as 1 to 65536 and 512 are typed out here, so a change to
// kMaxBlockSize, to a default in Options or to a parser's limits has to be repeated in this text.
std::string usageText() {
    return R"(Usage: tzm-deess IN OUT [options]
  or:  tzm-deess IN... --out-dir DIR [--suffix TEXT] [-j N] [options]
  or:  tzm-deess --list-presets | --version | --help

De-esses audio files offline with the TZM De-Esser. IN may be any file libsndfile reads
(WAV, AIFF, FLAC, Ogg, ...) with 1 to 8 channels at any sample rate. The name of OUT
chooses its container: .wav, .aif/.aiff, .flac, .ogg/.oga, .opus (and .mp3 where
libsndfile writes it); a name without an extension gets the input's. The sample format is
the input's where the container holds it. Every output is written under a temporary name
in its folder and renamed only when complete; an input file is never overwritten. "-" as
IN reads standard input, as OUT writes standard output (the summary then goes to the
error stream; WAV and AIFF cannot be streamed: choose --format flac, ogg or opus).

Settings (in the units the plug-in displays). Without --preset and --reduction the first
factory preset, "Male Vocals Smooth", de-esses; the summary says what was used.
  --preset N|NAME         factory preset 1 to 9, numbered as hosts list them after
                          "Default", or its name (see --list-presets)
  --reduction R           S-Reduction, 0 to 20 (on the plug-in's defaults unless --preset)
  --mode lr|mid|side|ms   Left/Right, Mid, Side or Mid/Side (stereo files only)
  --filter male|female    side-chain and reduction filter voicing
  --auto-threshold on|off
                          measure against the programme level (on) or a fixed reference
  --active on|off         switch the de-esser band on or off
  --list-presets          print the nine factory presets with their settings and exit

What is written (the plug-in's parameters stay as set):
  --delta                 write input minus output: only what the de-esser removes
  --mix PERCENT           blend PERCENT of the de-essed signal with the rest of the
                          original (parallel de-essing; default 100)
  --format NAME           container of OUT: )" +
           containerNames() + R"( (must agree with OUT's name)
  --sample-format F       pcm16, pcm24, pcm32, float or double (as the container allows)
  --quality Q             MP3, Ogg Vorbis and Opus: 0 (smallest file) to 10 (best sound),
                          decimals allowed. MP3 constant or average: 32 + 28.8 x Q kbit/s;
                          MP3 variable: lame's V(10 - Q); Vorbis: its quality Q (about 128
                          kbit/s at 4, 192 at 6 for stereo); Opus: 6 + 25 x Q kbit/s per
                          channel. Default: no less than a lossy input's bitrate (measured),
                          else MP3 variable at 8, Vorbis 6, Opus 3.6 (about 96 per channel)
  --bitrate-mode M        MP3: constant, average or variable (default: constant when
                          matching a lossy input's bitrate, else variable)
  --no-dither             round integer samples of 24 bits or fewer without the TPDF dither
                          (on by default, from a fixed seed, so renders are repeatable)
  --no-clobber, -n        leave an existing output as it is (the file is skipped)
  --report FILE.png       draw the input and output level in the sibilance band (4-10 kHz,
                          RMS in 10 ms windows, dBFS) and the meter's gain reduction over time,
                          with the moments of largest reduction marked and listed; with
                          --out-dir, --report DIR draws one picture per file into DIR, named
                          after its output (take1.wav -> DIR/take1.png)

Several files:
  --out-dir DIR           write each input's result to DIR under the input's name
  --suffix TEXT           add TEXT to each name before the extension ("-deessed")
  -j N, --jobs N          render N files at once (default: one per processor core)
  One progress bar covers all files; a file that fails is reported and the others go on;
  a table at the end lists every file.

Rendering:
  --block N               frames per processing block, 1 to 65536 (default 512)
  --double                process in 64-bit floating point (the plug-in's double path)
  --plugin PATH           the TZMDeEsser.so to load (default: the one built next to this
                          program, else the installed one in ~/.vst or the install prefix);
                          a name without "/" means the file in the current folder
  --direct                render with the effect linked into this program instead of
                          loading the plug-in (gives the same samples)
  --quiet, -q             print no summary, no progress bar and no notes (warnings stay)
  --version               the program's version
  --help, -h              this text

The summary gives frames, rate, channels, the largest and mean reduction the "SR" meter
showed and the share of time it reduced, the overload indicator and the speed as a
multiple of real time. The plug-in's VST interface carries no meter, so when rendering
through the plug-in a second instance of the same effect, with the same settings and the
same blocks, runs beside it only to read the meter and the overload indicator after each
block; the model is deterministic, so it shows exactly what the plug-in's meter showed.
(That twin is the effect built into this program: with --plugin, choose a module of the
same version.)

The plug-in offers a host one or two channels; a file of 3 to 8 channels runs through one
mono instance per channel, as hosts do on wider tracks (beyond a stereo pair the de-esser
treats its channels independently, so the samples are the same).

Exit status:
  0    every file was written from sound input (or skipped with --no-clobber)
  1    a file could not be read, processed or written (in a batch: at least one)
  2    a bad command line; nothing was written
  3    written, but an input was damaged: NaN or infinite samples (treated as silence)
       or a file cut short (the output has what is there); the warning says where
  130  interrupted by Ctrl-C (SIGINT; 143 for SIGTERM, 129 for SIGHUP): unfinished
       outputs are not written, finished ones stay
)";
}
