// Reference counting of the kit's objects: created with one reference; remember adds one,
// forget drops one and deletes the object when none is left.
#pragma once

#include <cstdint>

class CBaseObject {
public:
    CBaseObject() = default;
    CBaseObject(const CBaseObject&) : refCount(1) {}
    CBaseObject& operator=(const CBaseObject&) { return *this; }
    virtual ~CBaseObject() = default;

    void remember() { ++refCount; }
    void forget() {
        if (--refCount <= 0) delete this;
    }
    int32_t getNbReference() const { return refCount; }

private:
    int32_t refCount = 1;
};
