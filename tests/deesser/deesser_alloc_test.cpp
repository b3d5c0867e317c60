// The audio path allocates nothing: operator new and malloc of this test binary count their calls,
// and processing blocks of every kind (processed, crossfading, passed through, parameter changes in
// between) must leave the count where it was.
#include "DeEsserProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> allocations{0};
} // namespace

extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* pointer, size_t size);
extern "C" void __libc_free(void* pointer);

extern "C" void* malloc(size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* pointer, size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}

void* operator new(size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = __libc_malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    __libc_free(p);
}
void operator delete[](void* p) noexcept {
    __libc_free(p);
}
void operator delete(void* p, size_t) noexcept {
    __libc_free(p);
}
void operator delete[](void* p, size_t) noexcept {
    __libc_free(p);
}

namespace {

TEST(DeEsserAllocations, ProcessingAllocatesNothing) {
    for (int32_t channels : {1, 2, 3, 8}) {
        auto e = makeEffect(channels);
        loadPreset(*e, 7);
        std::vector<std::vector<float>> inF(8, std::vector<float>(512, 0.25f));
        std::vector<std::vector<float>> outF(8, std::vector<float>(512));
        std::vector<std::vector<double>> inD(8, std::vector<double>(512, -0.25));
        std::vector<std::vector<double>> outD(8, std::vector<double>(512));
        const float* fi[8];
        float* fo[8];
        const double* di[8];
        double* dout[8];
        for (int ch = 0; ch < 8; ++ch) {
            fi[ch] = inF[static_cast<size_t>(ch)].data();
            fo[ch] = outF[static_cast<size_t>(ch)].data();
            di[ch] = inD[static_cast<size_t>(ch)].data();
            dout[ch] = outD[static_cast<size_t>(ch)].data();
        }
        const long before = allocations.load();
        long sum = 0;
        for (int32_t block = 0; block < 80; ++block) {
            e->processFloat(fi, fo, 512);
            e->processDouble(di, dout, 512);
            const long now = allocations.load();
            sum += now - before;
            if (block == 20) e->setParameterNormalized(kParamActive, 0.0f, false, true); // glide out, pass
            if (block == 60) e->setParameterNormalized(kParamActive, 1.0f, false, true);
            if (block == 70) e->setParameterNormalized(kParamReduction, 0.9f, false, true);
        }
        const long parameterThreadAllocations = allocations.load() - before;
        // Parameter changes (on the parameter thread here) may allocate; counted apart, none occur either.
        EXPECT_EQ(parameterThreadAllocations, 0) << channels;
        EXPECT_EQ(sum, 0) << channels;
    }
}

TEST(DeEsserAllocations, TheCounterSeesAllocations) {
    const long before = allocations.load();
    auto* p = new int(3);
    void* q = std::malloc(16);
    EXPECT_EQ(allocations.load() - before, 2);
    delete p;
    std::free(q);
}

} // namespace
