// What the renderer shows on the terminal: the progress bar over all files of a run, one file's
// summary, and the table of a batch.
#pragma once

#include "Render.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

// A duration as m:ss or h:mm:ss.
std::string clock(double seconds);

// The one progress bar on a terminal: frames done of all files, files finished, time left.
class Progress {
public:
    Progress(bool show, long totalFrames, int totalFiles)
        : enabled(show && totalFrames > 0 && ::isatty(STDERR_FILENO)), frames(totalFrames), files(totalFiles),
          start(std::chrono::steady_clock::now()) {}
    void update(long done, int finished) {
        if (!enabled) return;
        const double share = std::min(1.0, static_cast<double>(done) / static_cast<double>(frames));
        const int percent = static_cast<int>(100.0 * share);
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::string eta;
        if (share >= 1.0)
            eta = "  done";
        else if (share > 0.0 && elapsed > 0.5)
            eta = "  ETA " + clock(elapsed * (1.0 - share) / share);
        const std::string count =
            files > 1 ? "  " + std::to_string(finished) + "/" + std::to_string(files) + " files" : "";
        const std::string line = std::to_string(percent) + count + eta;
        if (line == shown) return;
        shown = line;
        const int filled = percent * kWidth / 100;
        std::fprintf(stderr, "\r[%s%s] %3d%%%s%s\033[K",
                     std::string(static_cast<size_t>(filled), '#').c_str(),
                     std::string(static_cast<size_t>(kWidth - filled), '.').c_str(), percent, count.c_str(),
                     eta.c_str());
        std::fflush(stderr);
    }
    // Clears the bar's line, so that a message starts on an empty line; the next update redraws.
    void clear() {
        if (!enabled || shown.empty()) return;
        std::fprintf(stderr, "\r\033[K");
        shown.clear();
    }
    ~Progress() { clear(); }

private:
    static constexpr int kWidth = 40;
    bool enabled;
    long frames;
    int files;
    std::chrono::steady_clock::time_point start;
    std::string shown;
};

void printSummary(std::FILE* out, const RenderJob& job, const FileResult& r);
void printTable(const std::vector<RenderJob>& jobs, const std::vector<FileResult>& results,
                double wallSeconds);
