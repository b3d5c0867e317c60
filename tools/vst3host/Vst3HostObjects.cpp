// The host's own objects that a plug-in calls: the host application (with the messages it makes),
// the component handler that records edits and restarts, the memory stream of a saved state, and the
// parameter changes of a process call.
#include "Vst3Host.h"

#include <algorithm>
#include <cstring>
#include <map>

using namespace vst3;

namespace vst3host {

// Implements what a plug-in calls back into: messages with attributes, a log of edits and
// restarts, a byte stream, and queues of parameter points. Except for messages, these objects
// belong to the host and their reference counts free nothing; a message is allocated on request
// and deletes itself with its last reference. The stream works on one vector and one position
// shared by reading, writing and seeking. The parameter queues live in fixed arrays, so filling
// them during processing allocates no memory.
std::string narrow(const char16* text) {
    std::string s;
    // Null gives an empty string. Each 16-bit unit from 0x80 up becomes one '?', so a surrogate
    // pair yields two.
    for (; text && *text; ++text)
        s += *text < 0x80 ? static_cast<char>(*text) : '?';
    return s;
}

tresult HostApplication::getName(char16* name) {
    const char* text = "tzm vst3host";
    int i = 0;
    for (; text[i]; ++i)
        name[i] = static_cast<char16>(text[i]);
    // The name takes 12 units and this zero, so the caller's buffer needs room for at least 13.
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
        // The two bases have different addresses inside the object, so each interface needs its
        // own cast before it becomes a void pointer. FUnknown is answered with the IMessage side
        // every time, which keeps the object's identity stable.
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
        // The count is kept in a local because the member is gone once the object has deleted
        // itself.
        const uint32_t left = --references;
        if (left == 0) delete this;
        return left;
    }
    const char* getMessageID() override { return id.c_str(); }
    void setMessageID(const char* text) override { id = text ? text : ""; }
    // No reference is added: the list is the message itself and lasts only as long as it.
    IAttributeList* getAttributes() override { return this; }
    tresult setInt(const char* key, int64_t value) override {
        // Each value type has its own map, so one key can hold an integer and a float side by
        // side. Setting a key again replaces the value of that type.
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
        // The bytes are copied, so the sender may reuse its buffer at once.
        binaries[key].assign(p, p + size);
        return kResultOk;
    }
    tresult getBinary(const char* key, const void** data, uint32_t* size) override {
        const auto found = binaries.find(key);
        // On success the caller gets a pointer into the stored vector, not a copy. It holds until
        // the same key is set again or the message is freed.
        if (found == binaries.end() || !data || !size) return kResultFalse;
        *data = found->second.data();
        *size = static_cast<uint32_t>(found->second.size());
        return kResultOk;
    }

private:
    // Private, so that release is the only way to destroy a message.
    ~Message() = default;
    // Starts at 1: the first reference belongs to whoever asked for the message.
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
    // Messages are the only thing made here, and both ids must say so; for anything else the
    // caller gets a null pointer and kResultFalse.
    if (!sameUid(cid, iid::IMessage) || !sameUid(iid, iid::IMessage)) return kResultFalse;
    *obj = static_cast<IMessage*>(new Message());
    // Counts messages ever made, not those still alive.
    ++messagesMade;
    return kResultOk;
}

tresult ComponentHandler::beginEdit(ParamID id) {
    // The calls vector keeps the order of arrival, so a gesture reads Begin, Perform, End. The 0.0
    // is only a filler.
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
    // The flags travel in the value field; a double holds any 32-bit integer exactly. The id 0
    // means nothing here.
    calls.push_back({HandlerCall::Restart, 0, static_cast<double>(flags)});
    return kResultOk;
}

tresult MemoryStream::read(void* buffer, int32_t numBytes, int32_t* numBytesRead) {
    if (numBytesRead) *numBytesRead = 0;
    if (!buffer || numBytes < 0) return kInvalidArgument;
    // seek may have put the position past the end; the difference is then negative and counts as
    // nothing left.
    const int64_t available = std::max<int64_t>(0, static_cast<int64_t>(data.size()) - position);
    int64_t n = std::min<int64_t>(numBytes, available);
    // With 20 bytes left, a request for 8 and maxRead 3, the call delivers 3 and still returns
    // kResultOk. A reader has to check numBytesRead and ask again; 0 bytes marks the end.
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
    // Overwrites in place and grows only as needed: 4 bytes at position 8 of a 10-byte stream end
    // at 12, so the size becomes 12. A gap left by seeking past the end is filled with zeros.
    if (data.size() < end) data.resize(end);
    std::memcpy(data.data() + position, buffer, static_cast<size_t>(numBytes));
    position += numBytes;
    if (numBytesWritten) *numBytesWritten = numBytes;
    return kResultOk;
}

tresult MemoryStream::seek(int64_t pos, int32_t mode, int64_t* result) {
    int64_t base = 0;
    // Any mode other than these two counts from the start. With 10 bytes, kIBSeekEnd and pos -4
    // lead to position 6.
    if (mode == kIBSeekCur) base = position;
    if (mode == kIBSeekEnd) base = static_cast<int64_t>(data.size());
    // A target before the start is refused and the position kept; one past the end is accepted.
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
    // Checked against count rather than the capacity, since slots beyond count can hold points of
    // an earlier block.
    if (index < 0 || index >= count || !sampleOffset || !value) return kInvalidArgument;
    *sampleOffset = offsets[index];
    *value = values[index];
    return kResultOk;
}

tresult ParamQueue::addPoint(int32_t sampleOffset, ParamValue value, int32_t* index) {
    // Points stay in the order they are added, without sorting by offset. After 64 of them the
    // next is refused.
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
    // One queue for each id: asking again returns the existing queue, so its points are gathered
    // in one place.
    for (int32_t i = 0; i < count; ++i)
        if (queues[i].id == *id) {
            if (index) *index = i;
            return &queues[i];
        }
    if (count >= kCapacity) return nullptr;
    queues[count].id = *id;
    // clear resets only the outer count, so a reused slot still carries its old points until this
    // line drops them.
    queues[count].count = 0;
    if (index) *index = count;
    return &queues[count++];
}

void ParameterChanges::add(ParamID id, int32_t offset, double value) {
    // With all 16 queues taken by other ids, or 64 points already in this one, the point is
    // dropped without a report.
    if (IParamValueQueue* q = addParameterData(&id, nullptr)) q->addPoint(offset, value, nullptr);
}

} // namespace vst3host
