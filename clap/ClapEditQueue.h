// The main thread's parameter edits on their way to the thread that owns the effect's parameters
// while the plug-in is active (the host's audio thread, in process and flush). One producer (the
// main thread), one consumer (process or flush, which the host never runs at the same time); a
// fixed ring of entries, two atomic positions, no lock and no allocation on either side. Each entry
// carries the serial number of the change, so that the consumer can tell it from the whole records
// that stand in for the ring when it is full (ClapHandover).
#pragma once

#include <atomic>
#include <cstdint>

struct ClapEdit {
    int32_t index = -1;   // the effect's parameter index
    float normalized = 0; // the new normalised value
    uint32_t serial = 0;  // the main thread's number of the change
};

class ClapEditQueue {
public:
    static constexpr uint32_t kCapacity = 1024;

    // [main] False when the ring is full.
    bool push(const ClapEdit& edit) {
        const uint32_t tail = writePosition.load(std::memory_order_relaxed);
        if (tail - readPosition.load(std::memory_order_acquire) >= kCapacity) return false;
        ring[tail % kCapacity] = edit;
        writePosition.store(tail + 1, std::memory_order_release);
        return true;
    }
    // [consumer] The oldest entry; false when there is none.
    bool pop(ClapEdit& edit) {
        const uint32_t head = readPosition.load(std::memory_order_relaxed);
        if (head == writePosition.load(std::memory_order_acquire)) return false;
        edit = ring[head % kCapacity];
        readPosition.store(head + 1, std::memory_order_release);
        return true;
    }
    bool empty() const {
        return readPosition.load(std::memory_order_acquire) == writePosition.load(std::memory_order_acquire);
    }

private:
    static_assert((kCapacity & (kCapacity - 1)) == 0, "positions wrap at 2^32, a multiple of the capacity");
    ClapEdit ring[kCapacity];
    std::atomic<uint32_t> writePosition{0};
    std::atomic<uint32_t> readPosition{0};
};
