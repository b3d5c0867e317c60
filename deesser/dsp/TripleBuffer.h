// Hands a complete record from the parameter thread to the audio thread without a lock and without
// waiting. Three slots: the writer fills the one it holds and swaps it into the middle; the reader
// swaps the middle into the one it holds when a newer record waits there. Each side touches only the
// slot it holds, so the reader sees the previous or the new record whole, never a mixture of both.
#pragma once

#include <atomic>
#include <cstdint>

template <typename T>
class TripleBuffer {
public:
    // [param] The slot the writer holds: fill it completely, then publish it.
    T& back() { return slots[backSlot]; }
    // [param] Makes the filled slot the newest record; the writer takes the middle slot in return.
    void publish() {
        const uint32_t previous = middle.exchange(backSlot | kFresh, std::memory_order_acq_rel);
        backSlot = previous & kSlotMask;
    }
    // [param] Fills the writer's slot with value and publishes it.
    void publish(const T& value) {
        back() = value;
        publish();
    }
    // [audio] The newest published record (the one read last when nothing newer was published).
    // The reference stays valid and unchanged until the next call of read.
    const T& read() {
        if (middle.load(std::memory_order_relaxed) & kFresh) {
            const uint32_t previous = middle.exchange(frontSlot, std::memory_order_acq_rel);
            frontSlot = previous & kSlotMask;
        }
        return slots[frontSlot];
    }

private:
    static constexpr uint32_t kSlotMask = 3;
    static constexpr uint32_t kFresh = 4;
    static_assert(std::atomic<uint32_t>::is_always_lock_free, "the audio thread takes no locks");

    T slots[3]{};
    uint32_t backSlot = 0;           // owned by the writer
    uint32_t frontSlot = 1;          // owned by the reader
    std::atomic<uint32_t> middle{2}; // the slot between them, with kFresh when it is newer
};
