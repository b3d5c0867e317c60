// The Windows operating-system layer: thread timers fire from the message loop of the thread that
// started them and never elsewhere; a stop from another thread takes effect at once and waits for a
// procedure running now; a stop inside the procedure returns at once; the tick follows the system's.
#include "os.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

std::function<void(uintptr_t)> hook;
void procedure(uintptr_t id) {
    if (hook) hook(id);
}

// Runs the calling thread's message loop for about `ms` milliseconds (or until `until` holds).
void pumpFor(DWORD ms, const std::function<bool()>& until = nullptr) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (until && until()) return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

class WindowsTimers : public ::testing::Test {
protected:
    void TearDown() override { hook = nullptr; }
};

TEST_F(WindowsTimers, FireFromTheMessageLoopOfTheStartingThreadOnly) {
    const DWORD main = GetCurrentThreadId();
    std::atomic<int> onOwner{0}, elsewhere{0};
    std::atomic<DWORD> owner{0};
    hook = [&](uintptr_t) { (GetCurrentThreadId() == owner.load() ? onOwner : elsewhere)++; };
    std::atomic<uintptr_t> id{0};
    std::thread thread([&] {
        owner = GetCurrentThreadId();
        id = os::startTimer(40, &procedure);
        EXPECT_EQ(os::serviceTimers(), 0) << "on Windows the message loop fires the timers";
        pumpFor(400);
        os::stopTimer(id);
        pumpFor(100); // nothing more after the stop
    });
    pumpFor(600); // the main thread's loop dispatches nothing of the other thread
    thread.join();
    ASSERT_NE(id.load(), 0u);
    EXPECT_NE(owner.load(), main);
    EXPECT_GE(onOwner.load(), 3) << "about ten 40 ms ticks in 400 ms";
    EXPECT_LE(onOwner.load(), 12);
    EXPECT_EQ(elsewhere.load(), 0);
}

TEST_F(WindowsTimers, IdentifiersAreNotReused) {
    const uintptr_t first = os::startTimer(40, &procedure);
    os::stopTimer(first);
    const uintptr_t second = os::startTimer(40, &procedure);
    os::stopTimer(second);
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    EXPECT_NE(first, second);
    EXPECT_EQ(os::startTimer(0, &procedure), 0u);
    EXPECT_EQ(os::startTimer(40, nullptr), 0u);
}

TEST_F(WindowsTimers, StopFromAnotherThreadTakesEffectAndWaitsForTheRunningProcedure) {
    std::atomic<bool> inside{false}, release{false}, returned{false}, stopOwner{false};
    std::atomic<int> fired{0};
    hook = [&](uintptr_t) {
        ++fired;
        if (fired == 1) {
            inside = true;
            while (!release.load())
                std::this_thread::yield();
            returned = true;
        }
    };
    std::atomic<uintptr_t> id{0};
    std::thread owner([&] {
        id = os::startTimer(40, &procedure);
        pumpFor(5000, [&] { return stopOwner.load(); });
        pumpFor(200); // the system timer still comes due: the layer kills it, the procedure stays out
    });
    while (!inside.load())
        std::this_thread::yield();
    std::atomic<bool> stopped{false}, returnedFirst{false};
    std::thread stopper([&] {
        os::stopTimer(id);
        returnedFirst = returned.load();
        stopped = true;
    });
    Sleep(50);
    EXPECT_FALSE(stopped.load()) << "the stop returned while the procedure still ran";
    release = true;
    stopper.join();
    EXPECT_TRUE(returnedFirst.load());
    stopOwner = true;
    owner.join();
    EXPECT_EQ(fired.load(), 1) << "no tick after the stop from another thread";
}

TEST_F(WindowsTimers, StopInsideItsOwnProcedureReturnsAtOnce) {
    int fired = 0;
    hook = [&](uintptr_t id) {
        ++fired;
        os::stopTimer(id);
    };
    os::startTimer(40, &procedure);
    pumpFor(300);
    EXPECT_EQ(fired, 1);
}

TEST(WindowsTick, FollowsTheSystemTickAndTheTestSource) {
    const uint32_t before = os::tickCount();
    os::sleepMs(100);
    const uint32_t elapsed = os::tickCount() - before;
    EXPECT_GE(elapsed, 80u); // GetTickCount moves in steps of about 16 ms
    EXPECT_LT(elapsed, 2000u);
    os::setTickSource([] { return 12345u; });
    EXPECT_EQ(os::tickCount(), 12345u);
    os::setTickSource(nullptr);
    EXPECT_NE(os::tickCount(), 12345u);
}

TEST(WindowsResources, RegisteredTablesComeFirstAndUnknownNamesAreRefused) {
    static const uint8_t bytes[] = {1, 2, 3};
    static const os::EmbeddedResource table[] = {{"TEST.BIN", bytes, sizeof bytes}};
    os::registerResources(table, 1);
    const uint8_t* data = nullptr;
    size_t size = 0;
    ASSERT_TRUE(os::findResource("test.bin", data, size));
    EXPECT_EQ(data, bytes);
    EXPECT_EQ(size, sizeof bytes);
    EXPECT_FALSE(os::findResource("Background.png", data, size)) << "this program has no PNG resources";
    EXPECT_FALSE(os::findResource(nullptr, data, size));
}

} // namespace
