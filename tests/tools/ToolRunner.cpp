// Process spawning with pipes, scratch folders and libsndfile helpers for the renderer tests.
#include "ToolRunner.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

// Runs a program as a child process, gathers what it prints and how it ends, and gives tests
// scratch folders and audio or byte files to work on. Both runProgram overloads end in
// spawnAndCollect, which wires descriptors 0, 1 and 2, spawns the child, may start one thread that
// feeds its input and one that runs a callback, then drains both output streams before it reaps
// the child. The audio helpers move interleaved doubles between an Audio and libsndfile, so a
// generated signal can be written, rendered by a program and compared sample by sample.
extern char** environ;

namespace {

// A pseudo-terminal pair standing in for errPipe: [0] the master the test reads, [1] the slave.
bool openTerminal(int ends[2]) {
    ends[0] = ::posix_openpt(O_RDWR | O_NOCTTY);
    // The slave end can be opened only after grantpt and unlockpt have succeeded on the master.
    if (ends[0] < 0 || ::grantpt(ends[0]) != 0 || ::unlockpt(ends[0]) != 0) return false;
    const char* name = ::ptsname(ends[0]);
    ends[1] = name != nullptr ? ::open(name, O_RDWR | O_NOCTTY) : -1;
    return ends[1] >= 0;
}

} // namespace

namespace {

// The status stays -1 with empty output when a pipe cannot be made or the spawn fails, a value
// that neither an exit status nor 128 plus a signal can take.
RunResult spawnAndCollect(const std::string& path, const std::vector<std::string>& arguments,
                          bool stderrOnTerminal, const std::string& stdinPath, const std::string& folder,
                          const RunSetup& setup) {
    RunResult result;
    int outPipe[2], errPipe[2], inPipe[2] = {-1, -1};
    if (::pipe(outPipe) != 0 || !(stderrOnTerminal ? openTerminal(errPipe) : ::pipe(errPipe) == 0))
        return result;
    // Close-on-exec matters for the write end: a child that inherited it would hold its own input
    // open and wait for an end of file that cannot come. The copy that dup2 puts on descriptor 0
    // does not carry the flag.
    if (setup.stdinBytes && ::pipe2(inPipe, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (setup.stdinBytes)
        posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, stdinPath.empty() ? "/dev/null" : stdinPath.c_str(),
                                         O_RDONLY, 0);
    // File actions run in the order they are added, so a relative stdinPath is still resolved
    // against the caller's folder, before the change to the child's.
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns the error number itself, so 0 means the child was started.
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    // The parent's write ends are closed right after the spawn; while one stays open here, the
    // read loop below would not see the end of that stream.
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    std::thread feeder, watcher;
    if (setup.stdinBytes) {
        ::close(inPipe[0]);
        // The feeder thread takes over this descriptor and closes it after the last byte, which is
        // the end of file the program waits for.
        const int end = inPipe[1];
        if (spawned == 0)
            // In pieces, as a program upstream in a pipeline writes.
            feeder = std::thread([end, &setup] {
                // A program that stops reading gives EPIPE here, not a signal to the test.
                sigset_t pipeSignal;
                sigemptyset(&pipeSignal);
                sigaddset(&pipeSignal, SIGPIPE);
                pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
                const std::string& bytes = *setup.stdinBytes;
                for (size_t done = 0; done < bytes.size();) {
                    // 10000 bytes go out as 4096, 4096 and 1808 when each write is taken whole; a
                    // shorter write just moves done by what was accepted.
                    const ssize_t put =
                        ::write(end, bytes.data() + done, std::min<size_t>(4096, bytes.size() - done));
                    if (put <= 0) break;
                    done += static_cast<size_t>(put);
                }
                ::close(end);
            });
        else
            ::close(end);
    }
    if (spawned == 0 && setup.whileRunning) watcher = std::thread([pid, &setup] { setup.whileRunning(pid); });
    if (spawned == 0) {
        // Both streams are watched at once: reading one to its end first could leave the program
        // blocked on the other when that pipe is full.
        pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
        std::string* sinks[2] = {&result.out, &result.err};
        int open = 2;
        while (open > 0) {
            if (::poll(fds, 2, -1) < 0) break;
            for (int i = 0; i < 2; ++i) {
                // Any event counts, not just POLLIN: a closed writer shows up as a hang-up, and
                // the read that follows then gives no data and ends that stream.
                if (fds[i].fd < 0 || fds[i].revents == 0) continue;
                char buffer[4096];
                const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
                if (got > 0)
                    sinks[i]->append(buffer, static_cast<size_t>(got));
                else {
                    // poll skips entries with a negative descriptor, so a finished stream no
                    // longer wakes the loop.
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
        // The watcher may still look at the process: it is reaped only after the watcher is done.
        if (watcher.joinable()) watcher.join();
        int status = 0;
        ::waitpid(pid, &status, 0);
        // An exit keeps its own number, while SIGTERM (15) becomes 143, as a shell reports it.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Joined after the draining, since the program may stop reading its input until its output has
    // been taken. The thread refers to setup, so it must end before this function returns.
    if (feeder.joinable()) feeder.join();
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    return result;
}

} // namespace

RunResult runProgram(const std::string& path, const std::vector<std::string>& arguments,
                     bool stderrOnTerminal, const std::string& stdinPath, const std::string& folder) {
    return spawnAndCollect(path, arguments, stderrOnTerminal, stdinPath, folder, RunSetup{});
}

RunResult runProgram(const std::string& path, const std::vector<std::string>& arguments,
                     const RunSetup& setup) {
    return spawnAndCollect(path, arguments, false, "", "", setup);
}

ScratchFolder::ScratchFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/tzm-deess-test-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    made = ::mkdtemp(buffer.data()) != nullptr;
    folder = made ? buffer.data() : "/tmp";
}

// The whole folder with what the tests left in it (batch folders of outputs and reports included);
// never the shared folder it stands in for when it could not be made. remove_all does not follow
// symbolic links.
ScratchFolder::~ScratchFolder() {
    if (!made) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

std::vector<std::string> ScratchFolder::entries() const {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
    }
    // readdir gives no fixed order; sorting lets tests compare the names with a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

Audio makeSignal(int channels, int rate, long frames, int format) {
    Audio audio;
    audio.channels = channels;
    audio.rate = rate;
    audio.format = format;
    audio.samples.resize(static_cast<size_t>(channels) * static_cast<size_t>(frames));
    const double pi = 3.14159265358979323846;
    for (long i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        // 7 kHz bursts of 50 ms every 200 ms over a steady 1 kHz tone.
        const bool burst = std::fmod(t, 0.2) < 0.05;
        for (int c = 0; c < channels; ++c) {
            const double tone = 0.2 * std::sin(2 * pi * 1000 * t + c);
            // The burst frequency is held below half the sample rate: at 8000 Hz it is 3200 Hz,
            // not 7000. Level grows with the channel number, so with eight channels the last one
            // peaks at no more than 0.2 + 0.65 = 0.85.
            const double hiss =
                burst ? (0.3 + 0.05 * c) * std::sin(2 * pi * std::min(7000.0, 0.4 * rate) * t) : 0.0;
            audio.samples[static_cast<size_t>(i * channels + c)] = tone + hiss;
        }
    }
    return audio;
}

bool writeAudio(const std::string& path, const Audio& audio) {
    SF_INFO info{};
    info.channels = audio.channels;
    info.samplerate = audio.rate;
    info.format = audio.format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    const bool ok = sf_writef_double(file, audio.samples.data(), audio.frames()) == audio.frames();
    // The close comes first in the condition, so the file is closed even after a short write, and
    // an error while closing also counts as failure.
    return sf_close(file) == 0 && ok;
}

Audio readAudio(const std::string& path) {
    Audio audio;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return audio;
    audio.channels = info.channels;
    audio.rate = info.samplerate;
    audio.format = info.format;
    // Block by block: a stream written through a pipe announces no length.
    std::vector<double> block(4096 * static_cast<size_t>(info.channels));
    // libsndfile counts frames here, so a read of 100 stereo frames appends 200 samples.
    for (sf_count_t got; (got = sf_readf_double(file, block.data(), 4096)) > 0;)
        audio.samples.insert(audio.samples.end(), block.begin(), block.begin() + got * info.channels);
    sf_close(file);
    return audio;
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty string, the same as an empty file.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool exists(const std::string& path) {
    struct stat s {};
    // lstat looks at the name itself, so a symbolic link whose target is gone still counts as
    // existing.
    return ::lstat(path.c_str(), &s) == 0;
}
