// run is real-time safe: through lilv, with every host feature the plug-in takes and its notification
// port connected, a child process runs the plug-in under the kernel's strict secure-computing mode
// (any system call but read, write and exit kills it) while this binary counts every allocation
// (malloc, calloc, realloc, operator new) and every lock and wait of the C library (mutexes,
// read-write locks, condition variables, semaphores). The runs change every port, switch the
// setting, toggle the bypass, take a restored record, run one frame and more frames than the effect's
// block size; the counts must stay at zero and the child must live.
#include "AllocationCounter.h"
#include "Lv2TestHost.h"

#include <gtest/gtest.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <vector>

namespace {
std::atomic<long> locks{0};
} // namespace

// The C library's locks and waits, counted and passed on.
#define TZM_COUNTED(result, name, params, args)                                                              \
    extern "C" result name params {                                                                          \
        locks.fetch_add(1, std::memory_order_relaxed);                                                       \
        static auto* real = reinterpret_cast<result(*) params>(dlsym(RTLD_NEXT, #name));                     \
        return real args;                                                                                    \
    }
TZM_COUNTED(int, pthread_mutex_lock, (pthread_mutex_t * m), (m))
TZM_COUNTED(int, pthread_mutex_trylock, (pthread_mutex_t * m), (m))
TZM_COUNTED(int, pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l))
TZM_COUNTED(int, pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l))
TZM_COUNTED(int, pthread_cond_wait, (pthread_cond_t * c, pthread_mutex_t* m), (c, m))
TZM_COUNTED(int, pthread_spin_lock, (pthread_spinlock_t * l), (l))
TZM_COUNTED(int, sem_wait, (sem_t * s), (s))
#undef TZM_COUNTED

namespace {

struct Counts {
    long allocations;
    long locks;
    long runs;
};

// The runs: every port changed at least once, the setting switched, bypass on and off.
void runSchedule(Lv2Instance& instance, long& runs) {
    const struct {
        const char* symbol;
        float value;
    } changes[] = {{"s_reduction", 12.5f}, {"mode", 3.0f},   {"filter", 1.0f},      {"auto_threshold", 0.0f},
                   {"active", 0.0f},       {"active", 1.0f}, {"setting", 1.0f},     {"s_reduction", 20.0f},
                   {"enabled", 0.0f},      {"mode", 1.0f},   {"enabled", 1.0f},     {"setting", 0.0f},
                   {"s_reduction", 0.0f},  {"filter", 0.0f}, {"s_reduction", 1e30f}};
    const uint32_t sizes[] = {1, 64, 512, 6000, 3};
    int k = 0;
    for (int round = 0; round < 3; ++round)
        for (const auto& change : changes) {
            instance.set(change.symbol, change.value);
            instance.run(sizes[k++ % 5]);
            ++runs;
        }
}

TEST(Lv2Realtime, RunAllocatesLocksAndCallsTheSystemNever) {
    Lv2World world;
    Lv2Instance instance(world, "urn:tzm:deesser:stereo", 48000.0, true, 8192);
    ASSERT_TRUE(instance.ok());
    instance.connectNotify(true);
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t n = 0; n < 8192; ++n)
            instance.input(c)[n] = 0.8f * static_cast<float>((n * (c + 3)) % 97) / 97.0f - 0.4f;
    // A record restored on the host side, taken by the first run under watch.
    std::vector<uint8_t> record;
    LV2_URID type = 0;
    instance.activate();
    ASSERT_EQ(instance.save(record, type), LV2_STATE_SUCCESS);
    record[record.size() - 8] ^= 0x01; // a different filter value in setting A
    ASSERT_EQ(instance.restore(record, type), LV2_STATE_SUCCESS);

    int results[2];
    ASSERT_EQ(pipe(results), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(results[0]);
        Counts counts{0, 0, 0};
        const long allocationsBefore = tzmtest::allocationsSoFar();
        const long locksBefore = locks.load();
        if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_STRICT) != 0) syscall(SYS_exit, 3);
        runSchedule(instance, counts.runs);
        counts.allocations = tzmtest::allocationsSoFar() - allocationsBefore;
        counts.locks = locks.load() - locksBefore;
        const bool written = write(results[1], &counts, sizeof counts) == static_cast<ssize_t>(sizeof counts);
        syscall(SYS_exit, written ? 0 : 4); // exit, not exit_group: the one the strict mode allows
    }
    close(results[1]);
    Counts counts{-1, -1, 0};
    const ssize_t got = read(results[0], &counts, sizeof counts);
    close(results[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFSIGNALED(status))
        << "run made a system call (killed by signal " << WTERMSIG(status) << ")";
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof counts));
    EXPECT_EQ(counts.runs, 45);
    EXPECT_EQ(counts.allocations, 0) << "run allocated";
    EXPECT_EQ(counts.locks, 0) << "run took a lock or waited";
}

// The counters see what they should: the host side (save) takes its lock, instantiation allocates.
TEST(Lv2Realtime, TheCountersSeeLocksAndAllocations) {
    Lv2World world;
    const long allocationsBefore = tzmtest::allocationsSoFar();
    Lv2Instance instance(world, "urn:tzm:deesser:stereo", 48000.0, true);
    ASSERT_TRUE(instance.ok());
    EXPECT_GT(tzmtest::allocationsSoFar(), allocationsBefore);
    const long locksBefore = locks.load();
    std::vector<uint8_t> record;
    LV2_URID type = 0;
    ASSERT_EQ(instance.save(record, type), LV2_STATE_SUCCESS);
    EXPECT_GT(locks.load(), locksBefore);
}

} // namespace
