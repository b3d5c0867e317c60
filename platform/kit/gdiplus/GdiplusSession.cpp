// One GDI+ start for all sessions of the process, counted under a guard.
#include "GdiplusSession.h"

#include <windows.h>

#include <gdiplus.h>

#include <mutex>

namespace kit {
namespace {
std::mutex sessionMutex;
int sessions = 0;
ULONG_PTR token = 0;
} // namespace

GdiplusSession::GdiplusSession() {
    std::lock_guard<std::mutex> lock(sessionMutex);
    if (sessions == 0) {
        Gdiplus::GdiplusStartupInput input;
        if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return;
    }
    ++sessions;
    running = true;
}

GdiplusSession::~GdiplusSession() {
    if (!running) return;
    std::lock_guard<std::mutex> lock(sessionMutex);
    if (--sessions == 0) {
        Gdiplus::GdiplusShutdown(token);
        token = 0;
    }
}

} // namespace kit
