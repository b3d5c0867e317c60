// Editors on several threads, as hostile hosts run them: eight threads at once each opening, idling
// and closing the editors of eight instances of the built plug-in on parent windows of their own;
// and instances deleted with their editor open on another thread while the editor's own GUI thread
// keeps servicing the idle timers. The plug-in must never take the process down: its process-wide
// timer tables are touched from all these threads (AddressSanitizer in CI sees any fault).
// Skipped without $DISPLAY.
#include <gtest/gtest.h> // before Xlib, whose macros clash with gtest's names

#include "HostScreen.h"
#include "VstHost.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 8;
constexpr int kInstancesPerThread = 8;

void* windowHandle(Window window) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(window));
}

class EditorThreadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X server: DISPLAY is not set";
        // A host whose GUI runs on several threads makes Xlib thread-safe before anything else.
        ASSERT_NE(XInitThreads(), 0);
    }
    static std::unique_ptr<vsthost::Plugin> load(std::string& error) {
        auto plugin = vsthost::Plugin::load(TZM_PLUGIN_PATH, error);
        if (plugin) {
            plugin->setSampleRate(48000);
            plugin->setBlockSize(256);
        }
        return plugin;
    }
};

// What one thread saw; checked on the main thread once all are done.
struct ThreadReport {
    std::string error;
    int openRequests = 0;
    int opened = 0;
    int leftOpen = 0; // editor windows still in a parent after the close
};

TEST_F(EditorThreadsTest, EightThreadsEachOpenAndCloseTheEditorsOfEightInstances) {
    constexpr auto kRunTime = std::chrono::milliseconds(3000);
    std::vector<ThreadReport> reports(kThreads);
    std::vector<std::thread> threads;
    std::atomic<int> ready{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ThreadReport& report = reports[static_cast<size_t>(t)];
            HostScreen screen;
            std::vector<std::unique_ptr<vsthost::Plugin>> plugins;
            std::vector<Window> parents;
            if (screen.display == nullptr) report.error = "no X connection";
            for (int i = 0; i < kInstancesPerThread && report.error.empty(); ++i) {
                plugins.push_back(load(report.error));
                parents.push_back(screen.makeParent(20 + 60 * i, 20 + 90 * t));
            }
            // All threads start together.
            ready.fetch_add(1);
            while (ready.load() < kThreads)
                std::this_thread::yield();
            if (!report.error.empty()) return;
            // Each editor opens and closes on a schedule of its own (open 0 to 60 ms, so that some
            // idle timers come due and some are stopped early), while the host idles every open one.
            using Clock = std::chrono::steady_clock;
            const Clock::time_point start = Clock::now();
            std::vector<Clock::time_point> toggleAt(kInstancesPerThread);
            std::vector<bool> open(kInstancesPerThread, false);
            for (int i = 0; i < kInstancesPerThread; ++i)
                toggleAt[static_cast<size_t>(i)] = start + std::chrono::milliseconds((7 * i + 3 * t) % 20);
            for (unsigned step = 1; Clock::now() - start < kRunTime; ++step) {
                const Clock::time_point now = Clock::now();
                for (size_t i = 0; i < plugins.size(); ++i) {
                    if (now >= toggleAt[i]) {
                        if (open[i]) {
                            plugins[i]->dispatch(effEditClose);
                            open[i] = false;
                        } else {
                            open[i] = plugins[i]->dispatch(effEditOpen, 0, 0, windowHandle(parents[i])) == 1;
                            report.opened += open[i] ? 1 : 0;
                            ++report.openRequests;
                        }
                        toggleAt[i] = now + std::chrono::milliseconds((step * 13 + i * 17) % 61);
                    }
                    if (open[i]) plugins[i]->dispatch(effEditIdle);
                }
            }
            // Half of the editors still open go with their plug-ins, the others are closed first.
            for (size_t i = 0; i < plugins.size(); ++i)
                if (open[i] && i % 2 == 0) plugins[i]->dispatch(effEditClose);
            plugins.clear();
            screen.sync();
            for (Window parent : parents)
                report.leftOpen += static_cast<int>(screen.children(parent).size());
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE("thread " + std::to_string(t));
        const ThreadReport& report = reports[static_cast<size_t>(t)];
        EXPECT_EQ(report.error, "");
        EXPECT_GE(report.openRequests, 2 * kInstancesPerThread);
        EXPECT_EQ(report.opened, report.openRequests) << "every open in a good parent window succeeds";
        EXPECT_EQ(report.leftOpen, 0);
    }
}

// The editors live on a GUI thread that keeps giving the host's idle (which services their 40 ms
// timers); another thread deletes their plug-ins one after the other meanwhile, editors open.
TEST_F(EditorThreadsTest, PluginsDeletedOnAnotherThreadWhileTheGuiThreadServicesTheirTimers) {
    constexpr int kDoomed = 48;
    std::string error;
    std::vector<std::unique_ptr<vsthost::Plugin>> doomed;
    for (int i = 0; i < kDoomed && error.empty(); ++i)
        doomed.push_back(load(error));
    auto keeper = load(error);
    ASSERT_EQ(error, "");

    std::atomic<bool> open{false};
    std::atomic<bool> stop{false};
    std::atomic<int> opened{0};
    std::atomic<long> idles{0};
    std::thread gui([&] {
        HostScreen screen;
        if (screen.display == nullptr) {
            open = true;
            return;
        }
        const Window keeperParent = screen.makeParent(20, 20);
        if (keeper->dispatch(effEditOpen, 0, 0, windowHandle(keeperParent)) == 1) ++opened;
        for (int i = 0; i < kDoomed; ++i) {
            const Window parent = screen.makeParent(20 + 60 * (i % 12), 160 + 140 * (i / 12));
            if (doomed[static_cast<size_t>(i)]->dispatch(effEditOpen, 0, 0, windowHandle(parent)) == 1)
                ++opened;
        }
        open = true;
        // Only the keeper gets idle requests: every other editor's tick comes from its timer.
        while (!stop.load()) {
            keeper->dispatch(effEditIdle);
            ++idles;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        keeper->dispatch(effEditClose);
    });
    while (!open.load())
        std::this_thread::yield();
    // The host automates the instances (their editors redraw at their next tick on the GUI thread)
    // and deletes one of them at a time, somewhere within a 40 ms period.
    for (size_t gone = 0; gone < doomed.size(); ++gone) {
        for (size_t i = gone; i < doomed.size(); ++i)
            doomed[i]->setParameter(3, static_cast<float>((gone + i) % 7) / 6.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(19));
        doomed[gone].reset(); // effClose with the editor open
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // ticks of deleted editors would fault
    stop = true;
    gui.join();
    EXPECT_EQ(opened.load(), kDoomed + 1);
    EXPECT_GT(idles.load(), 100);
}

} // namespace
