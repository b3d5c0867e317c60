// tzm-vst3editorhost: the Windows test host with the VST 3 panel in a window, for the editor test
// under wine (vst3_editor_test.sh). It loads the bundle, makes processor and controller, asks the
// controller's view for "HWND", attaches it to a borderless top-level window at (40, 30) of the
// screen and runs a message loop: the panel lives on its own 40 ms timer. A script outside clicks
// and drags with real X events and talks to it through files in OUTDIR:
//   it writes  OUTDIR/ready     when the panel is attached (its size and the window's children)
//   it waits for OUTDIR/done    then removes the view, checks the window is empty, writes
//                               OUTDIR/edits.txt (beginEdit, performEdit, endEdit per parameter)
// Exit status 0 when the click on B and the knob drag (in the linear knob mode the host asks for
// through IEditController2) arrived as beginEdit / performEdit / endEdit.
//   tzm-vst3editorhost BUNDLE.vst3 OUTDIR
#include "Vst3Host.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace vst3;

namespace {

constexpr int kOriginX = 40;
constexpr int kOriginY = 30;
constexpr ParamID kSettingId = 0x50726573;   // 'Pres'
constexpr ParamID kReductionId = 0x52656431; // 'Red1'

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

// The handler's calls for one parameter: "b", "p<value>", "e".
std::vector<std::string> editsOf(const vst3host::ComponentHandler& handler, ParamID id) {
    std::vector<std::string> list;
    for (const auto& c : handler.calls) {
        if (c.id != id || c.kind == vst3host::HandlerCall::Restart) continue;
        char item[32];
        if (c.kind == vst3host::HandlerCall::Perform)
            std::snprintf(item, sizeof item, "p%.6f", c.value);
        else
            std::snprintf(item, sizeof item, "%s", c.kind == vst3host::HandlerCall::Begin ? "b" : "e");
        list.push_back(item);
    }
    return list;
}

std::string join(const std::vector<std::string>& items) {
    std::string s;
    for (const auto& i : items)
        s += (s.empty() ? "" : " ") + i;
    return s;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s BUNDLE.vst3 OUTDIR\n", argv[0]);
        return 2;
    }
    outdir = argv[2];
    std::string error;
    auto module = vst3host::Module::load(argv[1], error);
    if (!module) {
        std::fprintf(stderr, "tzm-vst3editorhost: %s\n", error.c_str());
        return 1;
    }
    auto instance = vst3host::Instance::create(*module, module->findProcessor("TZM De-Esser"), error);
    if (!instance) {
        std::fprintf(stderr, "tzm-vst3editorhost: %s\n", error.c_str());
        return 1;
    }
    // Linear drags, as Ardour asks for them.
    void* obj = nullptr;
    if (instance->controller->queryInterface(reinterpret_cast<const char*>(iid::IEditController2.bytes),
                                             &obj) == kResultOk &&
        obj) {
        static_cast<IEditController2*>(obj)->setKnobMode(2);
        static_cast<IEditController2*>(obj)->release();
    }
    IPlugView* view = instance->controller->createView(kEditorViewType);
    if (!view || view->isPlatformTypeSupported(kPlatformTypeHWND) != kResultTrue) {
        std::fprintf(stderr, "tzm-vst3editorhost: no HWND view\n");
        return 1;
    }
    ViewRect rect{};
    if (view->getSize(&rect) != kResultOk) {
        std::fprintf(stderr, "tzm-vst3editorhost: the view gives no size\n");
        return 1;
    }
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TZMVst3EditorHost";
    RegisterClassW(&wc);
    HWND parent = CreateWindowExW(0, wc.lpszClassName, L"TZM VST 3 editor host", WS_POPUP | WS_VISIBLE,
                                  kOriginX, kOriginY, width, height, nullptr, nullptr, wc.hInstance, nullptr);
    if (!parent) {
        std::fprintf(stderr, "tzm-vst3editorhost: no window (error %lu)\n", GetLastError());
        return 1;
    }
    if (const tresult r = view->attached(parent, kPlatformTypeHWND); r != kResultOk) {
        std::fprintf(stderr, "tzm-vst3editorhost: the view did not attach (%d)\n", static_cast<int>(r));
        return 1;
    }
    const int children = countChildren(parent);
    pumpUntil(300, [] { return false; }); // mapped and drawn
    writeFile("ready", "view " + std::to_string(width) + "x" + std::to_string(height) + " children " +
                           std::to_string(children) + "\n");
    int status = children >= 1 && width == 588 && height == 120 ? 0 : 1;
    if (!pumpUntil(60000, [] { return exists("done"); })) {
        std::fprintf(stderr, "tzm-vst3editorhost: no 'done' from the driving script\n");
        return 1;
    }
    pumpUntil(700, [] { return false; }); // the held controls' pass, on the panel's own timer
    view->removed();
    const int left = countChildren(parent);
    view->release();
    DestroyWindow(parent);
    const std::vector<std::string> b = editsOf(instance->handler, kSettingId),
                                   knob = editsOf(instance->handler, kReductionId);
    std::string report = "B: " + join(b) + "\nknob: " + join(knob) +
                         "\nchildren after removed: " + std::to_string(left) + "\n";
    if (b != std::vector<std::string>{"b", "p1.000000", "e"}) status = 1;
    // 50 of the 200 pixels that cover the knob's range, in the linear mode asked for.
    if (knob.size() < 3 || knob.front() != "b" || knob.back() != "e" || knob[knob.size() - 2] != "p0.250000")
        status = 1;
    if (left != 0) status = 1;
    writeFile("edits.txt", report);
    std::fputs(report.c_str(), stdout);
    return status;
}
