// Catching the X errors of our own requests (see X11ErrorTrap.cpp): while an ErrorTrap lives, the
// errors of its connection on its thread are recorded by it instead of reaching the process's
// error handler; every other error still reaches the handler the host installed.
#pragma once

#include <X11/Xlib.h>

namespace x11 {

struct TrapSlot;

class ErrorTrap {
public:
    // [UI] Opens the trap for the connection, on the calling thread (traps nest).
    explicit ErrorTrap(Display* display);
    ~ErrorTrap(); // [UI]
    // [UI] Waits until the server has answered every request so far; true when none failed.
    bool sync(Display* display);
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

private:
    TrapSlot* slot = nullptr;
};

} // namespace x11
