// A short spin lock for the parameter side: host threads that change parameters at the same time
// (a GUI thread and an automation thread, say) compute and publish the coefficient set one after
// the other. It guards only code that never calls out of the effect and finishes in microseconds,
// so a waiter spins briefly; the audio thread's block processing never takes it.
#pragma once

#include <atomic>

class SpinLock {
public:
    void lock() {
        while (flag.test_and_set(std::memory_order_acquire))
            while (flag.test(std::memory_order_relaxed))
                pause();
    }
    void unlock() { flag.clear(std::memory_order_release); }

private:
    static void pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        __asm__ __volatile__("yield");
#endif
    }
    std::atomic_flag flag = ATOMIC_FLAG_INIT;
};
