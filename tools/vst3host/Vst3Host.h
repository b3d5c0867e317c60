// tzm_vst3host: a small VST 3 host on our own declarations, for tests and tools. Loads a bundle
// (dlopen or LoadLibrary, the entry function, GetPluginFactory), makes processor and controller in
// the order Ardour does, and offers the host's objects: an application context, a component handler
// that records what the controller tells it, memory streams (optionally placed after other data,
// optionally answering reads in short pieces), and parameter changes with a fixed capacity, so that
// process calls of the host allocate nothing.
#pragma once

#include "vst3_abi.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vst3host {

// An object of the host: one interface, a count that never frees (the host owns them).
template <typename Interface>
class HostObject : public Interface {
public:
    vst3::tresult queryInterface(const char* iid, void** obj) override {
        if (!obj) return vst3::kInvalidArgument;
        if (vst3::sameUid(iid, vst3::iid::FUnknown) || vst3::sameUid(iid, interfaceId())) {
            *obj = this;
            addRef();
            return vst3::kResultOk;
        }
        *obj = nullptr;
        return vst3::kNoInterface;
    }
    uint32_t addRef() override { return ++references; }
    uint32_t release() override { return --references; }
    int32_t referenceCount() const { return references; }

protected:
    virtual const vst3::Uid& interfaceId() const = 0;
    std::atomic<int32_t> references{1};
};

// The application context: makes messages (IMessage with its IAttributeList) as hosts do.
class HostApplication final : public HostObject<vst3::IHostApplication> {
public:
    vst3::tresult getName(vst3::char16* name) override;
    vst3::tresult createInstance(char* cid, char* iid, void** obj) override;
    int32_t messagesMade = 0;

protected:
    const vst3::Uid& interfaceId() const override { return vst3::iid::IHostApplication; }
};

struct HandlerCall {
    enum Kind { Begin, Perform, End, Restart } kind;
    vst3::ParamID id;
    double value;
};

class ComponentHandler final : public HostObject<vst3::IComponentHandler> {
public:
    vst3::tresult beginEdit(vst3::ParamID id) override;
    vst3::tresult performEdit(vst3::ParamID id, vst3::ParamValue value) override;
    vst3::tresult endEdit(vst3::ParamID id) override;
    vst3::tresult restartComponent(int32_t flags) override;
    std::vector<HandlerCall> calls;

protected:
    const vst3::Uid& interfaceId() const override { return vst3::iid::IComponentHandler; }
};

// A memory stream. prefix bytes before the plug-in's data stand for a host's own header; maxRead
// > 0 answers each read with at most that many bytes.
class MemoryStream final : public HostObject<vst3::IBStream> {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<uint8_t> bytes, int64_t startAt = 0)
        : data(std::move(bytes)), position(startAt) {}
    vst3::tresult read(void* buffer, int32_t numBytes, int32_t* numBytesRead) override;
    vst3::tresult write(void* buffer, int32_t numBytes, int32_t* numBytesWritten) override;
    vst3::tresult seek(int64_t pos, int32_t mode, int64_t* result) override;
    vst3::tresult tell(int64_t* pos) override;

    std::vector<uint8_t> data;
    int64_t position = 0;
    int32_t maxRead = 0;

protected:
    const vst3::Uid& interfaceId() const override { return vst3::iid::IBStream; }
};

class ParamQueue final : public HostObject<vst3::IParamValueQueue> {
public:
    static constexpr int32_t kCapacity = 64;
    vst3::ParamID getParameterId() override { return id; }
    int32_t getPointCount() override { return count; }
    vst3::tresult getPoint(int32_t index, int32_t* sampleOffset, vst3::ParamValue* value) override;
    vst3::tresult addPoint(int32_t sampleOffset, vst3::ParamValue value, int32_t* index) override;
    vst3::ParamID id = 0;
    int32_t count = 0;
    int32_t offsets[kCapacity] = {};
    double values[kCapacity] = {};

protected:
    const vst3::Uid& interfaceId() const override { return vst3::iid::IParamValueQueue; }
};

class ParameterChanges final : public HostObject<vst3::IParameterChanges> {
public:
    static constexpr int32_t kCapacity = 16;
    int32_t getParameterCount() override { return count; }
    vst3::IParamValueQueue* getParameterData(int32_t index) override;
    vst3::IParamValueQueue* addParameterData(const vst3::ParamID* id, int32_t* index) override;
    // Adds a point to the queue of id (made when missing).
    void add(vst3::ParamID id, int32_t offset, double value);
    void clear() { count = 0; }
    int32_t count = 0;
    ParamQueue queues[kCapacity];

protected:
    const vst3::Uid& interfaceId() const override { return vst3::iid::IParameterChanges; }
};

class Module {
public:
    // Loads a bundle folder (or the binary inside it) and calls its entry function.
    static std::unique_ptr<Module> load(const std::string& path, std::string& error);
    ~Module();
    vst3::IPluginFactory* factory() const { return pluginFactory; }
    // The class index of the processor class with this name (or the first one for an empty name).
    int32_t findProcessor(const std::string& name) const;
    // The binary's path inside the bundle.
    const std::string& binary() const { return binaryPath; }

private:
    void* handle = nullptr;
    vst3::IPluginFactory* pluginFactory = nullptr;
    std::string binaryPath;
};

// A processor with its controller, set up as Ardour does.
class Instance {
public:
    static std::unique_ptr<Instance> create(Module& module, int32_t classIndex, std::string& error);
    ~Instance();

    vst3::IComponent* component = nullptr;
    vst3::IAudioProcessor* processor = nullptr;
    vst3::IEditController* controller = nullptr;
    // Processor and controller connected to each other (when both are connection points).
    vst3::IConnectionPoint* componentPoint = nullptr;
    vst3::IConnectionPoint* controllerPoint = nullptr;
    HostApplication application;
    ComponentHandler handler;
    int32_t channels = 0;

    // setupProcessing, setActive(true), setProcessing(true); false when refused.
    bool start(double sampleRate, int32_t maxBlock, int32_t sampleSize);
    void stop();
    // One block of 32 or 64-bit samples; changes may be null. numSamples 0 flushes.
    template <typename Sample>
    vst3::tresult process(Sample** inputs, Sample** outputs, int32_t frames, vst3::IParameterChanges* changes,
                          uint64_t* outputSilence = nullptr);
    // Processor state; setState of the processor then setComponentState of the controller.
    bool saveState(std::vector<uint8_t>& bytes);
    bool loadState(const std::vector<uint8_t>& bytes);
    // The id of the parameter titled name (kNoParamId when there is none).
    vst3::ParamID paramId(const std::string& title);
    std::string text(vst3::ParamID id, double normalized);
    bool started() const { return active; }

private:
    bool active = false;
    int32_t sampleSize = vst3::kSample32;
};

// The text of a UTF-16 string (ASCII).
std::string narrow(const vst3::char16* text);

} // namespace vst3host
