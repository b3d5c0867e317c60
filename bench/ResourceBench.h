// What the resource benchmark's parts share (bench/resource_bench.cpp: load, scan and memory;
// bench/editor_cpu.cpp: the editor's CPU at the host's idle rate).
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace resources {

// The X display of $DISPLAY, a few tries (a busy X server may refuse a connection for a moment);
// null without one.
Display* openDisplay();
// A mapped top-level 588 x 120 window as a host's editor parent; `index` staggers their places.
Window makeParent(Display* display, int index);
// The CPU an open editor costs the host's GUI thread at idleHz idle calls while audio runs in real
// time and the meter moves, against the same loop with the editor closed (and the X server's share,
// given its pid); printed on one line.
void measureEditorCpu(const std::string& path, long xserverPid, double seconds, double idleHz);

} // namespace resources
