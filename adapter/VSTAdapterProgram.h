// One host program slot: a name and a complete effect state record kept as opaque bytes.
#pragma once

#include <cstdint>

class VSTAdapterProgram {
public:
    VSTAdapterProgram();
    VSTAdapterProgram(const VSTAdapterProgram&) = delete;
    VSTAdapterProgram& operator=(const VSTAdapterProgram&) = delete;

    virtual ~VSTAdapterProgram();
    virtual const char* getName();
    // Copies the whole text; the buffer grows when it is too small and never shrinks. False when
    // it could not grow (the old name stays).
    virtual bool setName(const char* text);
    virtual const uint8_t* getData();
    virtual int32_t getDataSize();
    // Copies length bytes; false (old data kept) when the buffer could not grow.
    virtual bool setData(const uint8_t* bytes, int32_t length);
    // Makes room for length bytes of data, keeping the data held, so that a following setData of
    // at most length bytes cannot fail. False (nothing changed) when the buffer could not grow.
    bool reserveData(int32_t length);

private:
    char* name = nullptr;
    int32_t nameCapacity = -1;
    uint8_t* data = nullptr;
    int32_t dataSize = 0;
    int32_t dataCapacity = -1;
};
