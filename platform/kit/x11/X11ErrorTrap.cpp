// Catching the X errors of our own requests (see X11ErrorTrap.h). Xlib has one error handler per
// process, and the host (its toolkit) has its own installed: ours is put in while any trap of ours is
// open, answers for the connections being trapped alone and hands every other connection's error to
// the handler it replaced.
//
// Each open trap has a slot: its connection and the thread using it (a connection of ours is used by
// one thread, and Xlib reports an error on the thread whose request reads it; the thread also tells
// a closed connection from a new one that got the same address). The handler, which Xlib calls from
// inside a request, takes no lock and reads the slots as atomics.
//
// handlerMutex orders our swaps of the process's handler, and guards the slots. It is held only
// around them, never around a request, and never taken by the handler: no order between it and a
// connection's lock can arise. Nothing else on our connections swaps the handler (cairo's Xlib
// surfaces would, on meeting and on closing a connection: two swaps interleaved on two threads
// leave the wrong handler behind, the host's lost), so the window puts its pictures as plain images.
#include "X11ErrorTrap.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace x11 {

struct TrapSlot {
    std::atomic<Display*> display{nullptr};
    std::atomic<std::thread::id> thread{};
    std::atomic<int> error{0};
    int depth = 0; // traps open on it (nested); under handlerMutex
};

namespace {

constexpr int kTrapSlots = 32;
TrapSlot trapSlots[kTrapSlots];
std::mutex handlerMutex;
std::condition_variable trapSlotFreed;
int openTraps = 0; // under handlerMutex
std::atomic<XErrorHandler> previousHandler{nullptr};

int trapHandler(Display* display, XErrorEvent* error) {
    const std::thread::id self = std::this_thread::get_id();
    for (TrapSlot& slot : trapSlots) {
        if (slot.display.load(std::memory_order_acquire) == display &&
            slot.thread.load(std::memory_order_relaxed) == self) {
            int none = 0;
            slot.error.compare_exchange_strong(none, error->error_code, std::memory_order_relaxed);
            return 0;
        }
    }
    // Not ours: the handler ours replaced. It is known a moment after ours went in (the first trap
    // stores it right after the swap) and never forgotten after that.
    XErrorHandler previous = previousHandler.load(std::memory_order_acquire);
    while (previous == nullptr) {
        std::this_thread::yield();
        previous = previousHandler.load(std::memory_order_acquire);
    }
    return previous(display, error);
}

} // namespace

ErrorTrap::ErrorTrap(Display* display) {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(handlerMutex);
    for (;;) {
        TrapSlot* free = nullptr;
        for (TrapSlot& candidate : trapSlots) {
            Display* const held = candidate.display.load(std::memory_order_relaxed);
            if (held == display && candidate.thread.load(std::memory_order_relaxed) == self) {
                slot = &candidate;
                break;
            }
            if (held == nullptr && free == nullptr) free = &candidate;
        }
        if (slot == nullptr && free != nullptr) {
            slot = free;
            slot->error.store(0, std::memory_order_relaxed);
            slot->thread.store(self, std::memory_order_relaxed);
            slot->display.store(display, std::memory_order_release);
        }
        if (slot != nullptr) break;
        trapSlotFreed.wait(lock); // more traps open at once than slots: wait for one
    }
    ++slot->depth;
    ++openTraps;
    // Put in by every trap: the host may have installed another handler while one was open.
    const XErrorHandler replaced = XSetErrorHandler(trapHandler);
    if (replaced != trapHandler) previousHandler.store(replaced, std::memory_order_release);
}

ErrorTrap::~ErrorTrap() {
    const std::lock_guard<std::mutex> lock(handlerMutex);
    if (--openTraps == 0) {
        XErrorHandler current = XSetErrorHandler(previousHandler.load(std::memory_order_relaxed));
        if (current != trapHandler) XSetErrorHandler(current); // someone replaced ours meanwhile: keep theirs
    }
    if (--slot->depth == 0) {
        slot->display.store(nullptr, std::memory_order_release);
        slot->thread.store(std::thread::id(), std::memory_order_relaxed);
        trapSlotFreed.notify_one();
    }
}

bool ErrorTrap::sync(Display* display) {
    XSync(display, False);
    return slot->error.load(std::memory_order_relaxed) == 0;
}

} // namespace x11
