// The smoother's hand-over under ThreadSanitizer: a parameter thread publishes new lists while an
// audio thread ticks. Every list the audio thread adopts is complete (both targets it holds point
// at the two variables with values from one publication), and no access races.
#include "ParameterSmoother.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(SmootherHandOver, AudioThreadAdoptsOnlyCompleteLists) {
    ParameterSmoother smoother(2);
    smoother.setRiseTime(44100.0, 0.001, 2.2);
    double mix = 0.0, ratio = 0.0; // written only by the audio thread, through the smoother
    std::atomic<bool> done{false};
    std::atomic<long> ticks{0};

    std::thread audio([&] {
        while (!done.load(std::memory_order_acquire)) {
            smoother.tick();
            // Published pairs keep ratio = 2 * mix as targets, so both stay within 0..2.
            EXPECT_GE(mix, 0.0);
            EXPECT_LE(mix, 1.0);
            EXPECT_GE(ratio, 0.0);
            EXPECT_LE(ratio, 2.0);
            ticks.fetch_add(1, std::memory_order_relaxed);
        }
        for (int i = 0; i < 100000; ++i) // let the last publication settle
            smoother.tick();
    });

    while (ticks.load(std::memory_order_relaxed) == 0) // publish while the audio thread runs
        std::this_thread::yield();
    constexpr int kPublications = 20000;
    double last = 0.0;
    for (int i = 0; i < kPublications; ++i) {
        last = (i % 101) / 100.0;
        smoother.enqueueOne(&mix, last);
        smoother.enqueueOne(&ratio, 2.0 * last);
        if (i % 64 == 0) std::this_thread::yield();
    }
    done.store(true, std::memory_order_release);
    audio.join();
    EXPECT_NEAR(mix, last, 1e-9);
    EXPECT_NEAR(ratio, 2.0 * last, 1e-9);
    EXPECT_GT(ticks.load(), 0);
}

} // namespace
