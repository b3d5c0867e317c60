// tzm-editorhost: the Windows test host with the plug-in's editor in a window, for the editor test
// under wine (editor_test.sh). It loads the DLL, opens the editor in a borderless top-level window
// at (40, 30) of the screen and runs a message loop, never sending effEditIdle: the editor lives on
// its own 40 ms timer. A script outside clicks and drags with real X events and talks to it through
// files in OUTDIR:
//   it writes  OUTDIR/ready     when the editor is open (the window's handles and the timer state)
//   it waits for OUTDIR/done    then writes OUTDIR/state.txt: the parameters as tzm-snapshot arguments
//   it waits for OUTDIR/close   then closes the editor, checks the window is gone, writes
//                               OUTDIR/edits.txt (begin edit, automate, end edit) and exits
// Exit status 0 when the edits of the clicks and the drag arrived as expected.
//   tzm-editorhost MODULE OUTDIR
#include "VstHost.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kOriginX = 40;
constexpr int kOriginY = 30;

std::string outdir;
bool exists(const std::string& name) {
    return GetFileAttributesA((outdir + "/" + name).c_str()) != INVALID_FILE_ATTRIBUTES;
}
void writeFile(const std::string& name, const std::string& text) {
    const std::string path = outdir + "/" + name;
    {
        std::ofstream out(path + ".part", std::ios::binary | std::ios::trunc);
        out << text;
    }
    DeleteFileA(path.c_str());
    MoveFileA((path + ".part").c_str(), path.c_str());
}

// The host events of one parameter: "b" (begin edit), "a<value>" (automate), "e" (end edit).
std::vector<std::string> editsOf(const vsthost::Plugin& plugin, int32_t index) {
    std::vector<std::string> seen;
    for (const vsthost::HostEvent& e : plugin.events) {
        if (e.index != index) continue;
        if (e.opcode == audioMasterBeginEdit) seen.push_back("b");
        if (e.opcode == audioMasterEndEdit) seen.push_back("e");
        if (e.opcode == audioMasterAutomate) seen.push_back("a" + std::to_string(e.opt));
    }
    return seen;
}
std::string join(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : " ") + item;
    return text;
}

int countChildren(HWND parent) {
    int count = 0;
    EnumChildWindows(
        parent,
        [](HWND, LPARAM counter) -> BOOL {
            ++*reinterpret_cast<int*>(counter);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

// Runs the message loop until `until` holds (checked every 10 ms) or the deadline passes.
template <typename Until>
bool pumpUntil(DWORD deadlineMs, Until until) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < deadlineMs) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (until()) return true;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MODULE OUTDIR\n", argv[0]);
        return 2;
    }
    outdir = argv[2];
    std::string error;
    auto plugin = vsthost::Plugin::load(argv[1], error);
    if (!plugin) {
        std::fprintf(stderr, "tzm-editorhost: %s\n", error.c_str());
        return 1;
    }
    plugin->setSampleRate(48000);
    plugin->setBlockSize(256);
    ERect* rect = nullptr;
    plugin->dispatch(effEditGetRect, 0, 0, &rect);
    if (!rect) {
        std::fprintf(stderr, "tzm-editorhost: the editor gives no rectangle\n");
        return 1;
    }
    const int width = rect->right - rect->left, height = rect->bottom - rect->top;

    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TZMEditorHost";
    RegisterClassW(&wc);
    HWND parent = CreateWindowExW(0, wc.lpszClassName, L"TZM editor host", WS_POPUP | WS_VISIBLE, kOriginX,
                                  kOriginY, width, height, nullptr, nullptr, wc.hInstance, nullptr);
    if (!parent) {
        std::fprintf(stderr, "tzm-editorhost: no window (error %lu)\n", GetLastError());
        return 1;
    }
    if (plugin->dispatch(effEditOpen, 0, 0, parent) != 1) {
        std::fprintf(stderr, "tzm-editorhost: effEditOpen failed\n");
        return 1;
    }
    plugin->dispatch(effSetEditKnobMode, 0, 2); // linear drags
    const int children = countChildren(parent);
    pumpUntil(300, [] { return false; }); // mapped and drawn
    writeFile("ready", "editor " + std::to_string(width) + "x" + std::to_string(height) + " children " +
                           std::to_string(children) + "\n");

    int status = children == 1 ? 0 : 1;
    if (!pumpUntil(60000, [] { return exists("done"); })) {
        std::fprintf(stderr, "tzm-editorhost: no 'done' from the driving script\n");
        return 1;
    }
    // The held controls' 500 ms pass, on the editor's own timer.
    pumpUntil(700, [] { return false; });
    std::string state;
    for (int32_t i = 0; i < plugin->effect()->numParams; ++i) {
        char item[48];
        std::snprintf(item, sizeof item, "%s%d=%.9g", state.empty() ? "" : " ", i,
                      static_cast<double>(plugin->getParameter(i)));
        state += item;
    }
    writeFile("state.txt", state + "\n");

    if (!pumpUntil(60000, [] { return exists("close"); })) {
        std::fprintf(stderr, "tzm-editorhost: no 'close' from the driving script\n");
        return 1;
    }
    plugin->dispatch(effEditClose);
    const int left = countChildren(parent);
    DestroyWindow(parent);

    const std::vector<std::string> b = editsOf(*plugin, 0), m = editsOf(*plugin, 1),
                                   knob = editsOf(*plugin, 3);
    std::string report = "B: " + join(b) + "\nM: " + join(m) + "\nknob: " + join(knob) + "\n" +
                         "children after close: " + std::to_string(left) + "\n";
    if (b != std::vector<std::string>{"b", "a1.000000", "e"}) status = 1;
    if (m != std::vector<std::string>{"b", "a0.333333", "e"}) status = 1;
    if (knob.size() < 3 || knob.front() != "b" || knob.back() != "e" || knob[knob.size() - 2] != "a0.250000")
        status = 1;
    if (left != 0) status = 1;
    writeFile("edits.txt", report);
    std::fputs(report.c_str(), stdout);
    return status;
}
