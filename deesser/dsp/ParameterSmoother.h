// Glides a few double-precision control variables towards their targets, one step per sample on the
// audio thread. The parameter thread edits a staging list and publishes a copy of it as the pending
// list; the audio thread adopts the pending list by exchanging it with its active list. The hand-over
// is one atomic word, so neither side takes a lock and the audio thread never waits.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>

class ParameterSmoother {
public:
    // Allocates the three lists of capacity slots, every slot pointing at the spare variable.
    explicit ParameterSmoother(int32_t capacity);
    ~ParameterSmoother();
    ParameterSmoother(const ParameterSmoother&) = delete;
    ParameterSmoother& operator=(const ParameterSmoother&) = delete;

    // [param] coefficient = onePoleCoefficient(fs, T, k): the share of the remaining distance per tick.
    void setRiseTime(double fs, double T, double k);
    // [param] Glides targets[i] towards values[i] for n consecutive variables. More pairs than the
    // capacity set every target at once. A target pushed out of the staging list jumps to its value.
    void enqueue(double* targets, const double* values, int32_t n);
    void enqueueOne(double* target, double value) { enqueue(target, &value, 1); }
    // [audio] One step of every active slot, after adopting a newly published list. Once a step has
    // left every variable as it was, bit for bit, each further step would too (the same operands give
    // the same results), so the steps stop until another list is adopted or a variable is flushed.
    inline void tick();
    // [audio] A step would change something: a list is waiting to be adopted, or the last step moved.
    bool isGliding() const { return moving || hasPublished(); }
    // [audio] A newer list is waiting to be adopted.
    bool hasPublished() const { return published.load(std::memory_order_acquire) == kPublished; }
    // [audio] guardDenormal on the target of every active slot.
    void flushDenormals();
    // [param, never while the audio thread ticks] Every staged target jumps to its value; all lists empty.
    void settle();

    int32_t getCapacity() const { return capacity; }
    double getCoefficient() const { return coefficient; }

private:
    struct List {
        double** targets;
        double* values;
    };
    // The published flag: kClear (the writer owns the pending list), kPublished (the pending list
    // holds a newer list than the active one) or kAdopting (the audio thread is exchanging it).
    enum : int32_t { kClear = 0, kPublished = 1, kAdopting = 2 };

    void clearList(List& list);
    void takeBackPending();

    int32_t capacity;
    double coefficient = 1.0;
    List active{};
    List pending{};
    List staging{};
    double spare = 0.0; // empty slots point here, so every slot can be ticked
    bool moving = true; // [audio] the last step changed a variable (or none has run since a change)
    std::atomic<int32_t> published{kClear};
};

inline void ParameterSmoother::tick() {
    if (published.load(std::memory_order_acquire) == kPublished) {
        int32_t expected = kPublished;
        // Claiming the pending list keeps the writer out of it until the exchange is complete.
        if (published.compare_exchange_strong(expected, kAdopting, std::memory_order_acquire,
                                              std::memory_order_relaxed)) {
            const List adopted = pending;
            pending = active;
            active = adopted;
            published.store(kClear, std::memory_order_release);
            moving = true;
        }
    }
    if (!moving) return;
    bool changed = false;
    for (int32_t i = capacity - 1; i >= 0; --i) {
        double& target = *active.targets[i];
        const double next = target + (active.values[i] - target) * coefficient;
        changed |= std::bit_cast<uint64_t>(next) != std::bit_cast<uint64_t>(target);
        target = next;
    }
    moving = changed;
}
