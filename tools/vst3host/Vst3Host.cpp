#include "Vst3Host.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <sys/stat.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

using namespace vst3;

namespace vst3host {

std::string narrow(const char16* text) {
    std::string s;
    for (; text && *text; ++text)
        s += *text < 0x80 ? static_cast<char>(*text) : '?';
    return s;
}

tresult HostApplication::getName(char16* name) {
    const char* text = "tzm vst3host";
    int i = 0;
    for (; text[i]; ++i)
        name[i] = static_cast<char16>(text[i]);
    name[i] = 0;
    return kResultOk;
}

namespace {

// A message as hosts make them: an id and an attribute list, freed with its last reference.
class Message final : public IMessage, public IAttributeList {
public:
    tresult queryInterface(const char* iid, void** obj) override {
        if (!obj) return kInvalidArgument;
        *obj = nullptr;
        if (sameUid(iid, iid::FUnknown) || sameUid(iid, iid::IMessage))
            *obj = static_cast<IMessage*>(this);
        else if (sameUid(iid, iid::IAttributeList))
            *obj = static_cast<IAttributeList*>(this);
        else
            return kNoInterface;
        addRef();
        return kResultOk;
    }
    uint32_t addRef() override { return ++references; }
    uint32_t release() override {
        const uint32_t left = --references;
        if (left == 0) delete this;
        return left;
    }
    const char* getMessageID() override { return id.c_str(); }
    void setMessageID(const char* text) override { id = text ? text : ""; }
    IAttributeList* getAttributes() override { return this; }
    tresult setInt(const char* key, int64_t value) override {
        ints[key] = value;
        return kResultOk;
    }
    tresult getInt(const char* key, int64_t* value) override {
        const auto found = ints.find(key);
        if (found == ints.end() || !value) return kResultFalse;
        *value = found->second;
        return kResultOk;
    }
    tresult setFloat(const char* key, double value) override {
        floats[key] = value;
        return kResultOk;
    }
    tresult getFloat(const char* key, double* value) override {
        const auto found = floats.find(key);
        if (found == floats.end() || !value) return kResultFalse;
        *value = found->second;
        return kResultOk;
    }
    tresult setString(const char*, const char16*) override { return kNotImplemented; }
    tresult getString(const char*, char16*, uint32_t) override { return kNotImplemented; }
    tresult setBinary(const char* key, const void* data, uint32_t size) override {
        const auto* p = static_cast<const uint8_t*>(data);
        binaries[key].assign(p, p + size);
        return kResultOk;
    }
    tresult getBinary(const char* key, const void** data, uint32_t* size) override {
        const auto found = binaries.find(key);
        if (found == binaries.end() || !data || !size) return kResultFalse;
        *data = found->second.data();
        *size = static_cast<uint32_t>(found->second.size());
        return kResultOk;
    }

private:
    ~Message() = default;
    std::atomic<uint32_t> references{1};
    std::string id;
    std::map<std::string, int64_t> ints;
    std::map<std::string, double> floats;
    std::map<std::string, std::vector<uint8_t>> binaries;
};

} // namespace

tresult HostApplication::createInstance(char* cid, char* iid, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!sameUid(cid, iid::IMessage) || !sameUid(iid, iid::IMessage)) return kResultFalse;
    *obj = static_cast<IMessage*>(new Message());
    ++messagesMade;
    return kResultOk;
}

tresult ComponentHandler::beginEdit(ParamID id) {
    calls.push_back({HandlerCall::Begin, id, 0.0});
    return kResultOk;
}
tresult ComponentHandler::performEdit(ParamID id, ParamValue value) {
    calls.push_back({HandlerCall::Perform, id, value});
    return kResultOk;
}
tresult ComponentHandler::endEdit(ParamID id) {
    calls.push_back({HandlerCall::End, id, 0.0});
    return kResultOk;
}
tresult ComponentHandler::restartComponent(int32_t flags) {
    calls.push_back({HandlerCall::Restart, 0, static_cast<double>(flags)});
    return kResultOk;
}

tresult MemoryStream::read(void* buffer, int32_t numBytes, int32_t* numBytesRead) {
    if (numBytesRead) *numBytesRead = 0;
    if (!buffer || numBytes < 0) return kInvalidArgument;
    const int64_t available = std::max<int64_t>(0, static_cast<int64_t>(data.size()) - position);
    int64_t n = std::min<int64_t>(numBytes, available);
    if (maxRead > 0) n = std::min<int64_t>(n, maxRead);
    if (n > 0) std::memcpy(buffer, data.data() + position, static_cast<size_t>(n));
    position += n;
    if (numBytesRead) *numBytesRead = static_cast<int32_t>(n);
    return kResultOk;
}

tresult MemoryStream::write(void* buffer, int32_t numBytes, int32_t* numBytesWritten) {
    if (numBytesWritten) *numBytesWritten = 0;
    if (!buffer || numBytes < 0) return kInvalidArgument;
    const auto end = static_cast<size_t>(position + numBytes);
    if (data.size() < end) data.resize(end);
    std::memcpy(data.data() + position, buffer, static_cast<size_t>(numBytes));
    position += numBytes;
    if (numBytesWritten) *numBytesWritten = numBytes;
    return kResultOk;
}

tresult MemoryStream::seek(int64_t pos, int32_t mode, int64_t* result) {
    int64_t base = 0;
    if (mode == kIBSeekCur) base = position;
    if (mode == kIBSeekEnd) base = static_cast<int64_t>(data.size());
    if (base + pos < 0) return kInvalidArgument;
    position = base + pos;
    if (result) *result = position;
    return kResultOk;
}

tresult MemoryStream::tell(int64_t* pos) {
    if (!pos) return kInvalidArgument;
    *pos = position;
    return kResultOk;
}

tresult ParamQueue::getPoint(int32_t index, int32_t* sampleOffset, ParamValue* value) {
    if (index < 0 || index >= count || !sampleOffset || !value) return kInvalidArgument;
    *sampleOffset = offsets[index];
    *value = values[index];
    return kResultOk;
}

tresult ParamQueue::addPoint(int32_t sampleOffset, ParamValue value, int32_t* index) {
    if (count >= kCapacity) return kResultFalse;
    offsets[count] = sampleOffset;
    values[count] = value;
    if (index) *index = count;
    ++count;
    return kResultOk;
}

IParamValueQueue* ParameterChanges::getParameterData(int32_t index) {
    return index >= 0 && index < count ? &queues[index] : nullptr;
}

IParamValueQueue* ParameterChanges::addParameterData(const ParamID* id, int32_t* index) {
    if (!id) return nullptr;
    for (int32_t i = 0; i < count; ++i)
        if (queues[i].id == *id) {
            if (index) *index = i;
            return &queues[i];
        }
    if (count >= kCapacity) return nullptr;
    queues[count].id = *id;
    queues[count].count = 0;
    if (index) *index = count;
    return &queues[count++];
}

void ParameterChanges::add(ParamID id, int32_t offset, double value) {
    if (IParamValueQueue* q = addParameterData(&id, nullptr)) q->addPoint(offset, value, nullptr);
}

// ---------------------------------------------------------------------------------------------

std::unique_ptr<Module> Module::load(const std::string& path, std::string& error) {
    std::string binary = path;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::string stem = path;
        while (!stem.empty() && stem.back() == '/')
            stem.pop_back();
        const size_t slash = stem.find_last_of("/\\");
        std::string name = stem.substr(slash == std::string::npos ? 0 : slash + 1);
        if (name.size() > 5 && name.substr(name.size() - 5) == ".vst3") name.resize(name.size() - 5);
#if defined(_WIN32)
        binary = stem + "/Contents/x86_64-win/" + name + ".vst3";
#else
        binary = stem + "/Contents/x86_64-linux/" + name + ".so";
#endif
    }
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
    if (!entry || !exit) {
        error = "no ModuleEntry or ModuleExit";
        return nullptr;
    }
    if (!entry(h)) {
        error = "ModuleEntry failed";
        return nullptr;
    }
#endif
    if (!get || !(module->pluginFactory = get())) {
        error = "no factory";
        return nullptr;
    }
    return module;
}

Module::~Module() {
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
    auto instance = std::make_unique<Instance>();
    void* obj = nullptr;
    if (factory->createInstance(info.cid, reinterpret_cast<const char*>(iid::IComponent.bytes), &obj) !=
            kResultOk ||
        !obj) {
        error = "no processor";
        return nullptr;
    }
    instance->component = static_cast<IComponent*>(obj);
    if (instance->component->initialize(&instance->application) != kResultOk) {
        error = "the processor did not initialize";
        return nullptr;
    }
    obj = nullptr;
    if (instance->component->queryInterface(reinterpret_cast<const char*>(iid::IAudioProcessor.bytes),
                                            &obj) != kResultOk) {
        error = "no IAudioProcessor";
        return nullptr;
    }
    instance->processor = static_cast<IAudioProcessor*>(obj);
    obj = nullptr;
    if (instance->component->queryInterface(reinterpret_cast<const char*>(iid::IEditController.bytes),
                                            &obj) == kResultOk) {
        error = "the processor answers IEditController";
        static_cast<FUnknown*>(obj)->release();
        return nullptr;
    }
    char controllerId[16];
    obj = nullptr;
    if (instance->component->getControllerClassId(controllerId) != kResultOk ||
        factory->createInstance(controllerId, reinterpret_cast<const char*>(iid::IEditController.bytes),
                                &obj) != kResultOk ||
        !obj) {
        error = "no controller";
        return nullptr;
    }
    instance->controller = static_cast<IEditController*>(obj);
    instance->controller->initialize(&instance->application);
    if (instance->controller->setComponentHandler(&instance->handler) != kResultOk) {
        error = "setComponentHandler refused";
        return nullptr;
    }
    BusInfo bus{};
    if (instance->component->getBusInfo(kAudio, kOutput, 0, &bus) == kResultOk)
        instance->channels = bus.channelCount;
    // Connected to each other directly (Ardour puts proxies between them, which forward the same calls).
    void* a = nullptr;
    void* b = nullptr;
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
        stream.position = 0;
        instance->controller->setComponentState(&stream);
    }
    return instance;
}

Instance::~Instance() {
    stop();
    if (componentPoint && controllerPoint) {
        componentPoint->disconnect(controllerPoint);
        controllerPoint->disconnect(componentPoint);
    }
    if (componentPoint) componentPoint->release();
    if (controllerPoint) controllerPoint->release();
    if (controller) {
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

bool Instance::start(double sampleRate, int32_t maxBlock, int32_t size) {
    ProcessSetup setup{kRealtime, size, maxBlock, sampleRate};
    if (processor->setupProcessing(&setup) != kResultOk) return false;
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
    if (!active) return;
    processor->setProcessing(0);
    component->setActive(0);
    active = false;
}

template <typename Sample>
tresult Instance::process(Sample** inputs, Sample** outputs, int32_t frames, IParameterChanges* changes,
                          uint64_t* outputSilence) {
    AudioBusBuffers in{};
    AudioBusBuffers out{};
    in.numChannels = channels;
    out.numChannels = channels;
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
    if (outputSilence) *outputSilence = out.silenceFlags;
    return r;
}
template tresult Instance::process<float>(float**, float**, int32_t, IParameterChanges*, uint64_t*);
template tresult Instance::process<double>(double**, double**, int32_t, IParameterChanges*, uint64_t*);

bool Instance::saveState(std::vector<uint8_t>& bytes) {
    MemoryStream stream;
    if (component->getState(&stream) != kResultOk) return false;
    bytes = stream.data;
    return true;
}

bool Instance::loadState(const std::vector<uint8_t>& bytes) {
    MemoryStream a(bytes), b(bytes);
    if (component->setState(&a) != kResultOk) return false;
    return controller->setComponentState(&b) == kResultOk;
}

ParamID Instance::paramId(const std::string& title) {
    for (int32_t i = 0; i < controller->getParameterCount(); ++i) {
        ParameterInfo info{};
        if (controller->getParameterInfo(i, &info) == kResultOk && narrow(info.title) == title)
            return info.id;
    }
    return kNoParamId;
}

std::string Instance::text(ParamID id, double normalized) {
    String128 s{};
    if (controller->getParamStringByValue(id, normalized, s) != kResultOk) return "";
    return narrow(s);
}

} // namespace vst3host
