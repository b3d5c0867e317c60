// Reference counting of the kit's objects: created with one reference; remember adds one,
// forget drops one and deletes the object when none is left.
#pragma once

#include <atomic>
#include <cstdint>

class CBaseObject {
public:
    CBaseObject() = default;                                     // [any]
    CBaseObject(const CBaseObject&) : refCount(1) {}             // [any]
    CBaseObject& operator=(const CBaseObject&) { return *this; } // [any]
    virtual ~CBaseObject() = default;                            // [any]

    // [any] Atomic, because one decoded bitmap is shared by the editors of instances that hosts may
    // create and delete on different threads.
    void remember() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // [any]
    void forget() {
        if (refCount.fetch_sub(1, std::memory_order_acq_rel) <= 1) delete this;
    }
    int32_t getNbReference() const { return refCount.load(std::memory_order_relaxed); } // [any]

private:
    std::atomic<int32_t> refCount{1};
};
