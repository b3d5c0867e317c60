// What the module's entry file hands the format layer: how to make the effect, the panel its build
// chose, and the classes of the factory (a processor and its controller per channel count). The
// class ids are fixed forever: hosts store them in sessions.
#pragma once

#include "vst3_abi.h"
#include "ZTEffect.h"

#include <cstdint>

using Vst3EffectMaker = ZTEffect* (*)();

struct Vst3ClassEntry {
    vst3::Uid cid;
    vst3::Uid pairedCid; // processor: its controller; controller: its processor
    bool isProcessor = true;
    int32_t channels = 2;
    const char* name = "";
    const char* subCategories = "";
};

struct Vst3ModuleInfo {
    const char* vendor = "";
    const char* url = "";
    const char* email = "";
    const char* version = "";
    Vst3EffectMaker makeEffect = nullptr;
    ZTEditorFactory editorFactory = nullptr;
    const Vst3ClassEntry* classes = nullptr;
    int32_t classCount = 0;
};

// The module's factory (one object, one reference per call); null when the entry file set none.
vst3::IPluginFactory* vst3ModuleFactory(const Vst3ModuleInfo& info);
