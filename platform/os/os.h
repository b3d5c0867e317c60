// Operating-system services the product needs: a millisecond tick, sleep, embedded resources,
// opening a web address and the editor's idle timers. Product code includes only this header; the
// POSIX implementation lives in os_posix.cpp, the Windows one in os_win32.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace os {

// [any] Millisecond tick of the system clock (Windows: GetTickCount), wrapping at 2^32.
uint32_t tickCount();

// [UI] Sleeps the calling thread (never the audio thread).
void sleepMs(uint32_t milliseconds);

// [any] Replaces the tick source, for tests that drive time by hand; nullptr restores the system
// clock.
using TickSource = uint32_t (*)();
void setTickSource(TickSource source);

// [UI] Hands a UTF-8 address to the desktop's opener: on Linux as one argument of a spawned process
// (xdg-open), never through a shell; on Windows converted to UTF-16 and passed to ShellExecuteW
// ("open"). Only http, https and mailto addresses without control characters are opened; anything
// else is ignored.
void openUrl(const char* utf8Address);
// [any] True when openUrl would pass this address on (exposed for tests).
bool isOpenableUrl(const char* utf8Address);

// [load] Records the module's instance handle (on Windows the load entry, DllMain, passes its
// HINSTANCE on every call); findResource reaches the module's own resources through it. Unused on
// Linux.
void setModuleHandle(void* module);

// Resources embedded in the module at build time, found by name without regard to case: the
// registered tables (generated sources, cmake/EmbedResources.cmake), and on Windows after them the
// module's resources of type "PNG" (the resource script), through the recorded module handle or,
// when none was recorded, the module that contains this code.
struct EmbeddedResource {
    const char* name;
    const uint8_t* data;
    size_t size;
};
// [load] The generated resource table registers itself here when the module loads (static
// initialisation); later tables are searched first.
void registerResources(const EmbeddedResource* table, size_t count);
// [any] After the module has loaded.
bool findResource(const char* name, const uint8_t*& data, size_t& size);

// Periodic timers, each fired on the thread that started it: on Windows a thread timer (SetTimer
// without a window, KillTimer) whose procedure the thread's message loop runs; on Linux from that
// thread's calls of serviceTimers (the host's editor idle calls; the plug-in starts no thread), so an
// editor's tick never runs on another editor's thread. A due timer fires on the next
// service call. The timer table is guarded: hosts that run editors on several threads may start,
// stop and service timers on all of them at once. No timer procedure runs under the guard, so a
// procedure may start and stop timers itself.
using TimerProc = void (*)(uintptr_t timerId);
// [UI] Starts a timer owned by the calling thread; answers its identifier (never reused), 0 when
// none could be made.
uintptr_t startTimer(uint32_t periodMs, TimerProc proc);
// [any] Stops a timer: it fires no more once this returns. When its procedure is running on
// another thread at that moment, waits until the procedure has returned (so the caller may free what
// the procedure uses); called from inside that procedure itself, returns at once.
void stopTimer(uintptr_t timerId);
// [UI] Linux: fires every due timer of the calling thread once; answers how many fired. Windows:
// answers 0 at once (the thread's message loop fires the timers; the host's loop is not re-entered).
int serviceTimers();

} // namespace os
