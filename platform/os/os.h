// Operating-system services the product needs: a millisecond tick, sleep, embedded resources,
// opening a web address and the editor's idle timers. Product code includes only this header; the
// POSIX implementation lives in os_posix.cpp, a Windows one would replace that file alone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace os {

// Millisecond tick of the system clock, wrapping at 2^32 (any thread).
uint32_t tickCount();

// Sleeps the calling thread (UI thread only; never the audio thread).
void sleepMs(uint32_t milliseconds);

// Replaces the tick source, for tests that drive time by hand; nullptr restores the system clock.
using TickSource = uint32_t (*)();
void setTickSource(TickSource source);

// Hands a UTF-8 address to the desktop's opener as one argument of a spawned process, never
// through a shell. Only http, https and mailto addresses are opened; anything else is ignored.
void openUrl(const char* utf8Address);
// True when openUrl would pass this address on (exposed for tests).
bool isOpenableUrl(const char* utf8Address);

// Resources embedded in the module at build time, found by name without regard to case.
struct EmbeddedResource {
    const char* name;
    const uint8_t* data;
    size_t size;
};
// The generated resource table registers itself here; later tables are searched first.
void registerResources(const EmbeddedResource* table, size_t count);
bool findResource(const char* name, const uint8_t*& data, size_t& size);

// Periodic timers serviced on the thread that calls serviceTimers (on Linux: from the host's
// editor idle calls; the plug-in starts no thread). A due timer fires on the next service call.
using TimerProc = void (*)(uintptr_t timerId);
// Starts a timer; answers its identifier, 0 when none could be made.
uintptr_t startTimer(uint32_t periodMs, TimerProc proc);
void stopTimer(uintptr_t timerId);
// Fires every due timer once; answers how many fired.
int serviceTimers();

} // namespace os
