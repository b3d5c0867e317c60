// The offline renderer as its users meet it: the built tzm-deess program run with real files.
// Bad input must give a clear message and a non-zero status and leave the folder as it was; good
// input must give a complete file of the same shape; the plug-in route must give the same samples
// as the linked effect.
#include "ToolRunner.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Tests a command-line audio renderer from outside, by its exit status, the text on its two output
// streams and the files it leaves behind. The DeessTool fixture holds a scratch folder and short
// helpers; tests write inputs there, run the program through runProgram, and read the results back
// as bytes or samples. Many tests walk a table of cases, with SCOPED_TRACE naming the row that
// failed. Sample checks are often exact and set one render against another made by a different
// route, such as plug-in against linked effect, pipe against file or batch against single run. The
// statuses expected are 0 for success, 1 for a file that failed, 2 for a bad command line, 3 for
// damaged input and 128 plus the number for a signal.
const std::string kTool = TZM_DEESS_PATH;
const std::string kPlugin = TZM_PLUGIN_PATH; // empty when the plug-in is not part of this build
const std::string kSpeech = TZM_FIXTURE_DIR "/sibilant-speech.wav";

// Container and sample type are combined in one value, as SF_INFO wants it. Tests that compare
// formats mask with SF_FORMAT_TYPEMASK and SF_FORMAT_SUBMASK first, so other flag bits do not
// count.
constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

// googletest builds a new fixture object for each test, so a test starts with an empty folder and
// the folder is removed with the object. Files made by one test cannot be seen by another, and
// names such as in.wav can be used again freely.
class DeessTool : public ::testing::Test {
protected:
    // Runs with /dev/null as standard input and pipes for both output streams. Tests that need a
    // terminal, a fed input or another current folder call runProgram themselves.
    RunResult tool(const std::vector<std::string>& arguments) { return runProgram(kTool, arguments); }
    std::string at(const std::string& name) const { return dir.path(name); }
    // A short stereo input, enough for every path of the program to run.
    void makeInput(const std::string& name = "in.wav", int channels = 2, long frames = 22050) {
        // The ASSERT macros return from the function they stand in, which therefore has to return
        // void. With the default 22050 frames at 44100 Hz the file lasts half a second and holds
        // the bursts that start at 0, 0.2 and 0.4 s.
        ASSERT_TRUE(writeAudio(at(name), makeSignal(channels, 44100, frames, kWav16)));
    }
    ScratchFolder dir;
};

// Replaces a leading '@' by the scratch folder.
std::vector<std::string> inFolder(const ScratchFolder& dir, const std::vector<std::string>& arguments) {
    // "@sub/../in.wav" becomes the folder's path followed by "/sub/../in.wav", and "@." the folder
    // itself by another spelling. An argument such as "-" or "--preset" passes through unchanged,
    // so tables can be written before the folder's name is known.
    std::vector<std::string> result;
    for (const std::string& a : arguments)
        result.push_back(!a.empty() && a[0] == '@' ? dir.path(a.substr(1)) : a);
    return result;
}

// One refused command line: the arguments may use the '@' form that inFolder expands, and message
// is a piece of text that has to occur somewhere in the error stream, not the whole line.
struct BadCase {
    const char* label;
    std::vector<std::string> arguments;
    int status;
    const char* message;
};

TEST_F(DeessTool, BadInputIsRefusedAndLeavesEveryFileAsItWas) {
    makeInput();
    ASSERT_TRUE(writeAudio(at("nine.wav"), makeSignal(9, 44100, 1000, kWav16)));
    writeBytes(at("text.wav"), "RIFF? no, this is a text file and no audio at all\n");
    // The RIFF header takes 12 bytes and a PCM format chunk 24 more, so 30 bytes end inside the
    // description of the format, before the first sample.
    writeBytes(at("truncated.wav"), readBytes(at("in.wav")).substr(0, 30));
    writeBytes(at("o.wav"), "an earlier result the user keeps");
    ASSERT_EQ(::mkdir(at("sub").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(at("in.wav").c_str(), at("link.wav").c_str()), 0);
    ASSERT_EQ(::link(at("in.wav").c_str(), at("hard.wav").c_str()), 0);
    // The three links carry picture names so that a report path gets past the check for PNG names.
    // What is then refused is the target: a device, the input or the output.
    ASSERT_EQ(::symlink("/dev/null", at("null.png").c_str()), 0);
    ASSERT_EQ(::symlink(at("in.wav").c_str(), at("in-link.png").c_str()), 0);
    ASSERT_EQ(::symlink(at("o.wav").c_str(), at("o-link.png").c_str()), 0);
    const std::string input = readBytes(at("in.wav"));
    // Taken after the whole set-up, so a file that a run adds or removes shows up as a difference
    // from this list.
    const std::vector<std::string> before = dir.entries();

    // Status 2 marks a command line that is refused for what it says, such as a value out of range
    // or two names for one file. Status 1 marks files that cannot be used, such as an unreadable
    // input or a missing output folder. A new row must leave the folder unchanged, because the
    // rows share it.
    const std::vector<BadCase> cases = {
        {"missing input", {"@missing.wav", "@o.wav"}, 1, "cannot read \""},
        {"text file", {"@text.wav", "@o.wav"}, 1, "as audio"},
        {"truncated header", {"@truncated.wav", "@o.wav"}, 1, "as audio"},
        {"folder as input", {"@sub", "@o.wav"}, 1, "is a folder"},
        {"nine channels", {"@nine.wav", "@o.wav"}, 1, "has 9 channels; the de-esser takes 1 to 8"},
        {"preset number", {"@in.wav", "@o.wav", "--preset", "10"}, 2, "unknown preset 10"},
        {"old first preset", {"@in.wav", "@o.wav", "--preset", "0"}, 2, "there is no preset 0"},
        {"preset name",
         {"@in.wav", "@o.wav", "--preset", "Loud Vocals"},
         2,
         "unknown preset \"Loud Vocals\""},
        {"negative preset", {"@in.wav", "@o.wav", "--preset", "-1"}, 2, "unknown preset"},
        {"reduction high",
         {"@in.wav", "@o.wav", "--reduction", "20.01"},
         2,
         "--reduction 20.01 is out of range"},
        {"reduction low", {"@in.wav", "@o.wav", "--reduction=-0.5"}, 2, "out of range (0 to 20)"},
        {"reduction text", {"@in.wav", "@o.wav", "--reduction", "10dB"}, 2, "takes a number"},
        {"reduction nan", {"@in.wav", "@o.wav", "--reduction", "nan"}, 2, "takes a number"},
        {"block zero", {"@in.wav", "@o.wav", "--block", "0"}, 2, "--block 0 is out of range"},
        {"block huge", {"@in.wav", "@o.wav", "--block", "65537"}, 2, "out of range"},
        {"block text", {"@in.wav", "@o.wav", "--block", "12x"}, 2, "whole number"},
        {"mode", {"@in.wav", "@o.wav", "--mode", "stereo"}, 2, "--mode takes lr, mid, side or ms"},
        {"filter", {"@in.wav", "@o.wav", "--filter", "child"}, 2, "--filter takes male or female"},
        {"auto threshold", {"@in.wav", "@o.wav", "--auto-threshold", "yes"}, 2, "takes on or off"},
        {"active", {"@in.wav", "@o.wav", "--active", "1"}, 2, "takes on or off"},
        {"container", {"@in.wav", "@o.wav", "--format", "ape"}, 2, "--format takes wav, aiff, flac, ogg"},
        {"extension libsndfile does not write", {"@in.wav", "@o.xyz"}, 2, "cannot write \".xyz\" files"},
        {"format against the extension",
         {"@in.wav", "@o.wav", "--format", "flac"},
         2,
         "disagrees with the name"},
        {"sample format of a compressed container",
         {"@in.wav", "@o.ogg", "--sample-format", "pcm16"},
         2,
         "compressed audio"},
        {"mix out of range", {"@in.wav", "@o.wav", "--mix", "101"}, 2, "--mix 101 is out of range"},
        {"jobs", {"@in.wav", "--out-dir", "@sub", "-j", "0"}, 2, "-j takes"},
        {"suffix without a folder", {"@in.wav", "@o.wav", "--suffix", "-x"}, 2, "add --out-dir"},
        {"a picture's name for a batch's reports",
         {"@in.wav", "--out-dir", "@sub", "--report", "@r.png"},
         2,
         "with --out-dir, --report names a folder for one picture per file"},
        {"a report that is no PNG",
         {"@in.wav", "@o.wav", "--report", "@r.jpg"},
         2,
         "--report draws a PNG picture"},
        {"standard input in a batch", {"-", "--out-dir", "@sub"}, 2, "has no name to keep"},
        {"two inputs, one name",
         {"@in.wav", "@sub/../in.wav", "--out-dir", "@sub"},
         2,
         "would both be written"},
        {"output over an input", {"@in.wav", "--out-dir", "@."}, 2, "is the input"},
        {"WAV cannot be streamed", {"@in.wav", "-"}, 1, "cannot be streamed"},
        {"sample format", {"@in.wav", "@o.wav", "--sample-format", "pcm8"}, 2, "--sample-format takes"},
        {"flac floats", {"@in.wav", "@o.flac", "--sample-format", "float"}, 2, "cannot hold"},
        {"unknown option", {"@in.wav", "@o.wav", "--wet", "50"}, 2, "unknown option \"--wet\""},
        {"missing value", {"@in.wav", "@o.wav", "--reduction"}, 2, "--reduction needs a value"},
        {"value on a switch", {"@in.wav", "@o.wav", "--double=yes"}, 2, "--double takes no value"},
        {"one file", {"@in.wav"}, 2, "needs an input and an output"},
        {"direct with a plug-in",
         {"@in.wav", "@o.wav", "--direct", "--plugin", "@x.so"},
         2,
         "leave out --plugin"},
        {"three files", {"@in.wav", "@o.wav", "@p.wav"}, 2, "too many file names"},
        {"output is input", {"@in.wav", "@in.wav"}, 2, "is the input file"},
        {"output is input by another path", {"@in.wav", "@sub/../in.wav"}, 2, "is the input file"},
        {"output is a symbolic link to input", {"@in.wav", "@link.wav"}, 2, "is the input file"},
        {"output is a hard link to input", {"@in.wav", "@hard.wav"}, 2, "is the input file"},
        {"input through a link, output the file", {"@link.wav", "@in.wav"}, 2, "is the input file"},
        {"report is input", {"@in.wav", "@o.wav", "--report", "@in-link.png"}, 2, "the report \""},
        {"report is output",
         {"@in.wav", "@o.wav", "--report", "@o-link.png"},
         2,
         "the report and the output"},
        {"output folder missing", {"@in.wav", "@nowhere/o.wav"}, 1, "does not exist"},
        {"output is a folder", {"@in.wav", "@sub"}, 1, "is a folder"},
        {"output is a device", {"@in.wav", "/dev/null"}, 1, "is not a regular file"},
        {"report is a device", {"@in.wav", "@o.wav", "--report", "@null.png"}, 1, "is not a regular file"},
        {"report folder missing", {"@in.wav", "@o.wav", "--report", "@nowhere/r.png"}, 1, "does not exist"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The cases run one after another in the same folder without a new set-up. That works
        // because a refused run changes nothing, which the checks below confirm before the next
        // case starts.
        const RunResult r = tool(inFolder(dir, c.arguments));
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // rfind with position 0 can match only at the start of the text, so this asks whether the
        // message begins with the program's name.
        EXPECT_EQ(r.err.rfind("tzm-deess: ", 0), 0u) << r.err;
        // The name list catches files added or lost, while the two byte comparisons catch a file
        // that kept its name but was written over.
        EXPECT_EQ(dir.entries(), before);
        EXPECT_EQ(readBytes(at("in.wav")), input);
        EXPECT_EQ(readBytes(at("o.wav")), "an earlier result the user keeps");
    }
}

TEST_F(DeessTool, AModuleThatIsNoPlugInIsRefusedAndLeavesTheOutput) {
    if (kPlugin.empty()) GTEST_SKIP() << "the plug-in is not part of this build";
    makeInput();
    writeBytes(at("o.wav"), "kept");
    writeBytes(at("fake.so"), "not a shared object");
    const std::vector<std::string> before = dir.entries();
    // Three ways to fail: a path that does not exist, a file with the right ending that holds
    // plain text, and the file named by SNDFILE_LIBRARY_PATH. The error has to mention the plug-in
    // in each of them, and the earlier output must keep its bytes.
    for (const std::string& plugin : {at("missing.so"), at("fake.so"), std::string(SNDFILE_LIBRARY_PATH)}) {
        SCOPED_TRACE(plugin);
        const RunResult r = tool({at("in.wav"), at("o.wav"), "--plugin", plugin});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("plug-in"), std::string::npos) << r.err;
        EXPECT_EQ(dir.entries(), before);
        EXPECT_EQ(readBytes(at("o.wav")), "kept");
    }
}

TEST_F(DeessTool, ACorruptStreamFailsWithoutLeavingAPartialFile) {
    // A FLAC file whose frames are overwritten in the middle: the header reads, the data does not.
    Audio audio = makeSignal(2, 44100, 88200, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    ASSERT_TRUE(writeAudio(at("in.flac"), audio));
    std::string bytes = readBytes(at("in.flac"));
    // Overwrites the middle third: of 90000 bytes, those from 30000 up to 59999. The start of the
    // file, which holds the stream's description, stays intact, so opening succeeds and trouble
    // comes only while samples are decoded.
    for (size_t i = bytes.size() / 3; i < bytes.size() * 2 / 3; ++i)
        bytes[i] = static_cast<char>(0xFF);
    writeBytes(at("in.flac"), bytes);
    writeBytes(at("o.flac"), "kept");
    const std::vector<std::string> before = dir.entries();
    // Asks for a report as well, so the unchanged folder list below also proves that no r.png was
    // left by the failed run.
    const RunResult r = tool({at("in.flac"), at("o.flac"), "--direct", "--report", at("r.png")});
    // Whether damaged frames are reported as an error is up to the decoder. Without an error there
    // is no failure path to check, so the test is skipped rather than failed.
    if (r.status == 0) GTEST_SKIP() << "libsndfile decoded the damaged stream without an error";
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("failed"), std::string::npos) << r.err;
    EXPECT_EQ(dir.entries(), before);
    EXPECT_EQ(readBytes(at("o.flac")), "kept");
}

// One render that must succeed. The input is made from channels, rate and format; extra is
// appended to the command line after --direct.
struct GoodCase {
    const char* label;
    int channels;
    int rate;
    int format;
    std::vector<std::string> extra;
    int expectedFormat; // 0: the input's
};

TEST_F(DeessTool, RendersEveryShapeToACompleteFileOfTheSameShape) {
    const std::vector<GoodCase> cases = {
        {"mono WAV", 1, 44100, kWav16, {"--preset", "1"}, 0},
        {"stereo AIFF 24-bit at 48 kHz", 2, 48000, SF_FORMAT_AIFF | SF_FORMAT_PCM_24, {"--mode", "ms"}, 0},
        {"eight channels FLAC at 96 kHz",
         8,
         96000,
         SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
         {"--reduction", "20"},
         0},
        {"three channels float at 22.05 kHz", 3, 22050, SF_FORMAT_WAV | SF_FORMAT_FLOAT, {"--double"}, 0},
        {"odd blocks at 8 kHz", 2, 8000, kWav16, {"--block", "1"}, 0},
        {"WAV to FLAC", 2, 44100, kWav16, {"--format", "flac"}, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"float WAV to FLAC keeps 24 bits",
         2,
         44100,
         SF_FORMAT_WAV | SF_FORMAT_FLOAT,
         {"--format", "flac"},
         SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"AIFF to 64-bit WAV",
         1,
         44100,
         SF_FORMAT_AIFF | SF_FORMAT_PCM_16,
         {"--format", "wav", "--sample-format", "double"},
         SF_FORMAT_WAV | SF_FORMAT_DOUBLE},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchFolder folder;
        // The names have no extension, so the output's container can come only from --format or,
        // without it, from the input.
        const std::string in = folder.path("in"), out = folder.path("out");
        // A quarter of a second and seven frames: 11032 frames at 44100 Hz and 2007 at 8000 Hz.
        // Neither is a multiple of 64, so a render that rounds the length to whole blocks of that
        // size would be noticed.
        const long frames = c.rate / 4 + 7;
        ASSERT_TRUE(writeAudio(in, makeSignal(c.channels, c.rate, frames, c.format)));
        std::vector<std::string> arguments = {in, out, "--direct"};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        const RunResult r = tool(arguments);
        ASSERT_EQ(r.status, 0) << r.err;
        // The 8 kHz row is the one below this limit, and the text names 8000 Hz literally; a new
        // row with another low rate needs its own wording here. For the other rows the error
        // stream has to be empty.
        if (c.rate < 16000) {
            EXPECT_NE(r.err.find("warning: \"" + in + "\" runs at 8000 Hz"), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.err, "");
        }
        const Audio result = readAudio(out);
        EXPECT_EQ(result.channels, c.channels);
        EXPECT_EQ(result.rate, c.rate);
        EXPECT_EQ(result.frames(), frames);
        // An expected format of 0 stands for the input's own. The mask keeps container and sample
        // type and drops other bits that libsndfile may report, such as the byte order.
        EXPECT_EQ(result.format & (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK),
                  c.expectedFormat != 0 ? c.expectedFormat : c.format);
        // The space after the number is part of the match: without it, 2007 would also be found in
        // 20071.
        EXPECT_NE(r.out.find("frames:    " + std::to_string(frames) + " "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("rate:      " + std::to_string(c.rate) + " Hz"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("channels:  " + std::to_string(c.channels) + "\n"), std::string::npos) << r.out;
        // An exact list, so a temporary file left beside the output would fail the test, even a
        // hidden one.
        EXPECT_EQ(folder.entries(), (std::vector<std::string>{"in", "out"}));
    }
}

TEST_F(DeessTool, ReplacesAnExistingOutputAndWritesThroughASymbolicLink) {
    makeInput();
    writeBytes(at("old.wav"), "an older render");
    ASSERT_EQ(::symlink(at("old.wav").c_str(), at("current.wav").c_str()), 0);
    const RunResult r = tool({at("in.wav"), at("current.wav"), "--direct"});
    ASSERT_EQ(r.status, 0) << r.err;
    // lstat describes the link, not its target. The link has to survive as a link while the file
    // it points to holds the new render; a program that renamed its result over the link would
    // turn it into a regular file.
    struct stat link {};
    ASSERT_EQ(::lstat(at("current.wav").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_EQ(readAudio(at("old.wav")).frames(), 22050);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"current.wav", "in.wav", "old.wav"}));
}

// Width and height from the PNG header (signature, then the IHDR chunk).
bool pngSize(const std::string& bytes, uint32_t& width, uint32_t& height) {
    // The 24 bytes are the 8-byte signature, the chunk's 4-byte length, its 4-byte type, and 4
    // bytes each for width and height. A shorter text, such as the empty one readBytes gives for a
    // missing file, is refused before anything is indexed.
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0)
        return false;
    // PNG stores numbers with the highest byte first: 00 00 04 B0 gives 4 * 256 + 176 = 1200. The
    // cast to uint8_t comes first because char may be signed, and B0 would otherwise turn into a
    // negative number that spoils the higher bits.
    auto be32 = [&](size_t at) {
        return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
               (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
    };
    width = be32(16);
    height = be32(20);
    return true;
}

// Reads the number that follows the label; strtod stops at the first character that is no part of
// it, so the text after it does no harm. A summary without the line gives -1, which fails the
// tests that ask for more than 1.
double largestReduction(const std::string& summary) {
    const std::string label = "largest reduction: ";
    const size_t at = summary.find(label);
    if (at == std::string::npos) return -1.0;
    return std::strtod(summary.c_str() + at + label.size(), nullptr);
}

TEST_F(DeessTool, SibilantSpeechWithTheFirstPresetIsReducedAndReported) {
    std::vector<std::string> arguments = {kSpeech, at("out.wav"), "--preset",
                                          "1",     "--report",    at("report.png")};
    // A build without the plug-in renders through the linked effect instead, so the speech check
    // runs in both kinds of build.
    if (kPlugin.empty()) arguments.push_back("--direct");
    const RunResult r = tool(arguments);
    ASSERT_EQ(r.status, 0) << r.err;
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(pngSize(readBytes(at("report.png")), width, height));
    EXPECT_EQ(width, 1200u);
    EXPECT_EQ(height, 720u);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.wav", "report.png"}));
    EXPECT_NE(r.out.find("Male Vocals Smooth"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("report:    " + at("report.png")), std::string::npos) << r.out;
    EXPECT_GT(largestReduction(r.out), 1.0) << r.out;
    const Audio in = readAudio(kSpeech), out = readAudio(at("out.wav"));
    ASSERT_EQ(out.frames(), in.frames());
    // A program that merely copied its input would pass the length check above; this makes sure
    // samples were changed.
    EXPECT_NE(out.samples, in.samples);
}

TEST_F(DeessTool, ListsTheNineFactoryPresets) {
    const RunResult r = tool({"--list-presets"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Numbered as hosts list them after "Default", with the settings each one loads.
    const std::string settings = ", Active On, Auto Threshold On, Filter ";
    // The whole output is compared, including the padding between columns, so a change to a name,
    // a setting or the spacing of the table must be made here too.
    EXPECT_EQ(r.out,
              "1  Male Vocals Smooth      S-Reduction 10.70" + settings + "Male, Mode Left/Right\n" +
                  "2  Female Vocals Smooth    S-Reduction 10.70" + settings + "Female, Mode Left/Right\n" +
                  "3  Male Vocals Smoother    S-Reduction 15.90" + settings + "Male, Mode Left/Right\n" +
                  "4  Female Vocals Smoother  S-Reduction 15.90" + settings + "Female, Mode Left/Right\n" +
                  "5  Choir M only            S-Reduction 16.10" + settings + "Male, Mode Mid\n" +
                  "6  Kids Choir M only       S-Reduction 16.70" + settings + "Female, Mode Mid\n" +
                  "7  Drum Overheads S only   S-Reduction 14.80" + settings + "Female, Mode Side\n" +
                  "8  Mastering MS De-Esser   S-Reduction 9.90" + settings + "Female, Mode Mid/Side\n" +
                  "9  Rock Mastering M only   S-Reduction 10.60" + settings + "Male, Mode Mid\n");
    // The listed name is written with capitals, so this also checks that names are matched without
    // regard to case, and that a name and its number lead to the same preset.
    const RunResult byName = tool({kSpeech, at("o.wav"), "--direct", "--preset", "drum overheads s only"});
    EXPECT_EQ(byName.status, 0) << byName.err;
    EXPECT_NE(byName.out.find("preset 7 \"Drum Overheads S only\", S-Reduction 14.80"), std::string::npos)
        << byName.out;
    // 9 is the highest number accepted; the table of bad input checks that 10 is refused.
    const RunResult last = tool({kSpeech, at("o.wav"), "--direct", "--preset", "9"});
    EXPECT_NE(last.out.find("preset 9 \"Rock Mastering M only\""), std::string::npos) << last.out;
}

TEST_F(DeessTool, ShowsAProgressBarOnlyOnATerminal) {
    // Two seconds of audio in blocks of 64 frames make 1379 blocks, the last one short, which
    // gives the bar many chances to be drawn before the end.
    makeInput("in.wav", 2, 88200);
    const RunResult terminal =
        runProgram(kTool, {at("in.wav"), at("a.wav"), "--direct", "--block", "64"}, true);
    ASSERT_EQ(terminal.status, 0) << terminal.err;
    // The carriage return shows that the bar is redrawn in place, and the four marks that it was
    // drawn with some progress, not just empty.
    EXPECT_NE(terminal.err.find("\r[####"), std::string::npos) << terminal.err;
    EXPECT_NE(terminal.err.find("] 100%"), std::string::npos) << terminal.err;
    EXPECT_NE(terminal.out.find("frames:    88200"), std::string::npos);
    // The error stream is a terminal here too, so its silence comes from --quiet and not from the
    // kind of stream.
    const RunResult quiet = runProgram(kTool, {at("in.wav"), at("b.wav"), "--direct", "--quiet"}, true);
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, "");
}

TEST_F(DeessTool, HelpNamesTheOptionsAndTheMeterTwin) {
    const RunResult r = tool({"--help"});
    EXPECT_EQ(r.status, 0);
    // Pieces of text that the help must contain, in no required order. The status entries start
    // with a line break so that a digit matches only at the start of a line; 3 and 130 are the
    // statuses that the tests of damaged input and of signals expect.
    for (const char* text : {"Usage: tzm-deess IN OUT [options]",
                             "--preset N|NAME",
                             "--list-presets",
                             "--reduction",
                             "--mode lr|mid|side|ms",
                             "--filter male|female",
                             "--auto-threshold on|off",
                             "--active on|off",
                             "--block N",
                             "--double",
                             "--report FILE.png",
                             "--report DIR",
                             "--plugin PATH",
                             "second instance",
                             "--quality Q",
                             "--bitrate-mode M",
                             "\n  0    every file",
                             "\n  1    a file could not",
                             "\n  2    a bad command line",
                             "\n  3    written, but an input was damaged",
                             "\n  130  interrupted"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
}

// channels picks the input file rather than describing a new one: 0 stands for the speech
// recording, and 1, 2 and 8 for the generated files.
struct SameCase {
    const char* label;
    int channels;
    std::vector<std::string> extra;
};

TEST_F(DeessTool, ThePlugInRendersExactlyWhatTheLinkedEffectRenders) {
    if (kPlugin.empty()) GTEST_SKIP() << "the plug-in is not part of this build";
    ASSERT_TRUE(writeAudio(at("stereo.wav"), makeSignal(2, 44100, 30000, kWav16)));
    ASSERT_TRUE(writeAudio(at("eight.wav"), makeSignal(8, 48000, 20000, kWav16)));
    ASSERT_TRUE(writeAudio(at("mono.wav"), makeSignal(1, 32000, 20000, kWav16)));
    // The rows vary what could make the two routes differ: block size, float or double processing,
    // channel count, stereo mode and the stage that writes the samples. The rows with integer
    // output include the dither, so its noise has to be the same on both routes as well.
    const std::vector<SameCase> cases = {
        {"speech, preset 1, float", 0, {"--preset", "1", "--sample-format", "float"}},
        {"speech, preset 1, double", 0, {"--preset", "1", "--double", "--sample-format", "double"}},
        {"speech, default preset, dithered 16-bit", 0, {}},
        {"stereo mid/side, odd blocks",
         2,
         {"--preset", "8", "--block", "317", "--double", "--sample-format", "double"}},
        {"stereo, delta and mix, dithered 24-bit", 2, {"--delta", "--mix", "60", "--sample-format", "pcm24"}},
        {"stereo side, fixed reference",
         2,
         {"--mode", "side", "--reduction", "20", "--auto-threshold", "off", "--sample-format", "float"}},
        {"eight channels, female",
         8,
         {"--filter", "female", "--reduction", "15.5", "--sample-format", "double"}},
        {"mono, switched off",
         1,
         {"--preset", "2", "--active", "off", "--block", "64", "--sample-format", "float"}},
    };
    for (const SameCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string in = c.channels == 0 ? kSpeech
                                               : at(c.channels == 2   ? "stereo.wav"
                                                    : c.channels == 8 ? "eight.wav"
                                                                      : "mono.wav");
        // Both command lines get the same extra arguments and differ just in the engine and the
        // output's name, so a difference in samples comes from the engine.
        std::vector<std::string> viaPlugin = {in, at("plugin.wav"), "--plugin", kPlugin};
        std::vector<std::string> direct = {in, at("direct.wav"), "--direct"};
        viaPlugin.insert(viaPlugin.end(), c.extra.begin(), c.extra.end());
        direct.insert(direct.end(), c.extra.begin(), c.extra.end());
        const RunResult p = tool(viaPlugin), d = tool(direct);
        ASSERT_EQ(p.status, 0) << p.err;
        ASSERT_EQ(d.status, 0) << d.err;
        EXPECT_NE(p.out.find("engine:    plug-in"), std::string::npos) << p.out;
        const Audio a = readAudio(at("plugin.wav")), b = readAudio(at("direct.wav"));
        // The two length checks guard the loop below: equal lengths keep its index inside both
        // files, and a length above zero keeps two empty files from passing as equal.
        ASSERT_EQ(a.frames(), b.frames());
        ASSERT_GT(a.frames(), 0);
        size_t differing = 0;
        // Each comparison adds 0 or 1. The count allows no tolerance: one sample that differs in
        // its last bit fails the test, and the count shows how widespread the difference is.
        for (size_t i = 0; i < a.samples.size(); ++i)
            differing += a.samples[i] != b.samples[i];
        EXPECT_EQ(differing, 0u);
        EXPECT_EQ(largestReduction(p.out), largestReduction(d.out));
    }
}

// name is the output's file name, whose ending decides the container; inputFormat describes the
// generated input, which is saved without an extension.
struct ContainerCase {
    const char* name;
    int inputFormat;
    int rate;
    int expected; // container and subtype of the output
};

TEST_F(DeessTool, TheOutputsNameChoosesItsContainerAndTheInputItsSampleFormat) {
    // The sample type follows the input where the container can hold it. FLAC stores integers, so
    // a float input becomes 24-bit there, while AIFF keeps the floats. Vorbis and Opus bring their
    // own encoding, \"o.FLAC\" shows that capitals do not matter, and a name without an ending
    // keeps the input's container.
    const std::vector<ContainerCase> cases = {
        {"o.flac", kWav16, 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"o.FLAC", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"o.flac", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"o.aif", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
        {"o.aiff", kWav16, 44100, SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
        {"o.wav", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        {"o.ogg", kWav16, 44100, SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        {"o.oga", kWav16, 44100, SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        {"o.opus", kWav16, 48000, SF_FORMAT_OGG | SF_FORMAT_OPUS},
        {"no-extension", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 44100, SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
    };
    for (const ContainerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each row, because o.flac occurs twice and an output left from an earlier
        // row could hide a failure.
        ScratchFolder folder;
        ASSERT_TRUE(writeAudio(folder.path("in"), makeSignal(2, c.rate, 9000, c.inputFormat)));
        const RunResult r = tool({folder.path("in"), folder.path(c.name), "--direct"});
        ASSERT_EQ(r.status, 0) << r.err;
        const Audio out = readAudio(folder.path(c.name));
        EXPECT_EQ(out.format & (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK), c.expected);
        // At least 8000 of the 9000 frames have to come back. There is no upper limit, since a
        // lossy encoder may add frames at the ends.
        EXPECT_GE(out.frames(), 9000 - 1000) << "a compressed stream may pad or trim its ends";
        EXPECT_EQ(r.out.find("sample format "), std::string::npos) << r.out;
    }
    // --format agreeing with the name, or naming the container of a name without an extension.
    makeInput();
    EXPECT_EQ(tool({at("in.wav"), at("a.flac"), "--direct", "--format", "flac"}).status, 0);
    // The name b has no ending, so --format alone decides; reading the file back shows that the
    // container really is FLAC.
    EXPECT_EQ(tool({at("in.wav"), at("b"), "--direct", "--format", "flac"}).status, 0);
    EXPECT_EQ(readAudio(at("b")).format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
}

TEST_F(DeessTool, TheFirstRunDeEssesWithTheFirstPresetAndSaysSo) {
    const RunResult r = tool({kSpeech, at("out.wav"), "--direct"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The search stops after \"(the default\", so the words that explain it may change without
    // touching this test.
    EXPECT_NE(r.out.find("settings:  preset 1 \"Male Vocals Smooth\" (the default"), std::string::npos)
        << r.out;
    EXPECT_GT(largestReduction(r.out), 1.0) << r.out;
    const Audio in = readAudio(kSpeech), out = readAudio(at("out.wav"));
    ASSERT_EQ(out.frames(), in.frames());
    EXPECT_NE(out.samples, in.samples);
    // A reduction given on its own starts from the plug-in's defaults: at 0 the file passes through,
    // and its 16-bit samples, already on the grid, come back bit for bit through the dither stage.
    const RunResult zero = tool({kSpeech, at("zero.wav"), "--direct", "--reduction", "0"});
    ASSERT_EQ(zero.status, 0) << zero.err;
    EXPECT_NE(zero.out.find("settings:  no preset, S-Reduction 0.00"), std::string::npos) << zero.out;
    // Exact equality: one step of dither noise added to a single sample would fail it.
    EXPECT_EQ(readAudio(at("zero.wav")).samples, in.samples);
}

// Rounds like the renderer's --no-dither path: to the 16-bit grid, ties to even, clipped.
double roundTo16(double sample) {
    // nearbyint follows the current rounding mode, by default to the nearest with ties to even, so
    // 2.5 steps become 2 and 3.5 become 4. The clamp is uneven because 16-bit values are: a sample
    // of 1.0 is 32768 steps and is held at 32767.
    return std::clamp(std::nearbyint(sample * 32768.0), -32768.0, 32767.0) / 32768.0;
}

TEST_F(DeessTool, IntegerOutputIsDitheredRepeatablyAndRoundedExactlyWithoutIt) {
    ASSERT_TRUE(writeAudio(at("in.wav"), makeSignal(2, 44100, 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT)));
    // 8000 samples in two channels are 4000 frames of silence, used at the end to check that
    // dither adds no noise to zeros.
    ASSERT_TRUE(writeAudio(at("silence.wav"), Audio{2, 44100, kWav16, std::vector<double>(8000, 0.0)}));
    // float.wav is the reference, since it holds the effect's output without rounding to integers.
    // a.wav and b.wav are made by the same command, to be compared with each other, and plain.wav
    // differs from them by --no-dither.
    for (const auto& [name, extra] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"float.wav", {}},
             {"a.wav", {"--sample-format", "pcm16"}},
             {"b.wav", {"--sample-format", "pcm16"}},
             {"plain.wav", {"--sample-format", "pcm16", "--no-dither"}}}) {
        std::vector<std::string> arguments = {at("in.wav"), at(name), "--direct"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const RunResult r = tool(arguments);
        ASSERT_EQ(r.status, 0) << r.err;
        if (name == "a.wav") {
            EXPECT_NE(r.out.find("16-bit PCM, TPDF dither"), std::string::npos) << r.out;
        }
    }
    const Audio exact = readAudio(at("float.wav")), a = readAudio(at("a.wav")), b = readAudio(at("b.wav")),
                plain = readAudio(at("plain.wav"));
    // The loop below indexes the other files by the reference's length.
    ASSERT_EQ(a.samples.size(), exact.samples.size());
    EXPECT_EQ(a.samples, b.samples) << "the dither is seeded: every render gives the same file";
    size_t rounded = 0;
    double sum = 0, sumOfSquares = 0, largest = 0;
    for (size_t i = 0; i < exact.samples.size(); ++i) {
        // Counts samples that match the local rounding of the reference bit for bit, so a
        // different rule for ties or for clipping would show.
        rounded += plain.samples[i] == roundTo16(exact.samples[i]);
        // The error is measured in 16-bit steps: multiplying by 32768 turns a difference of
        // 1/32768 into 1. The limits that follow are in the same unit.
        const double error = (a.samples[i] - exact.samples[i]) * 32768.0;
        sum += error;
        sumOfSquares += error * error;
        largest = std::max(largest, std::fabs(error));
    }
    const double n = static_cast<double>(exact.samples.size());
    EXPECT_EQ(rounded, exact.samples.size()) << "--no-dither rounds to the nearest step";
    // Rounding after triangular noise of +-1 step: error within 1.5 steps, mean 0, power 1/4 step^2
    // (1/12 from the rounding, 1/6 from the noise).
    EXPECT_LE(largest, 1.5);
    // The mean shows that the dither adds no offset, and the power that it has the triangular
    // shape: 1/12 + 1/6 = 0.25. With 88200 samples both averages settle well inside these margins.
    EXPECT_NEAR(sum / n, 0.0, 0.01);
    EXPECT_NEAR(sumOfSquares / n, 0.25, 0.02);
    // Digital silence stays silent.
    ASSERT_EQ(tool({at("silence.wav"), at("quiet.wav"), "--direct"}).status, 0);
    // The run above has no --no-dither, so the dither stage was in use, and the samples still have
    // to be zero.
    EXPECT_EQ(readAudio(at("quiet.wav")).samples, std::vector<double>(8000, 0.0));
}

TEST_F(DeessTool, DeltaIsExactlyWhatWasRemovedAndMixBlendsWithTheOriginal) {
    ASSERT_TRUE(writeAudio(at("in.wav"), makeSignal(2, 44100, 30000, kWav16)));
    // Five renders of one input that differ only in what is written: the effect's output, what it
    // took away, an even blend, the input alone, and the difference from a blend that is all
    // input.
    const std::vector<std::pair<std::string, std::vector<std::string>>> renders = {
        {"wet.wav", {}},
        {"delta.wav", {"--delta"}},
        {"half.wav", {"--mix", "50"}},
        {"dry.wav", {"--mix", "0%"}},
        {"nothing.wav", {"--delta", "--mix", "0"}}};
    for (const auto& [name, extra] : renders) {
        std::vector<std::string> arguments = {at("in.wav"), at(name), "--direct", "--sample-format", "float"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const RunResult r = tool(arguments);
        ASSERT_EQ(r.status, 0) << r.err;
        if (name == "delta.wav") {
            EXPECT_NE(r.out.find("delta (input minus output)"), std::string::npos) << r.out;
        }
        // The plug-in's settings are the same in every render: only what is written differs.
        EXPECT_NE(r.out.find("S-Reduction 10.70"), std::string::npos) << r.out;
    }
    const Audio in = readAudio(at("in.wav")), wet = readAudio(at("wet.wav")),
                delta = readAudio(at("delta.wav")), half = readAudio(at("half.wav")),
                dry = readAudio(at("dry.wav")), nothing = readAudio(at("nothing.wav"));
    ASSERT_EQ(wet.samples.size(), in.samples.size());
    size_t deltaExact = 0, halfExact = 0;
    double removed = 0;
    for (size_t i = 0; i < in.samples.size(); ++i) {
        // The sums are done in float, as the files hold floats. In double, x - y would keep bits
        // that a float drops, and the exact comparison with the file would fail although the
        // render is right.
        const float x = static_cast<float>(in.samples[i]), y = static_cast<float>(wet.samples[i]);
        deltaExact += static_cast<float>(delta.samples[i]) == x - y;
        halfExact += static_cast<float>(half.samples[i]) == 0.5f * x + 0.5f * y;
        removed = std::max(removed, std::fabs(delta.samples[i]));
    }
    EXPECT_EQ(deltaExact, in.samples.size());
    EXPECT_EQ(halfExact, in.samples.size());
    // Without this, a render that changed nothing would pass: the delta would be zero, and input,
    // output and blend would agree.
    EXPECT_GT(removed, 0.01) << "the bursts were reduced, so the delta holds them";
    // This render was asked for with \"0%\", so the test also shows that a percent sign is
    // accepted after the number.
    EXPECT_EQ(dry.samples, in.samples);
    // With a mix of 0 the output is the input, so the delta is x - x, which is zero for each
    // sample.
    EXPECT_EQ(nothing.samples, std::vector<double>(in.samples.size(), 0.0));
}

TEST_F(DeessTool, RendersAFolderOfFilesInParallelAndGoesOnPastAFailure) {
    std::vector<std::string> arguments;
    for (int i = 0; i < 5; ++i) {
        const std::string name = "take" + std::to_string(i) + (i == 3 ? ".flac" : ".wav");
        // The inputs differ on purpose: channels go 1, 2, 1, 2, 1, lengths rise from 20000 to
        // 24000 frames, and take3 is FLAC. Results that parallel jobs mixed up would then differ
        // in shape or samples.
        ASSERT_TRUE(writeAudio(at(name), makeSignal(1 + i % 2, 44100, 20000 + 1000 * i,
                                                    i == 3 ? (SF_FORMAT_FLAC | SF_FORMAT_PCM_16) : kWav16)));
        arguments.push_back(at(name));
    }
    writeBytes(at("broken.wav"), "no audio here");
    // The broken file goes in third, between take1 and take2, so that good files come both before
    // and after the failure.
    arguments.insert(arguments.begin() + 2, at("broken.wav"));
    std::vector<std::string> batch = arguments;
    batch.insert(batch.end(), {"--out-dir", at("out"), "--suffix", "-deessed", "-j", "3", "--direct"});
    const RunResult r = tool(batch);
    // One failure sets the status of the whole batch, even though the summary has to report the
    // other five files as written.
    EXPECT_EQ(r.status, 1) << "one file failed";
    EXPECT_NE(r.err.find("tzm-deess: broken.wav: cannot read"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("broken.wav"), std::string::npos);
    EXPECT_NE(r.out.find("FAILED"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("6 files: 5 written, 0 skipped, 1 failed"), std::string::npos) << r.out;
    ScratchFolder single;
    const std::vector<std::string> expected = {"take0-deessed.wav", "take1-deessed.wav", "take2-deessed.wav",
                                               "take3-deessed.flac", "take4-deessed.wav"};
    std::vector<std::string> written;
    for (const std::string& name : expected) {
        // The first five characters, such as \"take3\", lead back from an output's name to its
        // input, with the ending taken from the output.
        written.push_back(name);
        // Each file as a run of its own gives the same samples, dither included.
        const std::string input =
            at(name.substr(0, 5) + (name.find(".flac") != std::string::npos ? ".flac" : ".wav"));
        // Made without --suffix in a separate folder, so the single run can use the batch's file
        // name without meeting the batch's file.
        ASSERT_EQ(tool({input, single.path(name), "--direct"}).status, 0);
        EXPECT_EQ(readAudio(at("out/" + name)).samples, readAudio(single.path(name)).samples) << name;
        EXPECT_NE(r.out.find(at("out/" + name)), std::string::npos) << r.out;
    }
    ScratchFolder check;
    std::vector<std::string> left;
    for (const std::string& name : dir.entries())
        if (name == "out") left.push_back(name);
    EXPECT_EQ(left.size(), 1u);
    // Only the finished files are in the folder: no temporary names left.
    RunResult listing = runProgram("/bin/ls", {"-A", at("out")});
    // ls -A also lists names that start with a dot, which is how a hidden temporary file would
    // show up.
    EXPECT_EQ(listing.out, "take0-deessed.wav\ntake1-deessed.wav\ntake2-deessed.wav\ntake3-deessed.flac\n"
                           "take4-deessed.wav\n");
    // All good: status 0; --no-clobber skips what is there and writes the rest.
    ASSERT_EQ(::unlink(at("out/take4-deessed.wav").c_str()), 0);
    // Takes the broken file out again; it still stands at index 2. Five inputs remain, of which
    // take4 has just lost its output.
    arguments.erase(arguments.begin() + 2);
    arguments.insert(arguments.end(), {"--out-dir", at("out"), "--suffix", "-deessed", "-n", "--direct"});
    writeBytes(at("out/take0-deessed.wav"), "kept");
    const RunResult again = tool(arguments);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("5 files: 1 written, 4 skipped, 0 failed"), std::string::npos) << again.out;
    EXPECT_EQ(readBytes(at("out/take0-deessed.wav")), "kept");
    EXPECT_EQ(readAudio(at("out/take4-deessed.wav")).samples,
              readAudio(single.path("take4-deessed.wav")).samples);
}

TEST_F(DeessTool, ShowsOneProgressBarWithTimeLeftForAllFiles) {
    makeInput("a.wav", 2, 88200);
    makeInput("b.wav", 2, 88200);
    const RunResult r = runProgram(
        kTool, {at("a.wav"), at("b.wav"), "--out-dir", at("out"), "--direct", "--block", "16"}, true);
    ASSERT_EQ(r.status, 0) << r.err;
    // The end of the bar counts files as well as percent, so it proves that one bar covers the
    // whole batch.
    EXPECT_NE(r.err.find("] 100%  2/2 files  done"), std::string::npos) << r.err;
    // A bar for each file, or a message between two redraws, would put a line break into the
    // stream.
    EXPECT_EQ(r.err.find("\n"), std::string::npos) << "the bar redraws one line: " << r.err;
}

TEST_F(DeessTool, StreamsThroughStandardInputAndOutput) {
    makeInput("in.wav", 2, 30000);
    // WAV in through a pipe-like standard input, FLAC out on standard output; the summary moves to
    // the error stream so the audio stays clean.
    const RunResult r = runProgram(kTool, {"-", "-", "--format", "flac", "--direct"}, false, at("in.wav"));
    // Standard input is the WAV file itself, opened as descriptor 0, so this run does not go
    // through a pipe; a later test feeds real ones.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("standard input -> standard output"), std::string::npos) << r.err;
    // The captured output is raw FLAC data with zero bytes in it, which a std::string holds.
    // Summary text mixed into it would damage the stream that is read back next.
    writeBytes(at("streamed.flac"), r.out);
    ASSERT_TRUE(tool({at("in.wav"), at("file.flac"), "--direct"}).status == 0);
    const Audio streamed = readAudio(at("streamed.flac")), file = readAudio(at("file.flac"));
    EXPECT_EQ(streamed.samples, file.samples);
    // Two files that could not be read would also have equal, empty samples; this rules that out.
    EXPECT_GT(streamed.frames(), 0);
    // Only "-" alone means a stream: "./-" is a file of that name.
    ASSERT_EQ(tool({at("in.wav"), at("-"), "--direct", "-q"}).status, 0);
    // at() puts the folder in front, so the program sees a path that ends in \"/-\" and not the
    // lone dash that means a stream.
    EXPECT_EQ(readAudio(at("-")).frames(), 30000);
}

// One damaged input and the route it takes. frames also picks the check: a positive number has to
// match exactly and goes with the report of silenced samples, while 0 goes with files cut in half,
// whose length is known only roughly.
struct DamagedCase {
    const char* label;
    std::string input;  // in the scratch folder
    bool throughPipe;   // fed through a real pipe as standard input
    std::string output; // in the scratch folder
    std::vector<std::string> extra;
    std::string warning; // after "tzm-deess: warning: " and the input's name
    long frames;         // of the output; 0: about half the input (a file cut in two)
};

// Damaged input is rendered as far as it is sound, never reported as success (status 3), and never
// gives a non-finite sample: a truncated WAV and a truncated FLAC alike, from a file or a pipe, and
// a float file with NaN and infinity at known places, whose output is the render of the same file
// with those samples silent.
TEST_F(DeessTool, DamagedInputIsRenderedAsFarAsItIsSoundWithStatus3) {
    constexpr int kFloat = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    Audio damaged = makeSignal(2, 44100, 22050, kFloat);
    Audio silenced = damaged;
    // Marks one sample in both copies: the bad value goes into damaged and a zero into silenced.
    // Writing them together keeps silenced a true reference for what the render has to give.
    auto spoil = [&](long frame, int channel, double value) {
        damaged.samples[static_cast<size_t>(frame * 2 + channel)] = value;
        silenced.samples[static_cast<size_t>(frame * 2 + channel)] = 0.0;
    };
    for (long frame = 1000; frame < 1300; ++frame)
        spoil(frame, 0, std::nan(""));
    spoil(11025, 1, INFINITY);
    spoil(20000, 0, -INFINITY);
    ASSERT_TRUE(writeAudio(at("nan.wav"), damaged));
    ASSERT_TRUE(writeAudio(at("silenced.wav"), silenced));
    makeInput("in.wav", 2, 22050);
    ASSERT_TRUE(writeAudio(at("in.flac"), makeSignal(2, 44100, 22050, SF_FORMAT_FLAC | SF_FORMAT_PCM_16)));
    for (const char* name : {"in.wav", "in.flac"}) {
        const std::string bytes = readBytes(at(name));
        // name + 2 skips the letters \"in\", so in.wav becomes cut.wav and in.flac becomes
        // cut.flac. The first half of the bytes keeps the header, which still announces the full
        // length.
        writeBytes(at(std::string("cut") + (name + 2)), bytes.substr(0, bytes.size() / 2));
    }
    // The numbers follow from the spoiled places: 300 + 1 + 1 = 302 samples. Frame 1000 at 44100
    // Hz is at 0.023 s, 11025 at 0.250 s and 20000 at 0.454 s. Channels count from 1 in the text
    // but from 0 in spoil.
    const std::string places =
        "302 non-finite input samples (NaN or infinite) treated as silence, first at 0.023 s (channel 1, 300 "
        "frames), 0.250 s (channel 2, 1 frame), 0.454 s (channel 1, 1 frame)";
    const std::vector<DamagedCase> cases = {
        {"NaN and infinity to float", "nan.wav", false, "nan-float.wav", {}, "holds " + places, 22050},
        {"NaN and infinity to 16 bits",
         "nan.wav",
         false,
         "nan-16.wav",
         {"--sample-format", "pcm16"},
         "holds " + places,
         22050},
        {"NaN and infinity through a pipe", "nan.wav", true, "nan-pipe.wav", {}, "holds " + places, 22050},
        {"truncated WAV", "cut.wav", false, "cut-wav.wav", {}, "is truncated", 0},
        {"truncated FLAC", "cut.flac", false, "cut-flac.wav", {}, "is truncated", 0},
        {"truncated FLAC through a pipe",
         "cut.flac",
         true,
         "cut-pipe.flac",
         {"--format", "flac"},
         "is truncated",
         0},
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> arguments = {c.throughPipe ? "-" : at(c.input), at(c.output), "--direct"};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        RunSetup setup;
        // Without a pipe stdinBytes stays unset, and the program gets its input as a file name
        // instead of \"-\".
        if (c.throughPipe) setup.stdinBytes = readBytes(at(c.input));
        const RunResult r = runProgram(kTool, arguments, setup);
        EXPECT_EQ(r.status, 3) << r.err;
        // A file is named in quotes with its path, a stream in plain words without quotes.
        const std::string name = c.throughPipe ? "standard input" : "\"" + at(c.input) + "\"";
        EXPECT_NE(r.err.find("tzm-deess: warning: " + name + " " + c.warning), std::string::npos) << r.err;
        const Audio out = readAudio(at(c.output));
        if (c.frames > 0) {
            EXPECT_EQ(out.frames(), c.frames);
            EXPECT_NE(r.out.find("damaged:   " + places + "\n"), std::string::npos) << r.out;
        } else {
            // FLAC loses the frame (4096 samples here) that was cut through.
            EXPECT_NEAR(static_cast<double>(out.frames()), 22050 / 2.0, 4096);
        }
        EXPECT_TRUE(
            std::all_of(out.samples.begin(), out.samples.end(), [](double x) { return std::isfinite(x); }));
        // What the damaged samples would have given as silence, sample for sample.
        if (c.input == "nan.wav") {
            // The reference uses the same extra arguments, so dither and sample type match. It has
            // to end with status 0, which shows that silence alone is not taken for damage.
            std::vector<std::string> clean = {at("silenced.wav"), at("clean-" + c.output), "--direct"};
            clean.insert(clean.end(), c.extra.begin(), c.extra.end());
            const RunResult reference = tool(clean);
            ASSERT_EQ(reference.status, 0) << reference.err;
            EXPECT_EQ(out.samples, readAudio(at("clean-" + c.output)).samples);
        }
    }
    // A batch says which files were damaged, and its status tells a script as well.
    const RunResult batch = tool({at("in.wav"), at("nan.wav"), "--out-dir", at("batch"), "--direct"});
    // One sound and one damaged file give 3, although both outputs were written and none failed.
    EXPECT_EQ(batch.status, 3) << batch.err;
    EXPECT_NE(batch.out.find("2 files: 2 written, 0 skipped, 0 failed, 1 from damaged input"),
              std::string::npos)
        << batch.out;
    EXPECT_NE(batch.err.find("tzm-deess: warning: \"" + at("nan.wav") + "\" holds 302 non-finite"),
              std::string::npos)
        << batch.err;
}

TEST_F(DeessTool, FlacThroughARealPipeAndBetweenTwoRenderers) {
    ASSERT_TRUE(writeAudio(at("in.flac"), makeSignal(2, 44100, 30000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16)));
    ASSERT_EQ(tool({at("in.flac"), at("file.wav"), "--direct"}).status, 0);
    RunSetup setup;
    setup.stdinBytes = readBytes(at("in.flac"));
    const RunResult piped = runProgram(kTool, {"-", at("piped.wav"), "--direct"}, setup);
    ASSERT_EQ(piped.status, 0) << piped.err;
    // A pipe cannot be searched backwards, yet the input is whole, so no warning about a truncated
    // or damaged stream may appear.
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(readAudio(at("piped.wav")).samples, readAudio(at("file.wav")).samples);
    // The chain the README shows: the first renderer's FLAC, which announces no length, straight
    // into a second one.
    const std::string chain = kTool + " " + at("in.flac") + " - --format flac --direct -q --preset 2 | " +
                              kTool + " - " + at("twice.wav") + " --direct --preset 3";
    // A shell pipeline ends with the status of its last command, so a failure of the first
    // renderer would show in the error text or in the frame count instead. The first one runs with
    // -q because its summary would otherwise go to the error stream, which has to stay empty.
    const RunResult twice = runProgram("/bin/sh", {"-c", chain});
    ASSERT_EQ(twice.status, 0) << twice.err;
    EXPECT_EQ(twice.err, "");
    EXPECT_NE(twice.out.find("frames:    30000 "), std::string::npos) << twice.out;
    // The same two steps by way of a file. The file between them is FLAC because that is what the
    // pipe carried, so both chains round the samples in the same way at the same point.
    ASSERT_EQ(tool({at("in.flac"), at("once.flac"), "--direct", "--preset", "2"}).status, 0);
    ASSERT_EQ(tool({at("once.flac"), at("twice-files.wav"), "--direct", "--preset", "3"}).status, 0);
    EXPECT_EQ(readAudio(at("twice.wav")).samples, readAudio(at("twice-files.wav")).samples);
}

TEST_F(DeessTool, ALowSampleRateIsWarnedAboutInTheWordsOfWhatHappens) {
    ASSERT_TRUE(writeAudio(at("phone.wav"), makeSignal(1, 11025, 5000, kWav16)));
    const RunResult low = tool({at("phone.wav"), at("p.wav"), "--direct", "-q"});
    // The run has -q, so this also shows that quiet mode leaves warnings on.
    ASSERT_EQ(low.status, 0);
    // The spectrum ends at half the sample rate: 11025 / 2 = 5512.5, given as 5512 Hz.
    EXPECT_NE(
        low.err.find("warning: \"" + at("phone.wav") +
                     "\" runs at 11025 Hz: its spectrum ends at 5512 Hz, below most of the sibilance band"),
        std::string::npos)
        << low.err;
    EXPECT_NE(low.err.find("the de-esser works on the top of what is left"), std::string::npos) << low.err;
    makeInput("in.wav", 2, 22050);
    const RunResult fine = tool({at("in.wav"), at("f.wav"), "--direct"});
    // At 44100 Hz the warning must not appear, so the error stream stays empty.
    EXPECT_EQ(fine.err, "");
}

struct ShapeNoteCase {
    const char* label;
    int channels;
    std::vector<std::string> extra;
    const char* settings; // what the settings line ends with
};

// Mode forms mid and side of a stereo pair: for other files the summary says it does not apply.
TEST_F(DeessTool, TheSummarySaysWhenModeDoesNotApply) {
    // A note is expected where the preset's mode needs a pair and the file is none. Stereo gets no
    // note, and neither does mono with Left/Right, which already works channel by channel.
    const std::vector<ShapeNoteCase> cases = {
        {"mono, preset 7",
         1,
         {"--preset", "7"},
         "Mode Side (Mode does not apply to one channel: processed as mono)\n"},
        {"mono, preset 8",
         1,
         {"--preset", "8"},
         "Mode Mid/Side (Mode does not apply to one channel: processed as mono)\n"},
        {"three channels, preset 5",
         3,
         {"--preset", "5"},
         "Mode Mid (Mode does not apply: each of the 3 channels is de-essed on its own)\n"},
        {"stereo, preset 7", 2, {"--preset", "7"}, "Mode Side\n"},
        {"mono, preset 1: channel by channel is Left/Right", 1, {"--preset", "1"}, "Mode Left/Right\n"},
    };
    for (const ShapeNoteCase& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(writeAudio(at("in.wav"), makeSignal(c.channels, 44100, 8000, kWav16)));
        std::vector<std::string> arguments = {at("in.wav"), at("o.wav"), "--direct"};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        const RunResult r = tool(arguments);
        ASSERT_EQ(r.status, 0) << r.err;
        const size_t line = r.out.find("  settings:  ");
        ASSERT_NE(line, std::string::npos) << r.out;
        // Cuts out the line with its line break; the + 1 takes the break in. The expected texts
        // end in one too, so nothing may follow them on the line.
        const std::string settings = r.out.substr(line, r.out.find('\n', line) + 1 - line);
        // Compares only the end of the line, as many characters as the expected text has, because
        // the name and values before it differ from preset to preset.
        EXPECT_EQ(settings.substr(settings.size() - std::strlen(c.settings)), c.settings) << settings;
    }
    // Mono with a Side preset is the mono render of the same preset's other modes: Mode does nothing.
    ASSERT_TRUE(writeAudio(at("mono.wav"), makeSignal(1, 44100, 8000, kWav16)));
    ASSERT_EQ(tool({at("mono.wav"), at("side.wav"), "--direct", "--preset", "7"}).status, 0);
    ASSERT_EQ(tool({at("mono.wav"), at("lr.wav"), "--direct", "--preset", "7", "--mode", "lr"}).status, 0);
    // The summary's claim is checked on the samples: with one channel, Side and Left/Right have to
    // give the same file.
    EXPECT_EQ(readAudio(at("side.wav")).samples, readAudio(at("lr.wav")).samples);
}

// Whether the process has an unnamed file (O_TMPFILE) of folder open: its descriptor's link reads
// "FOLDER/#INODE (deleted)".
bool writesUnnamedFileIn(pid_t pid, const std::string& folder) {
    // /proc lists a process's open descriptors as links, so the renderer can be watched from
    // outside without its help.
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = ::opendir(fds.c_str());
    // The folder cannot be opened when the process is gone, which counts as not writing.
    if (dir == nullptr) return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        // readlink does not add a terminating zero. The array starts as zeros and one byte is held
        // back from the call, so the text is terminated even when the target fills the buffer.
        char target[4096] = {};
        const ssize_t length = ::readlink((fds + "/" + entry->d_name).c_str(), target, sizeof target - 1);
        // Entries that are no links, such as \".\" and \"..\", make readlink fail and are passed
        // over by the length check.
        if (length > 0 && std::string(target).rfind(folder + "/#", 0) == 0) found = true;
    }
    ::closedir(dir);
    return found;
}

// Waits (up to 60 s) until ready() holds, then sends the signal; false when the time ran out.
bool signalWhen(pid_t pid, int signal, const std::function<bool()>& ready) {
    // A steady clock, so that a change of the system's time cannot cut the wait short or stretch
    // it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        // The process id stays valid during the wait: the test helper reaps the child only after
        // the thread that calls this has ended, so the number cannot have passed to another
        // process.
        if (ready()) return ::kill(pid, signal) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// status is what the test helper reports: 128 plus the signal, so SIGINT (2) gives 130, SIGTERM
// (15) gives 143 and SIGKILL (9) gives 137. For a signal the program handles, it has to exit with
// that number itself.
struct SignalCase {
    const char* label;
    int signal;
    int status;
};

// A batch ended by a signal: the files finished before stay, the one being written leaves nothing
// (not even when the process is killed outright, since it has no name yet), an earlier result of
// the same name is untouched, and the status is the shell's 128 + the signal.
TEST_F(DeessTool, ASignalEndsABatchWithoutLeavingAnyPartialFile) {
    ASSERT_TRUE(writeAudio(at("short.wav"), makeSignal(2, 44100, 4410, kWav16)));
    // The long files last 20 s each. At 64 frames a block that is 13782 blocks, which leaves time
    // for the signal to arrive in the middle of one.
    for (const char* name : {"long1.wav", "long2.wav"})
        ASSERT_TRUE(writeAudio(at(name), makeSignal(2, 44100, 44100 * 20, kWav16)));
    const std::vector<SignalCase> cases = {
        {"Ctrl-C", SIGINT, 130},
        {"SIGTERM", SIGTERM, 143},
        {"SIGKILL", SIGKILL, 137},
    };
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string out = at(std::string("out-") + std::to_string(c.signal));
        ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
        // The first long file gets an earlier result under its output name, which has to stay
        // untouched because the signal arrives while its replacement is being written.
        writeBytes(out + "/long1.wav", "an earlier result the user keeps");
        bool sent = false;
        RunSetup setup;
        // Once the short file is finished and the first long one is being written.
        setup.whileRunning = [&](pid_t pid) {
            // sent is written on the watcher's thread and read after runProgram has returned; that
            // thread is joined before then, so no lock is needed. The condition needs an unnamed
            // file in the output folder, so it holds only where the file system supports them.
            sent = signalWhen(pid, c.signal,
                              [&] { return exists(out + "/short.wav") && writesUnnamedFileIn(pid, out); });
        };
        // One job at a time keeps the files in order: when a long file is being written, the short
        // one is finished. This is what makes the count \"1 of 3\" in the message certain.
        const RunResult r = runProgram(kTool,
                                       {at("short.wav"), at("long1.wav"), at("long2.wav"), "--out-dir", out,
                                        "-j", "1", "--direct", "--block", "64"},
                                       setup);
        // Without this check, a run that simply ended before the signal was sent would fail below
        // with misleading messages.
        ASSERT_TRUE(sent) << r.err;
        EXPECT_EQ(r.status, c.status) << r.err;
        // SIGKILL cannot be caught, so the program has no chance to print a message; the state of
        // the folder is checked for it all the same.
        if (c.signal != SIGKILL) {
            EXPECT_NE(r.err.find("interrupted; 1 of 3 files were finished, the others not written"),
                      std::string::npos)
                << r.err;
        }
        RunResult listing = runProgram("/bin/ls", {"-A", out});
        // long1.wav is the earlier result and short.wav the finished file. long2.wav must not
        // appear, and neither may a hidden name.
        EXPECT_EQ(listing.out, "long1.wav\nshort.wav\n");
        EXPECT_EQ(readBytes(out + "/long1.wav"), "an earlier result the user keeps");
        EXPECT_EQ(readAudio(out + "/short.wav").frames(), 4410);
    }
}

// Where the file system has no unnamed files, a killed run leaves a hidden partial file: a later run
// writing the same output names it and leaves it, as it leaves every file it did not make.
TEST_F(DeessTool, ALeftoverOfAKilledRunIsNamedAndKept) {
    makeInput();
    // The names follow the pattern of a dot, the output's name, \".tmp-\" and six characters. The
    // first two belong to the output and the report written below, the third to an output that
    // this run does not write.
    writeBytes(at(".o.wav.tmp-Ab12Cd"), "partial");
    writeBytes(at(".r.png.tmp-Xy34Zw"), "partial");
    writeBytes(at(".other.wav.tmp-Ab12Cd"), "another output's");
    const RunResult r = tool({at("in.wav"), at("o.wav"), "--direct", "--report", at("r.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* leftover : {".o.wav.tmp-Ab12Cd", ".r.png.tmp-Xy34Zw"}) {
        EXPECT_NE(
            r.err.find("tzm-deess: warning: \"" + at(leftover) +
                       "\" is a partial file an earlier run left when it was killed; it is not removed"),
            std::string::npos)
            << r.err;
        EXPECT_EQ(readBytes(at(leftover)), "partial");
    }
    // A leftover of another output is not this run's business, so it must not be mentioned.
    EXPECT_EQ(r.err.find("other.wav"), std::string::npos) << r.err;
    // The order is by bytes: \".o.wav\" comes before \".other\" because a dot sorts before the
    // letter t.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{".o.wav.tmp-Ab12Cd", ".other.wav.tmp-Ab12Cd",
                                                       ".r.png.tmp-Xy34Zw", "in.wav", "o.wav", "r.png"}));
}

TEST_F(DeessTool, OpusFromARateOpusLacksIsResampledTo48kHz) {
    ASSERT_TRUE(writeAudio(at("in.wav"), makeSignal(2, 44100, 44100, kWav16)));
    const RunResult r = tool({at("in.wav"), at("o.opus"), "--direct"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("note:      Opus takes 8, 12, 16, 24 or 48 kHz: the de-essed 44100 Hz signal is "
                         "resampled to 48000 Hz (libsoxr, high quality)"),
              std::string::npos)
        << r.out;
    const Audio opus = readAudio(at("o.opus"));
    EXPECT_EQ(opus.format & (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK), SF_FORMAT_OGG | SF_FORMAT_OPUS);
    EXPECT_EQ(opus.rate, 48000);
    // One second stays one second: 44100 frames at 44100 Hz become about 48000 at 48000 Hz. The
    // margin leaves room for what the encoder adds or trims at the ends.
    EXPECT_NEAR(static_cast<double>(opus.frames()), 48000.0, 1000.0);
    // The same second of sound: the 1 kHz tone stays at 1 kHz (about 2000 zero crossings a second in
    // a stretch without bursts) and keeps its level.
    ASSERT_TRUE(writeAudio(at("tone.wav"), Audio{1, 44100, kWav16, [] {
                                                     std::vector<double> s(44100);
                                                     for (size_t i = 0; i < s.size(); ++i)
                                                         s[i] =
                                                             0.25 * std::sin(2 * M_PI * 1000.0 * i / 44100);
                                                     return s;
                                                 }()}));
    // With the effect switched off, a change in level or pitch can come only from the resampling
    // and the encoder.
    ASSERT_EQ(tool({at("tone.wav"), at("tone.opus"), "--direct", "--active", "off"}).status, 0);
    const Audio tone = readAudio(at("tone.opus"));
    ASSERT_EQ(tone.rate, 48000);
    // Makes sure that the loop below, which reads up to sample 33999, stays inside the file.
    ASSERT_GT(tone.frames(), 40000);
    int crossings = 0;
    double power = 0;
    // Skips the start, where the codec and the resampler settle, and looks at half a second from
    // the middle.
    for (size_t i = 10000; i < 34000; ++i) {
        // Counts a change of sign between neighbours. A sine changes sign twice in a period, so
        // 500 periods give 1000 crossings; a signal resampled at the wrong ratio would give
        // another count.
        crossings += (tone.samples[i - 1] < 0) != (tone.samples[i] < 0);
        power += tone.samples[i] * tone.samples[i];
    }
    EXPECT_NEAR(crossings, 1000, 5) << "24000 samples at 48 kHz hold 500 periods of 1 kHz";
    // The root mean square of a sine is its peak divided by the square root of two, here 0.25 /
    // 1.414 = 0.177.
    EXPECT_NEAR(std::sqrt(power / 24000), 0.25 / std::sqrt(2.0), 0.01);
    // Rates Opus takes are written as they are.
    ASSERT_TRUE(writeAudio(at("in16.wav"), makeSignal(1, 16000, 16000, kWav16)));
    const RunResult direct = tool({at("in16.wav"), at("o16.opus"), "--direct"});
    ASSERT_EQ(direct.status, 0) << direct.err;
    EXPECT_EQ(direct.out.find("resampled"), std::string::npos) << direct.out;
    EXPECT_EQ(readAudio(at("o16.opus")).rate, 16000);
}

// A lossy file written by libsndfile with a bitrate mode and compression level, as an encoder
// the user had would have made it.
bool writeLossy(const std::string& path, const Audio& audio, int bitrateMode, double compression) {
    // The settings are given after the file is opened and before the first samples are written,
    // since they steer the encoder. A negative bitrateMode leaves the mode as libsndfile sets it.
    SF_INFO info{};
    info.channels = audio.channels;
    info.samplerate = audio.rate;
    info.format = audio.format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    if (bitrateMode >= 0) sf_command(file, SFC_SET_BITRATE_MODE, &bitrateMode, sizeof bitrateMode);
    sf_command(file, SFC_SET_COMPRESSION_LEVEL, &compression, sizeof compression);
    const bool ok = sf_writef_double(file, audio.samples.data(), audio.frames()) == audio.frames();
    return sf_close(file) == 0 && ok;
}

double kbitPerSecond(const std::string& path, double seconds) {
    // 240000 bytes over 10 s are 1920000 bits, or 192 kbit/s. The size of the whole file counts,
    // so headers and tags are included in the figure.
    return static_cast<double>(readBytes(path).size()) * 8.0 / 1000.0 / seconds;
}

// description has to stand at the end of a line in the summary, just before a closing bracket. The
// two limits apply to the size of the file actually written, so a summary that names one rate
// while the encoder uses another is caught.
struct LossyCase {
    const char* label;
    const char* input;
    const char* output;
    std::vector<std::string> extra;
    const char* description; // in the summary's output line
    double lowestKbps, highestKbps;
};

// Lossy outputs keep at least a lossy input's bitrate unless told otherwise, and --quality and
// --bitrate-mode choose.
TEST_F(DeessTool, LossyOutputKeepsTheInputsBitrateOrTheQualityAsked) {
    constexpr int kMp3 = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    // MP3 support depends on how libsndfile was built, so a tiny file is tried first and the whole
    // test is skipped when it cannot be written.
    if (!writeLossy(at("probe.mp3"), makeSignal(2, 44100, 4410, kMp3), SF_BITRATE_MODE_CONSTANT, 0.5))
        GTEST_SKIP() << "this libsndfile writes no MP3";
    // Ten seconds of noisy programme at 192 kbit/s constant: what an encoder gives for 192.
    Audio programme = makeSignal(2, 44100, 441000, kMp3);
    uint64_t seed = 1;
    for (double& x : programme.samples) {
        // A small generator with a fixed seed, so the noise is the same in each run. Unsigned
        // overflow wraps around by definition, which the formula relies on. The top 53 bits scaled
        // by 2^-53 give a number from 0 up to 1, and so noise of at most 0.025 either way.
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        x += 0.05 * (static_cast<double>(seed >> 11) * 0x1.0p-53 - 0.5);
    }
    // The formula turns a rate into a compression level, with 0 for 320 kbit/s and 1 for 32: (320
    // - 192) / 288 is about 0.444. The tiny amount taken off leans towards the higher rate, so
    // that rounding does not fall below 192.
    ASSERT_TRUE(
        writeLossy(at("in192.mp3"), programme, SF_BITRATE_MODE_CONSTANT, (320.0 - 192.0) / 288.0 - 1e-9));
    // The rows that keep the input's bitrate depend on this file really having it, so the test
    // stops here when the encoder gave something else.
    ASSERT_NEAR(kbitPerSecond(at("in192.mp3"), 10.0), 192.0, 5.0);
    // The same programme is also saved as WAV, an input with no bitrate to keep, for the rows that
    // choose a quality.
    programme.format = kWav16;
    ASSERT_TRUE(writeAudio(at("in.wav"), programme));
    // The limits are narrow where the rate is constant and wide where the encoder may vary it with
    // the sound, as with average MP3, Vorbis and the highest Opus quality.
    const std::vector<LossyCase> cases = {
        {"MP3 keeps 192 kbit/s", "in192.mp3", "o.mp3", {}, "constant 192 kbit/s", 185, 200},
        {"MP3 at quality 2, constant",
         "in.wav",
         "q2.mp3",
         {"--quality", "2", "--bitrate-mode", "constant"},
         "constant 96 kbit/s",
         90,
         102},
        {"MP3 average",
         "in192.mp3",
         "avg.mp3",
         {"--bitrate-mode", "average"},
         "average 192 kbit/s",
         150,
         230},
        {"Vorbis keeps at least 192 kbit/s",
         "in192.mp3",
         "o.ogg",
         {},
         "quality 6 (about 192 kbit/s)",
         150,
         400},
        {"Vorbis at quality 1",
         "in.wav",
         "q1.ogg",
         {"--quality", "1"},
         "quality 1 (about 80 kbit/s)",
         40,
         120},
        {"Opus keeps about 192 kbit/s", "in192.mp3", "o.opus", {}, "187 kbit/s", 170, 210},
        {"Opus at quality 10", "in.wav", "q10.opus", {"--quality", "10"}, "512 kbit/s", 300, 530},
    };
    for (const LossyCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> arguments = {at(c.input), at(c.output), "--direct"};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        const RunResult r = tool(arguments);
        ASSERT_EQ(r.status, 0) << r.err;
        // The bracket and line break after the description make sure that it ends the line, so
        // nothing may be added after the rate.
        EXPECT_NE(r.out.find(std::string(c.description) + ")\n"), std::string::npos) << r.out;
        const double measured = kbitPerSecond(at(c.output), 10.0);
        EXPECT_GE(measured, c.lowestKbps);
        EXPECT_LE(measured, c.highestKbps);
    }
    const std::vector<BadCase> refused = {
        {"quality of a lossless file",
         {"@in.wav", "@o.wav", "--quality", "5"},
         2,
         "--quality applies to MP3"},
        {"quality out of range", {"@in.wav", "@o.mp3", "--quality", "11"}, 2, "--quality 11 is out of range"},
        {"bitrate mode of Vorbis",
         {"@in.wav", "@o2.ogg", "--bitrate-mode", "constant"},
         2,
         "--bitrate-mode applies to MP3 only"},
        {"bitrate mode", {"@in.wav", "@o.mp3", "--bitrate-mode", "cbr"}, 2, "--bitrate-mode takes constant"},
    };
    for (const BadCase& c : refused) {
        SCOPED_TRACE(c.label);
        const RunResult r = tool(inFolder(dir, c.arguments));
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // o2.ogg is named by the Vorbis row alone; no other row of the test writes it, so it must
        // not exist after any of them.
        EXPECT_FALSE(exists(at("o2.ogg")));
    }
}

TEST_F(DeessTool, ABatchSaysOnceWhichSettingsEveryFileGets) {
    makeInput("a.wav");
    makeInput("b.wav");
    const RunResult byDefault = tool({at("a.wav"), at("b.wav"), "--out-dir", at("o1"), "--direct"});
    ASSERT_EQ(byDefault.status, 0) << byDefault.err;
    // Position 0 makes rfind match only at the very start, so the settings have to come before the
    // lines about single files.
    EXPECT_EQ(
        byDefault.out.rfind("settings:  preset 1 \"Male Vocals Smooth\" (the default: no --preset or "
                            "--reduction given), S-Reduction 10.70, Active On, Auto Threshold On, Filter "
                            "Male, Mode Left/Right\n",
                            0),
        0u)
        << byDefault.out;
    const RunResult chosen = tool(
        {at("a.wav"), at("b.wav"), "--out-dir", at("o2"), "--direct", "--preset", "4", "--reduction", "3"});
    ASSERT_EQ(chosen.status, 0) << chosen.err;
    // A reduction given with a preset replaces that one value: preset 4 is listed with 15.90, and
    // here the line has to show 3.00 under the preset's name.
    EXPECT_EQ(chosen.out.rfind("settings:  preset 4 \"Female Vocals Smoother\", S-Reduction 3.00, ", 0), 0u)
        << chosen.out;
    EXPECT_EQ(tool({at("a.wav"), at("b.wav"), "--out-dir", at("o3"), "--direct", "-q"}).out, "");
}

// A folder of files gets one picture per file, named after its output, and the table says where.
TEST_F(DeessTool, ABatchWithReportsDrawsOnePicturePerFile) {
    makeInput("take1.wav", 2, 22050);
    makeInput("take2.wav", 1, 22050);
    ASSERT_TRUE(writeAudio(at("take3.flac"), makeSignal(2, 48000, 24000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16)));
    const RunResult r = tool({at("take1.wav"), at("take2.wav"), at("take3.flac"), "--out-dir", at("out"),
                              "--suffix", "-ds", "--report", at("pictures"), "--direct"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name : {"take1-ds", "take2-ds", "take3-ds"}) {
        SCOPED_TRACE(name);
        uint32_t width = 0, height = 0;
        // The picture's name is the output's name with its suffix but without its ending, so
        // take3-ds.flac gets take3-ds.png.
        EXPECT_TRUE(pngSize(readBytes(at(std::string("pictures/") + name + ".png")), width, height));
        EXPECT_EQ(width, 1200u);
        EXPECT_NE(r.out.find("report " + at(std::string("pictures/") + name + ".png")), std::string::npos)
            << r.out;
    }
    EXPECT_EQ(runProgram("/bin/ls", {"-A", at("pictures")}).out,
              "take1-ds.png\ntake2-ds.png\ntake3-ds.png\n");
    // Two outputs of one name but other containers would share a picture: refused before anything is written.
    makeInput("take1.aiff", 2, 2000);
    // Without a suffix the outputs would be take1.wav and take1.aiff, two different files, but
    // both would ask for take1.png. makeInput writes WAV data whatever the name, which does not
    // matter here, since the clash lies in the names.
    const RunResult clash = tool({at("take1.wav"), at("take1.aiff"), "--out-dir", at("out2"), "--report",
                                  at("pictures2"), "--direct"});
    EXPECT_EQ(clash.status, 2);
    EXPECT_NE(clash.err.find("would both be written to \"" + at("pictures2/take1.png") + "\""),
              std::string::npos)
        << clash.err;
}

// The summary lists the moments of largest reduction with their times, in minutes and seconds.
TEST_F(DeessTool, TheMomentsOfLargestReductionAreListedWithTheirTimes) {
    // 90 s of a quiet 1 kHz tone with one sibilant burst of 100 ms at 1:10.
    constexpr int kRate = 22050;
    // 22050 * 90 = 1984500 mono samples. The low rate keeps a file of this length small, and the 7
    // kHz burst still fits below half the rate, 11025 Hz.
    Audio audio{1, kRate, kWav16, std::vector<double>(static_cast<size_t>(kRate) * 90)};
    for (size_t i = 0; i < audio.samples.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The burst adds to the tone from 70.0 to 70.1 s, which is 1:10 in minutes and seconds.
        // The quiet tone before and after it gives no other moment of like size.
        audio.samples[i] = 0.1 * std::sin(2 * M_PI * 1000 * t) +
                           (t >= 70.0 && t < 70.1 ? 0.5 * std::sin(2 * M_PI * 7000 * t) : 0.0);
    }
    ASSERT_TRUE(writeAudio(at("in.wav"), audio));
    const RunResult r = tool({at("in.wav"), at("o.wav"), "--direct", "--report", at("r.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The text stops after the dot, so the fraction of the second is left open. From here on the
    // name at means this position and hides the fixture's helper.
    const size_t at = r.out.find("  largest at: 1:10.");
    EXPECT_NE(at, std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" dB)", at), std::string::npos) << r.out;
}

TEST_F(DeessTool, APlugInNamedWithoutAFolderIsTheOneInTheCurrentFolder) {
    if (kPlugin.empty()) GTEST_SKIP() << "the plug-in is not part of this build";
    makeInput();
    ASSERT_EQ(::mkdir(at("here").c_str(), 0755), 0);
    // Not in the current folder: refused, although a loader would find such a name elsewhere.
    const RunResult missing =
        runProgram(kTool, {at("in.wav"), at("o.wav"), "--plugin", "TZMDeEsser.so"}, false, "", at("here"));
    // The child's current folder is \"here\", while the audio files are given with full paths, so
    // what is missing can only be the plug-in.
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot read the plug-in \"TZMDeEsser.so\" in the current folder"),
              std::string::npos)
        << missing.err;
    // A copy of the real plug-in under another name, so finding it cannot be the work of a search
    // for the usual name.
    writeBytes(at("here/copy.so"), readBytes(kPlugin));
    const RunResult found =
        runProgram(kTool, {at("in.wav"), at("o.wav"), "--plugin", "copy.so"}, false, "", at("here"));
    ASSERT_EQ(found.status, 0) << found.err;
    // The summary has to give the full path, although the command line held just the file's name.
    EXPECT_NE(found.out.find("engine:    plug-in " + at("here/copy.so")), std::string::npos) << found.out;
}

TEST_F(DeessTool, TellsItsVersionAndKeepsAnOutputWithNoClobber) {
    const RunResult version = tool({"--version"});
    EXPECT_EQ(version.status, 0);
    // TZM_VERSION joins the literals beside it at compile time, so it has to be a string literal.
    // The space after it keeps a longer version number from matching.
    EXPECT_EQ(version.out.rfind("tzm-deess " TZM_VERSION " ", 0), 0u) << version.out;
    makeInput();
    writeBytes(at("o.wav"), "kept");
    const RunResult kept = tool({at("in.wav"), at("o.wav"), "--direct", "--no-clobber"});
    // Leaving an existing output alone is what was asked for, so it counts as success; the note
    // about it goes to the error stream.
    EXPECT_EQ(kept.status, 0);
    EXPECT_NE(kept.err.find("exists; left as it is (--no-clobber)"), std::string::npos) << kept.err;
    EXPECT_EQ(readBytes(at("o.wav")), "kept");
    // The short form -n does not get in the way of an output that does not exist yet.
    EXPECT_EQ(tool({at("in.wav"), at("new.wav"), "--direct", "-n"}).status, 0);
    EXPECT_EQ(readAudio(at("new.wav")).frames(), 22050);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.wav", "new.wav", "o.wav"}));
}

TEST_F(DeessTool, ALongFileGetsAReportWithEnvelopes) {
    // 15 s: more 10 ms windows than the plot has pixel columns.
    ASSERT_TRUE(writeAudio(at("long.wav"), makeSignal(2, 22050, 22050 * 15, kWav16)));
    // 15 s hold 1500 windows of 10 ms, more than the picture's full width of 1200 pixels, so
    // several windows have to share a column. --delta is added so that the report is also drawn
    // when the difference is what gets written.
    const RunResult r = tool({at("long.wav"), at("o.wav"), "--direct", "--report", at("r.png"), "--delta"});
    ASSERT_EQ(r.status, 0) << r.err;
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(pngSize(readBytes(at("r.png")), width, height));
    EXPECT_EQ(width, 1200u);
    EXPECT_NE(r.out.find("reducing:  "), std::string::npos) << r.out;
}

} // namespace
