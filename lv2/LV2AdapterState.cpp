// The LV2 adapter's state interface on host threads: save the newest state with the port values it
// reflects, restore a record checked by the probe for run to take.
#include "LV2Adapter.h"

#include <cstdint>
#include <cstring>

namespace {

// A pattern no host writes into a port (a signalling NaN with a payload), so that the first run
// sees every port as changed.
constexpr uint32_t kNoValueBits = LV2Adapter::kNoValue;

uint32_t readBE(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
void writeBE(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

} // namespace

void LV2Adapter::newestState(Record& out) {
    if (postedRestoreSerial != takenRestoreSerial.load(std::memory_order_acquire))
        out = lastRestored;
    else
        out = snapshot.read();
}

LV2_State_Status LV2Adapter::save(LV2_State_Store_Function store, LV2_State_Handle handle) {
    if (!map) return LV2_STATE_ERR_NO_FEATURE;
    if (!store) return LV2_STATE_ERR_UNKNOWN;
    Record record;
    uint8_t ports[4 + 8 * lv2desc::kMaxControls] = {};
    int32_t portsSize = 4;
    {
        const std::lock_guard<std::mutex> guard(hostSide);
        // The state run last published and the port values it saw; the port buffers themselves
        // belong to run (a host may free or reuse them between runs). A host that sets ports and
        // saves before a run took them (Ardour's session does) stores those ports beside this
        // state: they differ from the values saved here, so the restore applies them on top.
        uint32_t seen[lv2desc::kMaxControls] = {};
        for (int32_t k = 0; k < layout.controlCount; ++k)
            seen[k] = lastBits[k].load(std::memory_order_acquire);
        const bool restorePending = postedRestoreSerial != takenRestoreSerial.load(std::memory_order_acquire);
        newestState(record);
        if (restorePending)
            for (int32_t k = 0; k < layout.controlCount; ++k)
                seen[k] = lastRestored.hasSeenPorts ? lastRestored.seenPorts[k] : kNoValueBits;
        // The port values this state reflects, for the restore.
        int32_t count = 0;
        for (int32_t k = 0; k < layout.controlCount; ++k)
            if (seen[k] != kNoValueBits) {
                writeBE(ports + 4 + 8 * count, static_cast<uint32_t>(layout.parameters[k].id));
                writeBE(ports + 8 + 8 * count, seen[k]);
                ++count;
            }
        writeBE(ports, static_cast<uint32_t>(count));
        portsSize = 4 + 8 * count;
    }
    if (record.size <= 0) return LV2_STATE_ERR_UNKNOWN;
    const LV2_State_Status status = store(handle, stateKey, record.bytes, static_cast<size_t>(record.size),
                                          stateType, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    if (status != LV2_STATE_SUCCESS) return status;
    return store(handle, portsKey, ports, static_cast<size_t>(portsSize), portsType,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status LV2Adapter::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) {
    if (!map) return LV2_STATE_ERR_NO_FEATURE;
    if (!retrieve) return LV2_STATE_ERR_UNKNOWN;
    size_t size = 0;
    uint32_t type = 0;
    uint32_t flags = 0;
    const void* data = retrieve(handle, stateKey, &size, &type, &flags);
    if (!data) return LV2_STATE_SUCCESS; // a state without our record (only ports): nothing to take
    if (type != stateType) return LV2_STATE_ERR_BAD_TYPE;
    if (size < 4 || size > static_cast<size_t>(kLargestRestoredSize)) return LV2_STATE_ERR_UNKNOWN;

    const std::lock_guard<std::mutex> guard(hostSide);
    // The probe takes the current state, then the record on top of it, as the effect would: what it
    // writes back is the state the effect will have, in the record's own form.
    Record current;
    newestState(current);
    if (current.size > 0) probe->readState(current.bytes, current.size, false);
    if (probe->readState(static_cast<const uint8_t*>(data), static_cast<int32_t>(size), false) <= 0)
        return LV2_STATE_ERR_UNKNOWN; // refused: the state stays as it was
    Record& next = restored.back();
    next.size = probe->writeState(next.bytes, kRecordCapacity);
    if (next.size <= 0 || next.size > kRecordCapacity) return LV2_STATE_ERR_UNKNOWN;
    next.hasSeenPorts = false;
    size_t portsSize = 0;
    uint32_t portsTypeFound = 0;
    const auto* ports =
        static_cast<const uint8_t*>(retrieve(handle, portsKey, &portsSize, &portsTypeFound, &flags));
    if (ports && portsTypeFound == portsType && portsSize >= 4) {
        const uint32_t count = readBE(ports);
        if (count <= static_cast<uint32_t>(lv2desc::kMaxControls) && portsSize >= 4 + 8 * size_t{count}) {
            next.hasSeenPorts = true;
            for (int32_t k = 0; k < layout.controlCount; ++k)
                next.seenPorts[k] = kNoValueBits;
            for (uint32_t e = 0; e < count; ++e) {
                const auto id = static_cast<int32_t>(readBE(ports + 4 + 8 * e));
                for (int32_t k = 0; k < layout.controlCount; ++k)
                    if (layout.parameters[k].id == id) next.seenPorts[k] = readBE(ports + 8 + 8 * e);
            }
        }
    }
    next.serial = ++postedRestoreSerial;
    if (next.serial == 0) next.serial = ++postedRestoreSerial; // 0 means "none"
    lastRestored = next;
    restored.publish();
    return LV2_STATE_SUCCESS;
}
