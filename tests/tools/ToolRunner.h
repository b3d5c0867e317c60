// Helpers for the tzm-deess tests: run the built program with arguments and capture its output and
// exit status, a private scratch folder per test, and small audio files written and read back with
// libsndfile.
#pragma once

#include <sndfile.h>

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct RunResult {
    int status = -1; // exit status, or 128 + signal number
    std::string out;
    std::string err;
};

// Runs the program at path with the arguments (no shell), stdin from /dev/null or the file
// stdinPath. With stderrOnTerminal the program's stderr is a pseudo-terminal, as in an interactive
// shell; folder (when given) is its current folder.
RunResult runProgram(const std::string& path, const std::vector<std::string>& arguments,
                     bool stderrOnTerminal = false, const std::string& stdinPath = "",
                     const std::string& folder = "");

// A run with its standard input fed through a real pipe (stdinBytes), and whileRunning called on
// a thread of its own with the program's process id while the program runs (to signal it).
struct RunSetup {
    std::optional<std::string> stdinBytes;
    std::function<void(pid_t)> whileRunning;
};
RunResult runProgram(const std::string& path, const std::vector<std::string>& arguments,
                     const RunSetup& setup);

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::string path(const std::string& name) const { return folder + "/" + name; }
    // Names in the folder, sorted (dot files included).
    std::vector<std::string> entries() const;

private:
    std::string folder;
    bool made = false; // mkdtemp made it: only then is it ours to remove
};

struct Audio {
    int channels = 0;
    int rate = 0;
    int format = 0;
    std::vector<double> samples; // interleaved
    long frames() const { return channels > 0 ? static_cast<long>(samples.size()) / channels : 0; }
};

// A test signal: per channel a different mix of a 1 kHz tone and a 7 kHz burst, at a level that
// the de-esser works on.
Audio makeSignal(int channels, int rate, long frames, int format);
bool writeAudio(const std::string& path, const Audio& audio);
Audio readAudio(const std::string& path); // channels 0 when unreadable

std::string readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::string& bytes);
bool exists(const std::string& path);
