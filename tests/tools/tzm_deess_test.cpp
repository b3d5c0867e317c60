// The offline renderer as its users meet it: the built tzm-deess program run with real files.
// Bad input must give a clear message and a non-zero status and leave the folder as it was; good
// input must give a complete file of the same shape; the plug-in route must give the same samples
// as the linked effect.
#include "ToolRunner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::string kTool = TZM_DEESS_PATH;
const std::string kPlugin = TZM_PLUGIN_PATH; // empty when the plug-in is not part of this build
const std::string kSpeech = TZM_FIXTURE_DIR "/sibilant-speech.wav";

constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

class DeessTool : public ::testing::Test {
protected:
    RunResult tool(const std::vector<std::string>& arguments) { return runProgram(kTool, arguments); }
    std::string at(const std::string& name) const { return dir.path(name); }
    // A short stereo input, enough for every path of the program to run.
    void makeInput(const std::string& name = "in.wav", int channels = 2, long frames = 22050) {
        ASSERT_TRUE(writeAudio(at(name), makeSignal(channels, 44100, frames, kWav16)));
    }
    ScratchFolder dir;
};

// Replaces a leading '@' by the scratch folder.
std::vector<std::string> inFolder(const ScratchFolder& dir, const std::vector<std::string>& arguments) {
    std::vector<std::string> result;
    for (const std::string& a : arguments)
        result.push_back(!a.empty() && a[0] == '@' ? dir.path(a.substr(1)) : a);
    return result;
}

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
    writeBytes(at("truncated.wav"), readBytes(at("in.wav")).substr(0, 30));
    writeBytes(at("o.wav"), "an earlier result the user keeps");
    ASSERT_EQ(::mkdir(at("sub").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(at("in.wav").c_str(), at("link.wav").c_str()), 0);
    ASSERT_EQ(::link(at("in.wav").c_str(), at("hard.wav").c_str()), 0);
    const std::string input = readBytes(at("in.wav"));
    const std::vector<std::string> before = dir.entries();

    const std::vector<BadCase> cases = {
        {"missing input", {"@missing.wav", "@o.wav"}, 1, "cannot read \""},
        {"text file", {"@text.wav", "@o.wav"}, 1, "as audio"},
        {"truncated header", {"@truncated.wav", "@o.wav"}, 1, "as audio"},
        {"folder as input", {"@sub", "@o.wav"}, 1, "is a folder"},
        {"nine channels", {"@nine.wav", "@o.wav"}, 1, "has 9 channels; the de-esser takes 1 to 8"},
        {"preset number", {"@in.wav", "@o.wav", "--preset", "9"}, 2, "unknown preset 9"},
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
        {"container", {"@in.wav", "@o.wav", "--format", "mp3"}, 2, "--format takes wav, aiff or flac"},
        {"sample format", {"@in.wav", "@o.wav", "--sample-format", "pcm8"}, 2, "--sample-format takes"},
        {"flac floats",
         {"@in.wav", "@o.wav", "--format", "flac", "--sample-format", "float"},
         2,
         "cannot hold"},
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
        {"report is input", {"@in.wav", "@o.wav", "--report", "@in.wav"}, 2, "the report \""},
        {"report is output", {"@in.wav", "@o.wav", "--report", "@o.wav"}, 2, "the report and the output"},
        {"output folder missing", {"@in.wav", "@nowhere/o.wav"}, 1, "does not exist"},
        {"output is a folder", {"@in.wav", "@sub"}, 1, "is a folder"},
        {"output is a device", {"@in.wav", "/dev/null"}, 1, "is not a regular file"},
        {"report is a device", {"@in.wav", "@o.wav", "--report", "/dev/null"}, 1, "is not a regular file"},
        {"report folder missing", {"@in.wav", "@o.wav", "--report", "@nowhere/r.png"}, 1, "does not exist"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.label);
        const RunResult r = tool(inFolder(dir, c.arguments));
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.rfind("tzm-deess: ", 0), 0u) << r.err;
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
    for (size_t i = bytes.size() / 3; i < bytes.size() * 2 / 3; ++i)
        bytes[i] = static_cast<char>(0xFF);
    writeBytes(at("in.flac"), bytes);
    writeBytes(at("o.flac"), "kept");
    const std::vector<std::string> before = dir.entries();
    const RunResult r = tool({at("in.flac"), at("o.flac"), "--direct", "--report", at("r.png")});
    if (r.status == 0) GTEST_SKIP() << "libsndfile decoded the damaged stream without an error";
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("failed"), std::string::npos) << r.err;
    EXPECT_EQ(dir.entries(), before);
    EXPECT_EQ(readBytes(at("o.flac")), "kept");
}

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
        {"mono WAV", 1, 44100, kWav16, {"--preset", "0"}, 0},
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
        const std::string in = folder.path("in"), out = folder.path("out");
        const long frames = c.rate / 4 + 7;
        ASSERT_TRUE(writeAudio(in, makeSignal(c.channels, c.rate, frames, c.format)));
        std::vector<std::string> arguments = {in, out, "--direct"};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        const RunResult r = tool(arguments);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const Audio result = readAudio(out);
        EXPECT_EQ(result.channels, c.channels);
        EXPECT_EQ(result.rate, c.rate);
        EXPECT_EQ(result.frames(), frames);
        EXPECT_EQ(result.format & (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK),
                  c.expectedFormat != 0 ? c.expectedFormat : c.format);
        EXPECT_NE(r.out.find("frames:    " + std::to_string(frames) + " "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("rate:      " + std::to_string(c.rate) + " Hz"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("channels:  " + std::to_string(c.channels) + "\n"), std::string::npos) << r.out;
        EXPECT_EQ(folder.entries(), (std::vector<std::string>{"in", "out"}));
    }
}

TEST_F(DeessTool, ReplacesAnExistingOutputAndWritesThroughASymbolicLink) {
    makeInput();
    writeBytes(at("old.wav"), "an older render");
    ASSERT_EQ(::symlink(at("old.wav").c_str(), at("current.wav").c_str()), 0);
    const RunResult r = tool({at("in.wav"), at("current.wav"), "--direct"});
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat link {};
    ASSERT_EQ(::lstat(at("current.wav").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_EQ(readAudio(at("old.wav")).frames(), 22050);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"current.wav", "in.wav", "old.wav"}));
}

// Width and height from the PNG header (signature, then the IHDR chunk).
bool pngSize(const std::string& bytes, uint32_t& width, uint32_t& height) {
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0)
        return false;
    auto be32 = [&](size_t at) {
        return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
               (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
    };
    width = be32(16);
    height = be32(20);
    return true;
}

double largestReduction(const std::string& summary) {
    const std::string label = "largest reduction: ";
    const size_t at = summary.find(label);
    if (at == std::string::npos) return -1.0;
    return std::strtod(summary.c_str() + at + label.size(), nullptr);
}

TEST_F(DeessTool, SibilantSpeechWithTheFirstPresetIsReducedAndReported) {
    std::vector<std::string> arguments = {kSpeech, at("out.wav"), "--preset",
                                          "0",     "--report",    at("report.png")};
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
    EXPECT_NE(out.samples, in.samples);
}

TEST_F(DeessTool, ListsTheNineFactoryPresets) {
    const RunResult r = tool({"--list-presets"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0  Male Vocals Smooth\n"
                     "1  Female Vocals Smooth\n"
                     "2  Male Vocals Smoother\n"
                     "3  Female Vocals Smoother\n"
                     "4  Choir M only\n"
                     "5  Kids Choir M only\n"
                     "6  Drum Overheads S only\n"
                     "7  Mastering MS De-Esser\n"
                     "8  Rock Mastering M only\n");
    const RunResult byName = tool({kSpeech, at("o.wav"), "--direct", "--preset", "drum overheads s only"});
    EXPECT_EQ(byName.status, 0) << byName.err;
    EXPECT_NE(byName.out.find("preset 6 \"Drum Overheads S only\""), std::string::npos) << byName.out;
}

TEST_F(DeessTool, ShowsAProgressBarOnlyOnATerminal) {
    makeInput("in.wav", 2, 88200);
    const RunResult terminal =
        runProgram(kTool, {at("in.wav"), at("a.wav"), "--direct", "--block", "64"}, true);
    ASSERT_EQ(terminal.status, 0) << terminal.err;
    EXPECT_NE(terminal.err.find("\r[####"), std::string::npos) << terminal.err;
    EXPECT_NE(terminal.err.find("] 100%"), std::string::npos) << terminal.err;
    EXPECT_NE(terminal.out.find("frames:    88200"), std::string::npos);
    const RunResult quiet = runProgram(kTool, {at("in.wav"), at("b.wav"), "--direct", "--quiet"}, true);
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, "");
}

TEST_F(DeessTool, HelpNamesTheOptionsAndTheMeterTwin) {
    const RunResult r = tool({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* text :
         {"Usage: tzm-deess IN OUT [options]", "--preset N|NAME", "--list-presets", "--reduction",
          "--mode lr|mid|side|ms", "--filter male|female", "--auto-threshold on|off", "--active on|off",
          "--block N", "--double", "--report FILE.png", "--plugin PATH", "second instance"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
}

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
    const std::vector<SameCase> cases = {
        {"speech, preset 0, float", 0, {"--preset", "0", "--sample-format", "float"}},
        {"speech, preset 0, double", 0, {"--preset", "0", "--double", "--sample-format", "double"}},
        {"stereo mid/side, odd blocks",
         2,
         {"--preset", "7", "--block", "317", "--double", "--sample-format", "double"}},
        {"stereo side, fixed reference",
         2,
         {"--mode", "side", "--reduction", "20", "--auto-threshold", "off", "--sample-format", "float"}},
        {"eight channels, female",
         8,
         {"--filter", "female", "--reduction", "15.5", "--sample-format", "double"}},
        {"mono, switched off",
         1,
         {"--preset", "1", "--active", "off", "--block", "64", "--sample-format", "float"}},
    };
    for (const SameCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string in = c.channels == 0 ? kSpeech
                                               : at(c.channels == 2   ? "stereo.wav"
                                                    : c.channels == 8 ? "eight.wav"
                                                                      : "mono.wav");
        std::vector<std::string> viaPlugin = {in, at("plugin.wav"), "--plugin", kPlugin};
        std::vector<std::string> direct = {in, at("direct.wav"), "--direct"};
        viaPlugin.insert(viaPlugin.end(), c.extra.begin(), c.extra.end());
        direct.insert(direct.end(), c.extra.begin(), c.extra.end());
        const RunResult p = tool(viaPlugin), d = tool(direct);
        ASSERT_EQ(p.status, 0) << p.err;
        ASSERT_EQ(d.status, 0) << d.err;
        EXPECT_NE(p.out.find("engine:    plug-in"), std::string::npos) << p.out;
        const Audio a = readAudio(at("plugin.wav")), b = readAudio(at("direct.wav"));
        ASSERT_EQ(a.frames(), b.frames());
        ASSERT_GT(a.frames(), 0);
        size_t differing = 0;
        for (size_t i = 0; i < a.samples.size(); ++i)
            differing += a.samples[i] != b.samples[i];
        EXPECT_EQ(differing, 0u);
        EXPECT_EQ(largestReduction(p.out), largestReduction(d.out));
    }
}

} // namespace
