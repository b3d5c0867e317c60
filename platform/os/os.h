// Operating-system services the product needs: a millisecond tick, sleep, embedded resources,
// opening a web address and the editor's idle timers. Product code includes only this header; the
// POSIX implementation lives in os_posix.cpp, a Windows one would replace that file alone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace os {

// [any] Millisecond tick of the system clock, wrapping at 2^32.
uint32_t tickCount();

// [UI] Sleeps the calling thread (never the audio thread).
void sleepMs(uint32_t milliseconds);

// [any] Replaces the tick source, for tests that drive time by hand; nullptr restores the system
// clock.
using TickSource = uint32_t (*)();
void setTickSource(TickSource source);

// [UI] Hands a UTF-8 address to the desktop's opener as one argument of a spawned process, never
// through a shell. Only http, https and mailto addresses are opened; anything else is ignored.
void openUrl(const char* utf8Address);
// [any] True when openUrl would pass this address on (exposed for tests).
bool isOpenableUrl(const char* utf8Address);

// Resources embedded in the module at build time, found by name without regard to case.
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

// Periodic timers, each fired on the thread that started it, as a Windows thread timer is: on Linux
// from that thread's calls of serviceTimers (the host's editor idle calls; the plug-in starts no
// thread), so an editor's tick never runs on another editor's thread. A due timer fires on the next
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
// [UI] Fires every due timer of the calling thread once; answers how many fired.
int serviceTimers();

} // namespace os
