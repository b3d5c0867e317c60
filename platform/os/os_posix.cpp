// POSIX implementation of the operating-system services: monotonic tick, nanosleep, posix_spawn
// of xdg-open, the resource registry and the idle-pumped timers.
#include "os.h"

#include <atomic>
#include <cstring>
#include <ctime>
#include <map>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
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

struct ResourceTable {
    const EmbeddedResource* table;
    size_t count;
};
std::vector<ResourceTable>& resourceTables() {
    static std::vector<ResourceTable> tables;
    return tables;
}

struct Timer {
    uint32_t period;
    uint32_t due;
    TimerProc proc;
};
std::map<uintptr_t, Timer>& timers() {
    static std::map<uintptr_t, Timer> all;
    return all;
}
uintptr_t nextTimerId = 1;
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

bool isOpenableUrl(const char* address) {
    if (!address || !*address) return false;
    for (const char* p = address; *p; ++p)
        if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) return false;
    return strncasecmp(address, "http://", 7) == 0 || strncasecmp(address, "https://", 8) == 0 ||
           strncasecmp(address, "mailto:", 7) == 0;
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

void registerResources(const EmbeddedResource* table, size_t count) {
    resourceTables().push_back({table, count});
}

bool findResource(const char* name, const uint8_t*& data, size_t& size) {
    if (!name) return false;
    auto& tables = resourceTables();
    for (auto it = tables.rbegin(); it != tables.rend(); ++it) {
        for (size_t i = 0; i < it->count; ++i) {
            if (strcasecmp(it->table[i].name, name) == 0) {
                data = it->table[i].data;
                size = it->table[i].size;
                return true;
            }
        }
    }
    return false;
}

uintptr_t startTimer(uint32_t periodMs, TimerProc proc) {
    if (!proc || periodMs == 0) return 0;
    uintptr_t id = nextTimerId++;
    timers()[id] = Timer{periodMs, tickCount() + periodMs, proc};
    return id;
}

void stopTimer(uintptr_t timerId) {
    timers().erase(timerId);
}

int serviceTimers() {
    uint32_t now = tickCount();
    // Collect first: a timer procedure may stop or start timers.
    std::vector<std::pair<uintptr_t, TimerProc>> due;
    for (auto& [id, timer] : timers()) {
        if (static_cast<int32_t>(now - timer.due) >= 0) {
            timer.due = now + timer.period;
            due.emplace_back(id, timer.proc);
        }
    }
    int fired = 0;
    for (auto& [id, proc] : due) {
        if (timers().count(id)) {
            proc(id);
            ++fired;
        }
    }
    return fired;
}

} // namespace os
