// The smoother's parameter-thread side and its block-rate denormal flush.
#include "ParameterSmoother.h"

#include "Filter.h"
#include "Tables.h"

#include <thread>

ParameterSmoother::ParameterSmoother(int32_t capacity_) : capacity(capacity_ > 0 ? capacity_ : 1) {
    for (List* list : {&active, &pending, &staging}) {
        list->targets = new double*[static_cast<size_t>(capacity)];
        list->values = new double[static_cast<size_t>(capacity)];
        clearList(*list);
    }
}

ParameterSmoother::~ParameterSmoother() {
    for (List* list : {&active, &pending, &staging}) {
        delete[] list->targets;
        delete[] list->values;
    }
}

void ParameterSmoother::clearList(List& list) {
    for (int32_t i = 0; i < capacity; ++i) {
        list.targets[i] = &spare;
        list.values[i] = 0.0;
    }
}

void ParameterSmoother::setRiseTime(double fs, double T, double k) {
    coefficient = onePoleCoefficient(fs, T, k);
    moving = true;
}

// Makes the pending list the writer's again: an unadopted list is withdrawn (a newer copy follows at
// once), and an exchange in progress is a few instructions of the audio thread that are waited out.
void ParameterSmoother::takeBackPending() {
    for (;;) {
        int32_t expected = kPublished;
        if (published.compare_exchange_strong(expected, kClear, std::memory_order_acquire,
                                              std::memory_order_acquire))
            return;
        if (expected == kClear) return;
        std::this_thread::yield();
    }
}

void ParameterSmoother::enqueue(double* targets, const double* values, int32_t n) {
    if (n > capacity) {
        for (int32_t i = 0; i < n; ++i)
            targets[i] = values[i];
        return;
    }
    for (int32_t p = 0; p < n; ++p) {
        double* const target = &targets[p];
        int32_t found = -1;
        for (int32_t i = capacity - 1; i >= 0; --i) {
            if (staging.targets[i] == target) {
                found = i;
                break;
            }
        }
        if (found < 0) {
            // The oldest entry gives way; its variable jumps to the value it was gliding towards.
            // An empty slot's spare variable is left alone: the audio thread may be ticking it.
            found = 0;
            if (staging.targets[0] != &spare) *staging.targets[0] = staging.values[0];
        }
        for (int32_t i = found; i < capacity - 1; ++i) {
            staging.targets[i] = staging.targets[i + 1];
            staging.values[i] = staging.values[i + 1];
        }
        staging.targets[capacity - 1] = target;
        staging.values[capacity - 1] = values[p];
    }
    takeBackPending();
    for (int32_t i = 0; i < capacity; ++i) {
        pending.targets[i] = staging.targets[i];
        pending.values[i] = staging.values[i];
    }
    published.store(kPublished, std::memory_order_release);
}

void ParameterSmoother::flushDenormals() {
    for (int32_t i = 0; i < capacity; ++i) {
        double& target = *active.targets[i];
        const double before = target;
        guardDenormal(target);
        if (std::bit_cast<uint64_t>(target) != std::bit_cast<uint64_t>(before)) moving = true;
    }
}

void ParameterSmoother::settle() {
    for (int32_t i = 0; i < capacity; ++i)
        *staging.targets[i] = staging.values[i];
    clearList(active);
    clearList(pending);
    clearList(staging);
    moving = true;
    published.store(kClear, std::memory_order_release);
}
