// The module's factory (IPluginFactory, 2 and 3): the classes of the entry file, each made with one
// reference, queried for the interface the host asks.
#include "Vst3Controller.h"
#include "Vst3Module.h"
#include "Vst3Parameters.h"
#include "Vst3Processor.h"

#include "TextHelpers.h"

#include <atomic>
#include <cstring>
#include <new>

using namespace vst3;

namespace {

// Describes the classes of one module table to the host and creates them on request. The same
// table serves both jobs: a host lists entries by index, reads their class ids, and passes one to
// createInstance, which searches the table for it and builds a processor or a controller. The
// factory keeps only a reference to the table, so the table must stay alive as long as the factory
// does.
class Factory final : public IPluginFactory3 {
public:
    explicit Factory(const Vst3ModuleInfo& infoIn) : info(infoIn) {}

    tresult queryInterface(const char* iid, void** obj) override {
        if (!obj) return kInvalidArgument;
        *obj = nullptr;
        if (!sameUid(iid, iid::FUnknown) && !sameUid(iid, iid::IPluginFactory) &&
            !sameUid(iid, iid::IPluginFactory2) && !sameUid(iid, iid::IPluginFactory3))
            return kNoInterface;
        *obj = static_cast<IPluginFactory3*>(this);
        addRef();
        return kResultOk;
    }
    // The factory lives as long as the module: the count only tells how many hold it.
    uint32_t addRef() override { return references.fetch_add(1) + 1; }
    // Unlike the controller's release, reaching 0 deletes nothing, since the object is a static
    // inside vst3ModuleFactory.
    uint32_t release() override {
        const uint32_t now = references.load();
        if (now == 0) return 0;
        return references.fetch_sub(1) - 1;
    }

    tresult getFactoryInfo(PFactoryInfo* out) override {
        if (!out) return kInvalidArgument;
        // Clearing the struct and then copying at most one character less than each field holds
        // leaves every text terminated.
        std::memset(out, 0, sizeof *out);
        copyText(out->vendor, info.vendor, sizeof out->vendor - 1, 0, 0);
        copyText(out->url, info.url, sizeof out->url - 1, 0, 0);
        copyText(out->email, info.email, sizeof out->email - 1, 0, 0);
        out->flags = kUnicode;
        return kResultOk;
    }
    int32_t countClasses() override { return info.classCount; }

    tresult getClassInfo(int32_t index, PClassInfo* out) override {
        const Vst3ClassEntry* e = at(index);
        if (!e || !out) return kInvalidArgument;
        std::memset(out, 0, sizeof *out);
        // The id is 16 raw bytes that may include zeros, so it is copied as memory and not as
        // text.
        std::memcpy(out->cid, e->cid.bytes, 16);
        out->cardinality = kManyInstances;
        copyText(out->category, category(*e), sizeof out->category - 1, 0, 0);
        copyText(out->name, e->name, sizeof out->name - 1, 0, 0);
        return kResultOk;
    }

    tresult getClassInfo2(int32_t index, PClassInfo2* out) override {
        const Vst3ClassEntry* e = at(index);
        if (!e || !out) return kInvalidArgument;
        std::memset(out, 0, sizeof *out);
        std::memcpy(out->cid, e->cid.bytes, 16);
        out->cardinality = kManyInstances;
        copyText(out->category, category(*e), sizeof out->category - 1, 0, 0);
        copyText(out->name, e->name, sizeof out->name - 1, 0, 0);
        out->classFlags = 0; // processor and controller share the process (not distributable)
        copyText(out->subCategories, e->subCategories, sizeof out->subCategories - 1, 0, 0);
        copyText(out->vendor, info.vendor, sizeof out->vendor - 1, 0, 0);
        copyText(out->version, info.version, sizeof out->version - 1, 0, 0);
        copyText(out->sdkVersion, kSdkVersionString, sizeof out->sdkVersion - 1, 0, 0);
        return kResultOk;
    }

    tresult getClassInfoUnicode(int32_t index, PClassInfoW* out) override {
        PClassInfo2 narrow;
        // Built from the narrow version, so the two descriptions cannot drift apart. A bad index
        // is reported before a null out is.
        const tresult r = getClassInfo2(index, &narrow);
        if (r != kResultOk || !out) return r != kResultOk ? r : kInvalidArgument;
        std::memset(out, 0, sizeof *out);
        std::memcpy(out->cid, narrow.cid, 16);
        out->cardinality = narrow.cardinality;
        // Category and subcategories stay narrow even in the wide struct, so they are copied as
        // bytes; the other texts are widened, with a limit of 64 characters.
        std::memcpy(out->category, narrow.category, sizeof out->category);
        toString128(narrow.name, out->name, 64);
        out->classFlags = narrow.classFlags;
        std::memcpy(out->subCategories, narrow.subCategories, sizeof out->subCategories);
        toString128(narrow.vendor, out->vendor, 64);
        toString128(narrow.version, out->version, 64);
        toString128(narrow.sdkVersion, out->sdkVersion, 64);
        return kResultOk;
    }

    // The context is not kept, as each controller receives its own in initialize.
    tresult setHostContext(FUnknown*) override { return kResultOk; }

    tresult createInstance(const char* cid, const char* iid, void** obj) override {
        if (!obj) return kInvalidArgument;
        *obj = nullptr;
        for (int32_t i = 0; i < info.classCount; ++i) {
            const Vst3ClassEntry& e = info.classes[i];
            if (!sameUid(cid, e.cid)) continue;
            FUnknown* made = nullptr;
            if (e.isProcessor) {
                // With nothrow a failed allocation gives null, which becomes kOutOfMemory below
                // instead of an exception passing into the host.
                if (auto* p = new (std::nothrow) Vst3Processor(info, e)) made = static_cast<IComponent*>(p);
            } else {
                // The cast names one interface because the controller inherits FUnknown along
                // several paths.
                if (auto* c = new (std::nothrow) Vst3Controller(info, e))
                    made = static_cast<IEditController*>(c);
            }
            if (!made) return kOutOfMemory;
            const tresult r = made->queryInterface(iid, obj);
            // A new controller starts at 1, queryInterface raises it to 2, and this brings it back
            // to 1 for the host. If the interface is unknown the count goes from 1 to 0, and the
            // object is deleted while obj stays null.
            made->release(); // the creation's reference: the host holds the one of its interface
            return r;
        }
        return kInvalidArgument;
    }

private:
    const Vst3ClassEntry* at(int32_t index) const {
        return index >= 0 && index < info.classCount ? &info.classes[index] : nullptr;
    }
    static const char* category(const Vst3ClassEntry& e) {
        return e.isProcessor ? kVstAudioEffectClass : kVstComponentControllerClass;
    }

    const Vst3ModuleInfo& info;
    std::atomic<uint32_t> references{0};
};

} // namespace

IPluginFactory* vst3ModuleFactory(const Vst3ModuleInfo& info) {
    // Built on the first call only; later calls return the same object and ignore the info they
    // pass.
    static Factory factory(info);
    factory.addRef();
    return &factory;
}
