// POSIX implementation of the operating-system services: monotonic tick, nanosleep, posix_spawn
// of xdg-open, the embedded resource tables and the idle-pumped timers of each thread.
#include "os.h"
#include "os_common.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace os {

namespace {
std::atomic<TickSource> tickSource{nullptr};

uint32_t systemTick() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

struct Timer {
    uint32_t period;
    uint32_t due;
    TimerProc proc;
    std::thread::id owner;
};
// A timer procedure being run: which timer, on which thread.
struct Running {
    uintptr_t id;
    std::thread::id thread;
};
// The timer table of the process, its guard and the procedures running now. Never destroyed, so
// that a module unloading while another thread stops a timer finds them whole.
struct TimerTable {
    std::mutex mutex;
    std::condition_variable procedureReturned;
    std::map<uintptr_t, Timer> timers;
    std::vector<Running> running;
    uintptr_t nextId = 1;

    bool runningElsewhere(uintptr_t id, std::thread::id self) const {
        for (const Running& r : running)
            if (r.id == id && r.thread != self) return true;
        return false;
    }
};
TimerTable& timerTable() {
    static auto* table = new TimerTable;
    return *table;
}
} // namespace

uint32_t tickCount() {
    TickSource source = tickSource.load(std::memory_order_acquire);
    return source ? source() : systemTick();
}

void sleepMs(uint32_t milliseconds) {
    timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

void setTickSource(TickSource source) {
    tickSource.store(source, std::memory_order_release);
}

void openUrl(const char* address) {
    if (!isOpenableUrl(address)) return;
    char program[] = "xdg-open";
    std::vector<char> argument(address, address + std::strlen(address) + 1);
    char* argv[] = {program, argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) == 0) {
        // xdg-open hands over to the browser and exits quickly; reap it so no zombie stays.
        int status = 0;
        waitpid(pid, &status, 0);
    }
}

void setModuleHandle(void*) {}

bool findResource(const char* name, const uint8_t*& data, size_t& size) {
    return findRegisteredResource(name, data, size);
}

uintptr_t startTimer(uint32_t periodMs, TimerProc proc) {
    if (!proc || periodMs == 0) return 0;
    const uint32_t now = tickCount();
    TimerTable& table = timerTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    const uintptr_t id = table.nextId++;
    table.timers[id] = Timer{periodMs, now + periodMs, proc, std::this_thread::get_id()};
    return id;
}

void stopTimer(uintptr_t timerId) {
    TimerTable& table = timerTable();
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(table.mutex);
    table.timers.erase(timerId);
    // A tick in progress on another thread may still use what the caller is about to free.
    table.procedureReturned.wait(lock, [&] { return !table.runningElsewhere(timerId, self); });
}

int serviceTimers() {
    const uint32_t now = tickCount();
    const std::thread::id self = std::this_thread::get_id();
    TimerTable& table = timerTable();
    // Collect first, under the guard; the procedures run without it (they may stop or start timers).
    std::vector<uintptr_t> due;
    {
        std::lock_guard<std::mutex> lock(table.mutex);
        for (auto& [id, timer] : table.timers) {
            if (timer.owner == self && static_cast<int32_t>(now - timer.due) >= 0) {
                timer.due = now + timer.period;
                due.push_back(id);
            }
        }
    }
    int fired = 0;
    for (uintptr_t id : due) {
        TimerProc proc = nullptr;
        {
            // Still there (an earlier procedure, or another thread, may have stopped it): from now
            // on a stop elsewhere waits for this procedure to return.
            std::lock_guard<std::mutex> lock(table.mutex);
            const auto found = table.timers.find(id);
            if (found == table.timers.end()) continue;
            proc = found->second.proc;
            table.running.push_back({id, self});
        }
        proc(id);
        ++fired;
        {
            std::lock_guard<std::mutex> lock(table.mutex);
            for (auto it = table.running.begin(); it != table.running.end(); ++it) {
                if (it->id == id && it->thread == self) {
                    table.running.erase(it);
                    break;
                }
            }
        }
        table.procedureReturned.notify_all();
    }
    return fired;
}

} // namespace os
