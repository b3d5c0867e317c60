// What the host has yet to hear of the panel's work: gestures begun and ended and values changed,
// as one flag per parameter (the effect's index, below 32) rather than a list, so that nothing is
// lost however long the host waits before its next flush or process: the host then hears, per
// parameter, a gesture's begin, the value the parameter has, and the end once the panel's gesture is
// over. Gestures that began and ended unheard between two flushes reach it as one.
// The main thread marks (any number of times); the thread that owns the parameters (the audio thread
// while active, the main thread otherwise) reports.
#pragma once

#include <atomic>
#include <cstdint>

class ClapReports {
public:
    static constexpr int32_t kMaxParameters = 32;
    enum Kind { Begin, Value, End };

    // [main]
    void begin(int32_t index) {
        if (!valid(index)) return;
        open.fetch_or(bit(index), std::memory_order_acq_rel);
        begun.fetch_or(bit(index), std::memory_order_acq_rel);
    }
    // serial: the main thread's number of the change (ClapAdapter's hand-over); the value is
    // reported once the owner has taken that change.
    void value(int32_t index, uint32_t serial) {
        if (!valid(index)) return;
        valueSerial[index].store(serial, std::memory_order_release);
        changed.fetch_or(bit(index), std::memory_order_acq_rel);
    }
    void end(int32_t index) {
        if (valid(index)) open.fetch_and(~bit(index), std::memory_order_acq_rel);
    }
    // [owner] Calls report(kind, index) for everything the host has yet to hear, in the order
    // begin, value, end per parameter; taken is the newest change the owner has taken. A value whose
    // change is still on its way waits, and so does the end of its gesture.
    template <typename Report>
    void drain(uint32_t taken, Report&& report) {
        const uint32_t starts = begun.exchange(0, std::memory_order_acq_rel);
        const uint32_t values = changed.exchange(0, std::memory_order_acq_rel);
        const uint32_t held = open.load(std::memory_order_acquire);
        uint32_t waiting = 0;
        for (int32_t i = 0; i < kMaxParameters; ++i) {
            const uint32_t b = bit(i);
            if (((starts | held) & b) && !(told & b)) {
                report(Begin, i);
                told |= b;
            }
            if (values & b) {
                const uint32_t serial = valueSerial[i].load(std::memory_order_acquire);
                if (static_cast<int32_t>(serial - taken) > 0) {
                    waiting |= b;
                    continue;
                }
                report(Value, i);
            }
            if (!(held & b) && (told & b)) {
                report(End, i);
                told &= ~b;
            }
        }
        if (waiting) changed.fetch_or(waiting, std::memory_order_acq_rel);
    }

private:
    static bool valid(int32_t index) { return index >= 0 && index < kMaxParameters; }
    static uint32_t bit(int32_t index) { return 1u << index; }

    std::atomic<uint32_t> begun{0};                         // [main] sets, [owner] takes: gestures begun
    std::atomic<uint32_t> changed{0};                       // [main] sets, [owner] takes: values changed
    std::atomic<uint32_t> open{0};                          // [main]: gestures in progress on the panel
    std::atomic<uint32_t> valueSerial[kMaxParameters] = {}; // [main]: the change of each value
    uint32_t told = 0; // [owner]: gestures the host has heard begin and not end
};
