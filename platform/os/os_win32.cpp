// Windows implementation of the operating-system services: GetTickCount and Sleep, the module's
// PNG resources through its instance handle, ShellExecuteW for addresses, and thread timers
// (SetTimer without a window) whose procedure the starting thread's message loop runs.
#include "os.h"
#include "os_common.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h> // after windows.h, whose types it uses

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

namespace os {

namespace {
std::atomic<TickSource> tickSource{nullptr};
std::atomic<HMODULE> recordedModule{nullptr};

// The module this code is linked into: the plug-in DLL, or a test program.
HMODULE thisModule() {
    if (HMODULE recorded = recordedModule.load(std::memory_order_acquire)) return recorded;
    HMODULE found = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisModule), &found);
    return found;
}

// UTF-8 to UTF-16: the length first, then the conversion; empty when either fails or they disagree.
// Malformed UTF-8 is refused (not replaced), so that no altered address is passed on.
std::vector<wchar_t> toWide(const char* utf8) {
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
    if (length <= 0) return {};
    std::vector<wchar_t> wide(static_cast<size_t>(length));
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, wide.data(), length) != length)
        return {};
    return wide;
}

struct Timer {
    UINT_PTR systemId; // SetTimer's identifier, unique among the live timers of the owner thread
    DWORD owner;
    TimerProc proc;
};
struct Running {
    uintptr_t id;
    DWORD thread;
};
// The process's timers under our own identifiers (never reused, as Windows' may be), their guard
// and the procedures running now. Never destroyed, so that a late stop during unloading finds them.
struct TimerTable {
    std::mutex mutex;
    std::condition_variable procedureReturned;
    std::map<uintptr_t, Timer> timers;
    std::vector<Running> running;
    uintptr_t nextId = 1;

    bool runningElsewhere(uintptr_t id, DWORD self) const {
        for (const Running& r : running)
            if (r.id == id && r.thread != self) return true;
        return false;
    }
};
TimerTable& timerTable() {
    static auto* table = new TimerTable;
    return *table;
}

// The thread timers' procedure, run by the owner thread's message loop (DispatchMessage of
// WM_TIMER). A system timer whose entry is gone was stopped from another thread (KillTimer only
// reaches the calling thread's timers): it is killed here, on its own thread.
void CALLBACK systemTimerProc(HWND, UINT, UINT_PTR systemId, DWORD) {
    const DWORD self = GetCurrentThreadId();
    TimerTable& table = timerTable();
    uintptr_t id = 0;
    TimerProc proc = nullptr;
    {
        std::lock_guard<std::mutex> lock(table.mutex);
        for (const auto& [ourId, timer] : table.timers) {
            if (timer.systemId == systemId && timer.owner == self) {
                id = ourId;
                proc = timer.proc;
                break;
            }
        }
        if (!proc) {
            KillTimer(nullptr, systemId);
            return;
        }
        table.running.push_back({id, self});
    }
    proc(id);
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
} // namespace

uint32_t tickCount() {
    TickSource source = tickSource.load(std::memory_order_acquire);
    return source ? source() : static_cast<uint32_t>(GetTickCount());
}

void sleepMs(uint32_t milliseconds) {
    Sleep(milliseconds);
}

void setTickSource(TickSource source) {
    tickSource.store(source, std::memory_order_release);
}

void openUrl(const char* address) {
    if (!isOpenableUrl(address)) return;
    const std::vector<wchar_t> wide = toWide(address);
    if (wide.empty()) return;
    ShellExecuteW(nullptr, L"open", wide.data(), nullptr, nullptr, SW_SHOWNORMAL);
}

void setModuleHandle(void* module) {
    recordedModule.store(static_cast<HMODULE>(module), std::memory_order_release);
}

bool findResource(const char* name, const uint8_t*& data, size_t& size) {
    if (!name) return false;
    if (findRegisteredResource(name, data, size)) return true;
    const std::vector<wchar_t> wide = toWide(name);
    if (wide.empty()) return false;
    HMODULE module = thisModule();
    // Resource names are stored in upper case; FindResourceW compares without regard to case.
    HRSRC info = FindResourceW(module, wide.data(), L"PNG");
    if (!info) return false;
    HGLOBAL loaded = LoadResource(module, info);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return false;
    data = static_cast<const uint8_t*>(bytes);
    size = SizeofResource(module, info);
    return true;
}

uintptr_t startTimer(uint32_t periodMs, TimerProc proc) {
    if (!proc || periodMs == 0) return 0;
    TimerTable& table = timerTable();
    // The entry is made under the guard before the first WM_TIMER can be dispatched: that happens
    // on this thread, after this function has returned.
    std::lock_guard<std::mutex> lock(table.mutex);
    const uintptr_t id = table.nextId;
    // Without a window Windows picks the identifier itself (the one asked for is ignored).
    const UINT_PTR systemId = SetTimer(nullptr, id, periodMs, &systemTimerProc);
    if (systemId == 0) return 0;
    ++table.nextId;
    table.timers[id] = Timer{systemId, GetCurrentThreadId(), proc};
    return id;
}

void stopTimer(uintptr_t timerId) {
    TimerTable& table = timerTable();
    const DWORD self = GetCurrentThreadId();
    std::unique_lock<std::mutex> lock(table.mutex);
    const auto found = table.timers.find(timerId);
    if (found != table.timers.end()) {
        if (found->second.owner == self) KillTimer(nullptr, found->second.systemId);
        table.timers.erase(found);
    }
    // A tick in progress on another thread may still use what the caller is about to free.
    table.procedureReturned.wait(lock, [&] { return !table.runningElsewhere(timerId, self); });
}

int serviceTimers() {
    return 0;
}

} // namespace os
