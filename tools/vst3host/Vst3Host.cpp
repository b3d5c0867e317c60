// Loading a bundle (its module entry and factory) and running an instance (processor and controller
// in Ardour's order, processing, state, parameter texts).
#include "Vst3Host.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

using namespace vst3;

namespace vst3host {
// Opens a plug-in binary, fetches its factory and builds from it a processor with its controller,
// ready to process blocks and to save or load state. A caller takes a Module from load, a class
// index from findProcessor and an Instance from create, then brackets its process calls with start
// and stop. An Instance keeps no reference to its Module, so the Module has to be destroyed after
// it: its destructor runs the exit function and closes the library. Setup steps that fail return
// null with a text in error, and the destructors release whatever had been gathered by then.
std::unique_ptr<Module> Module::load(const std::string& path, std::string& error) {
    std::string binary = path;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::string stem = path;
        // A trailing slash would leave the last path component empty, and with it the binary's
        // name.
        while (!stem.empty() && stem.back() == '/')
            stem.pop_back();
        const size_t slash = stem.find_last_of("/\\");
        std::string name = stem.substr(slash == std::string::npos ? 0 : slash + 1);
        // "/p/X.vst3" gives the name "X", so on Linux the binary is
        // "/p/X.vst3/Contents/x86_64-linux/X.so". A folder without the ending keeps its whole
        // name.
        if (name.size() > 5 && name.substr(name.size() - 5) == ".vst3") name.resize(name.size() - 5);
#if defined(_WIN32)
        binary = stem + "/Contents/x86_64-win/" + name + ".vst3";
#else
        binary = stem + "/Contents/x86_64-linux/" + name + ".so";
#endif
    }
    // Owned from here on, so each early return below runs the destructor, which tests the factory
    // and the handle separately.
    auto module = std::unique_ptr<Module>(new Module());
    module->binaryPath = binary;
#if defined(_WIN32)
    HMODULE h = LoadLibraryA(binary.c_str());
    if (!h) {
        error = "cannot load " + binary;
        return nullptr;
    }
    module->handle = h;
    auto init = reinterpret_cast<InitDllProc>(reinterpret_cast<void*>(GetProcAddress(h, "InitDll")));
    auto get =
        reinterpret_cast<GetFactoryProc>(reinterpret_cast<void*>(GetProcAddress(h, "GetPluginFactory")));
    // InitDll is optional: only one that exists and returns false stops the loading. On the other
    // platforms both entry functions are required.
    if (init && !init()) {
        error = "InitDll failed";
        return nullptr;
    }
#else
    // Kept mapped after dlclose, as hosts that scan many modules do (leak checkers then see its code).
    void* h = ::dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!h) {
        error = std::string("cannot load ") + binary + ": " + ::dlerror();
        return nullptr;
    }
    module->handle = h;
    auto entry = reinterpret_cast<ModuleEntryProc>(::dlsym(h, "ModuleEntry"));
    auto exit = reinterpret_cast<ModuleExitProc>(::dlsym(h, "ModuleExit"));
    auto get = reinterpret_cast<GetFactoryProc>(::dlsym(h, "GetPluginFactory"));
    // Both are looked up before the entry function runs, so a module without an exit function is
    // never entered.
    if (!entry || !exit) {
        error = "no ModuleEntry or ModuleExit";
        return nullptr;
    }
    if (!entry(h)) {
        error = "ModuleEntry failed";
        return nullptr;
    }
#endif
    // The factory goes straight into the module, whose destructor gives back this one reference.
    if (!get || !(module->pluginFactory = get())) {
        error = "no factory";
        return nullptr;
    }
    return module;
}

Module::~Module() {
    // The factory's code lives in the library, so it must be released before the exit function
    // runs and the library is closed.
    if (pluginFactory) pluginFactory->release();
#if defined(_WIN32)
    if (handle) {
        auto exit = reinterpret_cast<ExitDllProc>(
            reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), "ExitDll")));
        if (exit) exit();
        FreeLibrary(static_cast<HMODULE>(handle));
    }
#else
    if (handle) {
        if (auto exit = reinterpret_cast<ModuleExitProc>(::dlsym(handle, "ModuleExit"))) exit();
        ::dlclose(handle);
    }
#endif
}

// The index counts all classes of the factory, not just processors: with a processor at 0, a
// controller at 1 and the wanted processor at 2, the result is 2. That is the numbering create
// expects; -1 means no match.
int32_t Module::findProcessor(const std::string& name) const {
    for (int32_t i = 0; i < pluginFactory->countClasses(); ++i) {
        PClassInfo info{};
        if (pluginFactory->getClassInfo(i, &info) != kResultOk) continue;
        if (std::strcmp(info.category, kVstAudioEffectClass) != 0) continue;
        if (name.empty() || name == info.name) return i;
    }
    return -1;
}

std::unique_ptr<Instance> Instance::create(Module& module, int32_t classIndex, std::string& error) {
    IPluginFactory* factory = module.factory();
    PClassInfo info{};
    if (factory->getClassInfo(classIndex, &info) != kResultOk) {
        error = "no class " + std::to_string(classIndex);
        return nullptr;
    }
    // The pointers of an Instance start null and its destructor tests them, so the returns below
    // may leave it half built.
    auto instance = std::make_unique<Instance>();
    void* obj = nullptr;
    if (factory->createInstance(info.cid, reinterpret_cast<const char*>(iid::IComponent.bytes), &obj) !=
            kResultOk ||
        !obj) {
        error = "no processor";
        return nullptr;
    }
    instance->component = static_cast<IComponent*>(obj);
    // The application object is a member of the instance, so the pointer handed over here is still
    // valid when the destructor calls terminate.
    if (instance->component->initialize(&instance->application) != kResultOk) {
        error = "the processor did not initialize";
        return nullptr;
    }
    obj = nullptr;
    // This is a second reference, usually to the same object as component, and is released on its
    // own in the destructor.
    if (instance->component->queryInterface(reinterpret_cast<const char*>(iid::IAudioProcessor.bytes),
                                            &obj) != kResultOk) {
        error = "no IAudioProcessor";
        return nullptr;
    }
    instance->processor = static_cast<IAudioProcessor*>(obj);
    obj = nullptr;
    // Success is the error case here: the host insists on a controller separate from the
    // processor. The reference just obtained must be given back before leaving.
    if (instance->component->queryInterface(reinterpret_cast<const char*>(iid::IEditController.bytes),
                                            &obj) == kResultOk) {
        error = "the processor answers IEditController";
        static_cast<FUnknown*>(obj)->release();
        return nullptr;
    }
    char controllerId[16];
    obj = nullptr;
    // The order matters: controllerId holds a value only after the first call succeeds, and the &&
    // keeps the factory from seeing it otherwise.
    if (instance->component->getControllerClassId(controllerId) != kResultOk ||
        factory->createInstance(controllerId, reinterpret_cast<const char*>(iid::IEditController.bytes),
                                &obj) != kResultOk ||
        !obj) {
        error = "no controller";
        return nullptr;
    }
    instance->controller = static_cast<IEditController*>(obj);
    instance->controller->initialize(&instance->application);
    // Set before the connection and the first state, so that edits or restarts the controller
    // reports during those steps are recorded too.
    if (instance->controller->setComponentHandler(&instance->handler) != kResultOk) {
        error = "setComponentHandler refused";
        return nullptr;
    }
    BusInfo bus{};
    // The channel count comes from the first output bus alone and stays 0 when that bus cannot be
    // described. start and process both work from it.
    if (instance->component->getBusInfo(kAudio, kOutput, 0, &bus) == kResultOk)
        instance->channels = bus.channelCount;
    // Connected to each other directly (Ardour puts proxies between them, which forward the same calls).
    void* a = nullptr;
    void* b = nullptr;
    // Connecting needs both sides. If only the processor is a connection point, a already holds a
    // reference, which the else branch returns; the null initial values tell it which ones to
    // release.
    if (instance->component->queryInterface(reinterpret_cast<const char*>(iid::IConnectionPoint.bytes), &a) ==
            kResultOk &&
        instance->controller->queryInterface(reinterpret_cast<const char*>(iid::IConnectionPoint.bytes),
                                             &b) == kResultOk) {
        instance->componentPoint = static_cast<IConnectionPoint*>(a);
        instance->controllerPoint = static_cast<IConnectionPoint*>(b);
        instance->componentPoint->connect(instance->controllerPoint);
        instance->controllerPoint->connect(instance->componentPoint);
    } else {
        if (a) static_cast<FUnknown*>(a)->release();
        if (b) static_cast<FUnknown*>(b)->release();
    }
    // The controller starts from the processor's state.
    MemoryStream stream;
    if (instance->component->getState(&stream) == kResultOk) {
        // getState leaves the position behind the bytes it wrote; without the rewind the
        // controller would find nothing to read.
        stream.position = 0;
        instance->controller->setComponentState(&stream);
    }
    return instance;
}

Instance::~Instance() {
    // Does nothing unless start succeeded, so it is harmless for an instance that create gave up
    // on before processor was set.
    stop();
    // Taken down in reverse: the two sides are disconnected while both still exist, then the
    // controller ends, and the processor after it.
    if (componentPoint && controllerPoint) {
        componentPoint->disconnect(controllerPoint);
        controllerPoint->disconnect(componentPoint);
    }
    if (componentPoint) componentPoint->release();
    if (controllerPoint) controllerPoint->release();
    if (controller) {
        // Takes the handler away before terminate, so the controller no longer holds a pointer to
        // a member of this instance.
        controller->setComponentHandler(nullptr);
        controller->terminate();
        controller->release();
    }
    if (processor) processor->release();
    if (component) {
        component->terminate();
        component->release();
    }
}

// The setup is given while the processor is inactive, and setActive comes after the buses are
// arranged. Only a refused setupProcessing or setActive makes this fail; active then stays false
// and stop has nothing to undo.
bool Instance::start(double sampleRate, int32_t maxBlock, int32_t size) {
    ProcessSetup setup{kRealtime, size, maxBlock, sampleRate};
    if (processor->setupProcessing(&setup) != kResultOk) return false;
    // Any count other than 2 is announced as mono.
    SpeakerArrangement arrangement = channels == 2 ? kArrStereo : kArrMono;
    SpeakerArrangement out = arrangement;
    component->activateBus(kAudio, kInput, 0, 1);
    component->activateBus(kAudio, kOutput, 0, 1);
    processor->setBusArrangements(&arrangement, 1, &out, 1);
    if (component->setActive(1) != kResultOk) return false;
    processor->setProcessing(1);
    sampleSize = size;
    active = true;
    return true;
}

void Instance::stop() {
    // Makes repeated calls harmless, such as an explicit stop followed by the destructor's.
    if (!active) return;
    processor->setProcessing(0);
    component->setActive(0);
    active = false;
}

// Sample has to match the size given to start, and frames must not exceed its maxBlock. With 0
// frames the buffers may be null, and the call only delivers parameter changes.
template <typename Sample>
tresult Instance::process(Sample** inputs, Sample** outputs, int32_t frames, IParameterChanges* changes,
                          uint64_t* outputSilence) {
    AudioBusBuffers in{};
    AudioBusBuffers out{};
    in.numChannels = channels;
    out.numChannels = channels;
    // Decided at compile time: the other branch would assign float pointers to double ones, or the
    // reverse, and not compile.
    if constexpr (sizeof(Sample) == sizeof(float)) {
        in.channelBuffers32 = inputs;
        out.channelBuffers32 = outputs;
    } else {
        in.channelBuffers64 = inputs;
        out.channelBuffers64 = outputs;
    }
    out.silenceFlags = ~uint64_t{0}; // stale bits: the plug-in must write the field
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = sizeof(Sample) == sizeof(float) ? kSample32 : kSample64;
    data.numSamples = frames;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &in;
    data.outputs = &out;
    data.inputParameterChanges = changes;
    const tresult r = processor->process(&data);
    // If the plug-in leaves the field alone, the caller gets all 64 bits set.
    if (outputSilence) *outputSilence = out.silenceFlags;
    return r;
}
// The template's body is in this file, so both versions are instantiated here for callers in other
// files to link to.
template tresult Instance::process<float>(float**, float**, int32_t, IParameterChanges*, uint64_t*);
template tresult Instance::process<double>(double**, double**, int32_t, IParameterChanges*, uint64_t*);

bool Instance::saveState(std::vector<uint8_t>& bytes) {
    MemoryStream stream;
    if (component->getState(&stream) != kResultOk) return false;
    // Replaces the old contents; after a refusal bytes is left as it was.
    bytes = stream.data;
    return true;
}

bool Instance::loadState(const std::vector<uint8_t>& bytes) {
    // Two streams, because reading moves the position: the controller would start where the
    // processor stopped.
    MemoryStream a(bytes), b(bytes);
    if (component->setState(&a) != kResultOk) return false;
    // A false from here means the processor has already taken the new state.
    return controller->setComponentState(&b) == kResultOk;
}

// Titles are compared after narrow, so a character outside ASCII has to be written as '?' in
// title. The first match wins.
ParamID Instance::paramId(const std::string& title) {
    for (int32_t i = 0; i < controller->getParameterCount(); ++i) {
        ParameterInfo info{};
        if (controller->getParameterInfo(i, &info) == kResultOk && narrow(info.title) == title)
            return info.id;
    }
    return kNoParamId;
}

// A refused conversion gives an empty string, the same as a parameter whose text is empty.
std::string Instance::text(ParamID id, double normalized) {
    String128 s{};
    if (controller->getParamStringByValue(id, normalized, s) != kResultOk) return "";
    return narrow(s);
}

} // namespace vst3host
