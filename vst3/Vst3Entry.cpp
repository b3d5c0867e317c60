// The module's exports: GetPluginFactory with ModuleEntry / ModuleExit (Linux) or InitDll / ExitDll
// (Windows), entry and exit counted (several hosts or wrappers in one process may call them), and the
// factory's classes: the stereo and the mono de-esser with their controllers. The stereo processor's
// class id is the one derived from the VST 2.4 plug-in's unique id 'TZD1' and the first nine
// characters of its name, lower-cased ("tzm de-es"), so that hosts load it in place of the VST 2.4
// plug-in; its controller's id is the matching 'VSE' one. The class ids are fixed forever.
#include "DeEsser.h"
#include "TZMVersion.h"
#include "vst3_abi.h"
#include "Vst3Ids.h"
#include "Vst3Module.h"

#if TZM_PLUGIN_EDITOR
#include "DeEsserEditor.h"
#endif

#include <mutex>

namespace {

constexpr int32_t kCreatorValue1 = 2;
constexpr int32_t kCreatorValue2 = 0;

#if TZM_PLUGIN_EDITOR
constexpr ZTEditorFactory kPluginEditor = &createDeEsserEditor;
#else
constexpr ZTEditorFactory kPluginEditor = nullptr;
#endif

ZTEffect* makeDeEsser() {
    return createDeEsser(kCreatorValue1, kCreatorValue2);
}

const Vst3ClassEntry kClasses[] = {
    {tzm_vst3::kStereoProcessor, tzm_vst3::kStereoController, true, 2, "TZM De-Esser", "Fx|Dynamics"},
    {tzm_vst3::kStereoController, tzm_vst3::kStereoProcessor, false, 2, "TZM De-Esser", ""},
    {tzm_vst3::kMonoProcessor, tzm_vst3::kMonoController, true, 1, "TZM De-Esser (Mono)", "Fx|Dynamics"},
    {tzm_vst3::kMonoController, tzm_vst3::kMonoProcessor, false, 1, "TZM De-Esser (Mono)", ""},
};

// The version the classes report, the project's (TZMVersion.h).
constexpr const char* kVersion = TZM_VERSION_STRING;

const Vst3ModuleInfo kModule = {
    "TZM", "", "", kVersion, &makeDeEsser, kPluginEditor, kClasses, static_cast<int32_t>(std::size(kClasses)),
};

std::mutex entryLock;
int entryCount = 0;

bool enter() {
    const std::lock_guard<std::mutex> guard(entryLock);
    ++entryCount;
    return true;
}

bool leave() {
    const std::lock_guard<std::mutex> guard(entryLock);
    if (entryCount == 0) return false; // an exit without its entry
    --entryCount;
    return true;
}

} // namespace

#if defined(_WIN32)
#define TZM_VST3_EXPORT extern "C" __declspec(dllexport)
#else
#define TZM_VST3_EXPORT extern "C" __attribute__((visibility("default")))
#endif

TZM_VST3_EXPORT vst3::IPluginFactory* GetPluginFactory() {
    return vst3ModuleFactory(kModule);
}

#if defined(_WIN32)
TZM_VST3_EXPORT bool InitDll() {
    return enter();
}
TZM_VST3_EXPORT bool ExitDll() {
    return leave();
}
#else
// The handle of dlopen: the plug-in reads no files of its own.
TZM_VST3_EXPORT bool ModuleEntry(void*) {
    return enter();
}
TZM_VST3_EXPORT bool ModuleExit() {
    return leave();
}
#endif
