// The editor's CPU at the host's idle rate with audio running and the meter moving (see
// ResourceBench.h).
#include "Programme.h"
#include "ResourceBench.h"
#include "SoakHost.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace resources {
namespace {

using soak::dispatch;
using Clock = std::chrono::steady_clock;

// Counts only the calling thread, so the audio thread's processing stays out of the figure. Only
// the difference of two readings has a meaning.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// utime + stime of another process, in seconds.
double processCpuSeconds(long pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    FILE* f = std::fopen(path, "r");
    if (!f) return -1.0;
    char line[2048] = {};
    const bool got = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    // The command name stands in parentheses and may itself hold spaces or a ')', so the fields
    // are counted from the last one. p + 2 then steps over it and the space to the state.
    const char* p = got ? std::strrchr(line, ')') : nullptr;
    if (!p) return -1.0;
    unsigned long utime = 0, stime = 0;
    // Fields after the command: state (3) ... utime (14), stime (15).
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
        return -1.0;
    // The counts are in clock ticks: at 100 ticks a second, utime 250 and stime 50 give 3.0 s.
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

} // namespace

Display* openDisplay() {
    if (!std::getenv("DISPLAY")) return nullptr;
    // Five tries with 200 ms after each: about a second of waiting before null.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (Display* d = XOpenDisplay(nullptr)) return d;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return nullptr;
}

Window makeParent(Display* display, int index) {
    XSetWindowAttributes a{};
    // Keeps a window manager from moving, resizing or decorating the window.
    a.override_redirect = True;
    const Window w =
        XCreateWindow(display, DefaultRootWindow(display), 10 + 20 * index, 10 + 20 * index, 588, 120, 0,
                      CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect, &a);
    XMapRaised(display, w);
    // Waits until the server has handled the requests, so the window exists even for a client on
    // another connection.
    XSync(display, False);
    return w;
}

// Runs one loop twice, editor closed and then open, under the same audio load, so the gap between
// the two shares is the editor's cost. idleHz must be above zero, as the period is 1e6 / idleHz.
void measureEditorCpu(const std::string& path, long xserverPid, double seconds, double idleHz) {
    Display* display = openDisplay();
    if (!display) {
        std::printf("  editor CPU: no X display\n");
        return;
    }
    std::string error;
    std::unique_ptr<soak::Module> module(soak::Module::load(path, error));
    soak::HostSide host;
    if (!module || !module->create(host, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return;
    }
    AEffect* fx = host.effect;
    host.sampleRate.store(48000.0);
    // Rate and block size are set before effMainsChanged switches processing on; 512 is also the
    // length of every block the audio thread passes.
    dispatch(fx, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch(fx, effSetBlockSize, 0, 512);
    fx->setParameter(fx, 3, 0.8f); // a strong S-Reduction: the meter swings with the sibilants
    dispatch(fx, effMainsChanged, 0, 1);

    // Audio in real time on its own thread: 512-frame blocks of speech-like material every 10.7 ms.
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        soak::Programme programme(7);
        programme.setRate(48000.0);
        std::vector<double> l(512), r(512);
        std::vector<float> fl(512), fr(512);
        auto next = Clock::now();
        while (!stop.load()) {
            programme.fill(l.data(), r.data(), 512);
            for (int i = 0; i < 512; ++i) {
                fl[i] = static_cast<float>(l[i]);
                fr[i] = static_cast<float>(r[i]);
            }
            float* io[2] = {fl.data(), fr.data()};
            fx->processReplacing(fx, io, io, 512);
            // 512 / 48000 s is 10667 µs. Stepping the deadline rather than sleeping a fixed time
            // keeps the processing time from adding to the period.
            next += std::chrono::microseconds(10667);
            std::this_thread::sleep_until(next);
        }
    });

    auto run = [&](bool editorOpen, double& clientShare, double& serverShare) {
        Window w = 0;
        if (editorOpen) {
            w = makeParent(display, 0);
            dispatch(fx, effEditOpen, 0, 0, reinterpret_cast<void*>(w));
        }
        const auto period = std::chrono::microseconds(static_cast<int64_t>(1e6 / idleHz));
        // Settle for a second, then measure.
        for (int phase = 0; phase < 2; ++phase) {
            // Both phases write the shares, and the second overwrites the first, so the settling
            // second never reaches the output.
            const double span = phase == 0 ? 1.0 : seconds;
            const double cpu0 = threadCpuSeconds();
            const double server0 = xserverPid > 0 ? processCpuSeconds(xserverPid) : -1.0;
            const auto t0 = Clock::now();
            auto next = t0;
            while (std::chrono::duration<double>(Clock::now() - t0).count() < span) {
                if (editorOpen) dispatch(fx, effEditIdle);
                // Drained with the editor closed too, so that this work is in both figures.
                while (XPending(display) > 0) {
                    XEvent e;
                    XNextEvent(display, &e);
                }
                next += period;
                std::this_thread::sleep_until(next);
            }
            // The loop can overrun the span by part of a period, so the shares are divided by the
            // time that really passed: 0.05 s of CPU in 10 s is 0.5 %.
            const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
            clientShare = 100.0 * (threadCpuSeconds() - cpu0) / wall;
            serverShare = server0 >= 0 ? 100.0 * (processCpuSeconds(xserverPid) - server0) / wall : -1.0;
        }
        if (editorOpen) {
            // The editor closes before its parent goes, because destroying a window destroys its
            // children too.
            dispatch(fx, effEditClose);
            XDestroyWindow(display, w);
            XSync(display, False);
        }
    };
    double idleClient = 0, idleServer = 0, openClient = 0, openServer = 0;
    // The closed run comes first, before any editor has been opened on this instance.
    run(false, idleClient, idleServer);
    run(true, openClient, openServer);
    stop.store(true);
    // After the join nothing calls processReplacing any more, so the effect can be destroyed
    // below.
    audio.join();
    std::printf(
        "  editor CPU at %.0f Hz idle calls, audio running, meter moving, over %.0f s: GUI thread %.2f %% of "
        "one core with the editor open (%.2f %% closed)",
        idleHz, seconds, openClient, idleClient);
    if (openServer >= 0) std::printf("; X server %.2f %% open (%.2f %% closed)", openServer, idleServer);
    std::printf("\n");
    soak::Module::destroy(host);
    XCloseDisplay(display);
}

} // namespace resources
