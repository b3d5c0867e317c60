// Resource figures of the built plug-in, measured as a host meets them (the module loaded through its
// entry point, in fresh processes where the question is the cold cost):
// - load: dlopen of the module, the entry point with effOpen (one instance), and a whole scan as a
//   host makes it (load, create, ask name and vendor, close, unload), each in a fresh process;
// - memory: resident memory per instance without an editor and per open editor (the first editor
//   decodes the shared skin bitmaps, further ones share them);
// - editor CPU: the CPU time an open editor costs the host's GUI thread at the host's idle rate
//   while audio runs in real time and the meter moves, as a share of one core (and the X server's
//   share, given its pid with --xserver-pid).
//
// Each figure that has a goal is followed by it and whether it was met:
// - a host's whole scan at most 2.5 ms (median);
// - an instance without an editor at most 64 KiB beyond the module: the heap the first instance
//   takes, and the resident memory each further one adds.
//
//   tzm_resource_bench --plugin PATH [--plugin PATH2 ...] [--xserver-pid PID] [--seconds S] [--idle-hz HZ]
// Several modules (a build before and after a change) are measured in one run: the scans of all of
// them alternate, so that each meets the same load of the machine, and the memory and editor figures
// of each are taken in a fresh process of their own. The editor figures need $DISPLAY (an X server;
// Xvfb will do). The exit status is 0 whether or not the goals are met (a benchmark, not a test).
#include "ResourceBench.h"
#include "SoakHost.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <malloc.h>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using resources::makeParent;
using resources::openDisplay;
using soak::dispatch;
using Clock = std::chrono::steady_clock;

double residentMiB() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0.0;
    long size = 0, resident = 0;
    const int got = std::fscanf(f, "%ld %ld", &size, &resident);
    std::fclose(f);
    return got == 2 ? static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0
                    : 0.0;
}

// Bytes the program holds from malloc: the arenas' blocks and the blocks mapped on their own (large ones).
size_t heapBytes() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

double milliseconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// ---- Cold load, in a fresh process: what one scan of the plug-in costs a host ----

struct LoadTimes {
    double dlopenMs, createMs, scanMs;
};

LoadTimes loadOnce(const std::string& path) {
    LoadTimes t{};
    const auto t0 = Clock::now();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto t1 = Clock::now();
    if (!handle) return t;
    auto entry = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(handle, "VSTPluginMain"));
    auto host = [](AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) -> VstIntPtr {
        return opcode == audioMasterVersion ? kVstVersion : 0;
    };
    AEffect* fx = entry ? entry(host) : nullptr;
    if (fx) dispatch(fx, effOpen);
    const auto t2 = Clock::now();
    if (fx) {
        char text[256] = {};
        dispatch(fx, effGetEffectName, 0, 0, text);
        dispatch(fx, effGetVendorString, 0, 0, text);
        dispatch(fx, effGetProductString, 0, 0, text);
        dispatch(fx, effGetVendorVersion);
        dispatch(fx, effGetPlugCategory);
        dispatch(fx, effClose);
    }
    dlclose(handle);
    const auto t3 = Clock::now();
    t.dlopenMs = milliseconds(t0, t1);
    t.createMs = milliseconds(t1, t2);
    t.scanMs = milliseconds(t0, t3);
    return t;
}

constexpr double kScanGoalMs = 2.5;
constexpr double kInstanceGoalKiB = 64.0;

const char* verdict(bool met) {
    return met ? "met" : "NOT met";
}

// One cold load of the module in a child process; false when the child gave no figures.
bool loadInChild(const std::string& path, LoadTimes& t) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        const LoadTimes times = loadOnce(path);
        const ssize_t written = write(pipeFds[1], &times, sizeof times);
        _exit(written == static_cast<ssize_t>(sizeof times) ? 0 : 1);
    }
    close(pipeFds[1]);
    const ssize_t got = read(pipeFds[0], &t, sizeof t);
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return got == static_cast<ssize_t>(sizeof t);
}

void measureLoad(const std::vector<std::string>& paths) {
    constexpr int kRuns = 25;
    struct Series {
        std::vector<double> dl, create, scan;
    };
    std::vector<Series> series(paths.size());
    for (int r = 0; r < kRuns; ++r) {
        for (size_t p = 0; p < paths.size(); ++p) {
            LoadTimes t{};
            if (!loadInChild(paths[p], t)) continue;
            series[p].dl.push_back(t.dlopenMs);
            series[p].create.push_back(t.createMs);
            series[p].scan.push_back(t.scanMs);
        }
    }
    for (size_t p = 0; p < paths.size(); ++p) {
        const Series& s = series[p];
        const double scan = median(s.scan);
        std::printf(
            "%s\n  load (fresh process, median of %zu): dlopen %.2f ms, entry point + effOpen %.3f ms, "
            "whole scan (load, create, identity, close, unload) %.2f ms (max %.2f ms); goal at most "
            "%.1f ms: %s\n",
            paths[p].c_str(), s.scan.size(), median(s.dl), median(s.create), scan,
            s.scan.empty() ? 0.0 : *std::max_element(s.scan.begin(), s.scan.end()), kScanGoalMs,
            verdict(!s.scan.empty() && scan <= kScanGoalMs));
    }
}

// ---- Memory per instance and per editor ----

void pump(Display* display, const std::vector<soak::HostSide*>& open, int rounds) {
    for (int r = 0; r < rounds; ++r) {
        for (soak::HostSide* h : open)
            dispatch(h->effect, effEditIdle);
        XSync(display, False);
        while (XPending(display) > 0) {
            XEvent e;
            XNextEvent(display, &e);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

void measureMemory(const std::string& path) {
    constexpr int kInstances = 16;
    std::string error;
    const double start = residentMiB();
    std::unique_ptr<soak::Module> module(soak::Module::load(path, error));
    if (!module) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return;
    }
    const double loaded = residentMiB();
    std::vector<std::unique_ptr<soak::HostSide>> hosts;
    std::vector<double> after;
    const size_t heapBefore = heapBytes();
    size_t firstHeap = 0;
    for (int i = 0; i < kInstances; ++i) {
        auto h = std::make_unique<soak::HostSide>();
        h->index = i;
        if (!module->create(*h, error)) return;
        dispatch(h->effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
        dispatch(h->effect, effSetBlockSize, 0, 512);
        dispatch(h->effect, effMainsChanged, 0, 1);
        // One block, so that whatever processing touches is resident.
        std::vector<float> l(512), r(512);
        float* io[2] = {l.data(), r.data()};
        h->effect->processReplacing(h->effect, io, io, 512);
        hosts.push_back(std::move(h));
        after.push_back(residentMiB());
        if (i == 0) firstHeap = heapBytes() - heapBefore;
    }
    // The first instance's resident growth also counts the module's own pages it touches first
    // (code, tables); its heap and the further instances' growth are what an instance itself costs.
    const double furtherKiB = 1024.0 * (after.back() - after[0]) / (kInstances - 1);
    const double firstHeapKiB = static_cast<double>(firstHeap) / 1024.0;
    std::printf(
        "  memory: module loaded +%.2f MiB; first instance +%.3f MiB resident, of it %.1f KiB heap; each "
        "further instance +%.1f KiB (mean of %d); goal at most %.0f KiB per instance without an "
        "editor: %s\n",
        loaded - start, after[0] - loaded, firstHeapKiB, furtherKiB, kInstances - 1, kInstanceGoalKiB,
        verdict(firstHeapKiB <= kInstanceGoalKiB && furtherKiB <= kInstanceGoalKiB));

    Display* display = openDisplay();
    if (!display) {
        std::printf("  memory with editor: no X display\n");
    } else {
        constexpr int kEditors = 8;
        std::vector<soak::HostSide*> open;
        std::vector<double> editorAfter;
        const double before = residentMiB();
        for (int i = 0; i < kEditors; ++i) {
            const Window w = makeParent(display, i);
            ERect* rect = nullptr;
            dispatch(hosts[i]->effect, effEditGetRect, 0, 0, &rect);
            if (!dispatch(hosts[i]->effect, effEditOpen, 0, 0, reinterpret_cast<void*>(w))) {
                std::printf("  memory with editor: effEditOpen refused\n");
                break;
            }
            open.push_back(hosts[i].get());
            pump(display, open, 8); // drawn at least once
            editorAfter.push_back(residentMiB());
        }
        if (!editorAfter.empty())
            std::printf(
                "  memory with editor: first open editor +%.3f MiB (skin bitmaps decoded), each further "
                "editor +%.3f MiB (mean of %zu)\n",
                editorAfter[0] - before,
                editorAfter.size() > 1
                    ? (editorAfter.back() - editorAfter[0]) / static_cast<double>(editorAfter.size() - 1)
                    : 0.0,
                editorAfter.size() - 1);
        for (soak::HostSide* h : open)
            dispatch(h->effect, effEditClose);
        XCloseDisplay(display);
    }
    for (auto& h : hosts)
        soak::Module::destroy(*h);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> plugins;
    long xserverPid = 0;
    double seconds = 10.0, idleHz = 50.0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--plugin")
            plugins.push_back(argv[i + 1]);
        else if (a == "--xserver-pid")
            xserverPid = std::atol(argv[i + 1]);
        else if (a == "--seconds")
            seconds = std::max(1.0, std::atof(argv[i + 1]));
        else if (a == "--idle-hz")
            idleHz = std::clamp(std::atof(argv[i + 1]), 1.0, 1000.0);
    }
    if (plugins.empty()) {
        std::fprintf(stderr,
                     "usage: tzm_resource_bench --plugin PATH [--plugin PATH2 ...] [--xserver-pid PID] "
                     "[--seconds S] [--idle-hz HZ]\n");
        return 2;
    }
    measureLoad(plugins);
    for (const std::string& plugin : plugins) {
        std::printf("%s\n", plugin.c_str());
        std::fflush(stdout);
        // A fresh process per module: the first instance and the first editor are first in it.
        const pid_t child = fork();
        if (child == 0) {
            measureMemory(plugin);
            resources::measureEditorCpu(plugin, xserverPid, seconds, idleHz);
            std::fflush(stdout);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
    }
    return 0;
}
