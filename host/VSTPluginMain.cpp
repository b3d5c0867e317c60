// The module's entry point: the one place that names the concrete effect and its editor.
#include "DeEsser.h"
#include "VSTAdapter.h"

#if TZM_PLUGIN_EDITOR
#include "DeEsserEditor.h"
#endif

#include <new>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include "os.h"

#include <windows.h>
#endif

namespace {
// The editor the build chose (BUILD_EDITOR in the top-level CMakeLists.txt): the de-esser's panel,
// or none.
#if TZM_PLUGIN_EDITOR
constexpr ZTEditorFactory kPluginEditor = &createDeEsserEditor;
#else
constexpr ZTEditorFactory kPluginEditor = nullptr;
#endif
} // namespace

#ifdef _WIN32
// exports.def names the module's exports.
#define TZM_EXPORT extern "C"
#else
#define TZM_EXPORT extern "C" __attribute__((visibility("default")))
#endif

TZM_EXPORT AEffect* VSTPluginMain(audioMasterCallback hostCallback);

AEffect* VSTPluginMain(audioMasterCallback hostCallback) {
    if (!hostCallback) return nullptr;
    if (hostCallback(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    ZTEffect* effect = createDeEsser(2, 0);
    if (!effect) return nullptr;
    effect->setEditorFactory(kPluginEditor);
    auto* adapter = new (std::nothrow) VSTAdapter(hostCallback, effect);
    if (!adapter) {
        delete effect;
        return nullptr;
    }
    if (!adapter->isUsable()) {
        delete adapter; // deletes the effect with it
        return nullptr;
    }
    return adapter->getAeffect();
}

// Older hosts look the entry point up under this name.
TZM_EXPORT AEffect* vstPluginMainLegacy(audioMasterCallback hostCallback) __asm__("main");

AEffect* vstPluginMainLegacy(audioMasterCallback hostCallback) {
    return VSTPluginMain(hostCallback);
}

#ifdef _WIN32
// The load entry: records the module's instance handle on every call (the editor's bitmaps are
// resources of this module) and always reports success.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

BOOL WINAPI DllMain(HINSTANCE instance, DWORD /*reason*/, LPVOID /*reserved*/) {
    os::setModuleHandle(instance);
    return TRUE;
}
#endif
