// The audio path allocates nothing: operator new and malloc of this test binary count their calls
// (AllocationCounter),
// and processing blocks of every kind (processed, crossfading, passed through, parameter changes in
// between) must leave the count where it was.
#include "AllocationCounter.h"
#include "DeEsserProbe.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
        const long before = tzmtest::allocationsSoFar();
        long sum = 0;
        for (int32_t block = 0; block < 80; ++block) {
            e->processFloat(fi, fo, 512);
            e->processDouble(di, dout, 512);
            const long now = tzmtest::allocationsSoFar();
            sum += now - before;
            if (block == 20) e->setParameterNormalized(kParamActive, 0.0f, false, true); // glide out, pass
            if (block == 60) e->setParameterNormalized(kParamActive, 1.0f, false, true);
            if (block == 70) e->setParameterNormalized(kParamReduction, 0.9f, false, true);
        }
        const long parameterThreadAllocations = tzmtest::allocationsSoFar() - before;
        // Parameter changes (on the parameter thread here) may allocate; counted apart, none occur either.
        EXPECT_EQ(parameterThreadAllocations, 0) << channels;
        EXPECT_EQ(sum, 0) << channels;
    }
}

TEST(DeEsserAllocations, TheCounterSeesAllocations) {
    const long before = tzmtest::allocationsSoFar();
    // Kept in volatile pointers: the compiler may drop an allocation nothing uses.
    int* volatile p = new int(3);
    void* volatile q = std::malloc(16);
    EXPECT_EQ(tzmtest::allocationsSoFar() - before, 2);
    delete p;
    std::free(q);
}

} // namespace
