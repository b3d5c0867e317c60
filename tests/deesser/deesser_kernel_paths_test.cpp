// The kernel's paths (SSE2, AVX2, AVX-512VL on x86_64; the portable one elsewhere): the choice an
// instance makes, and every available path against the SSE2 one, bit for bit, on streams whose lanes
// sit in different states in the same sample, across parameter changes, in both precisions and for
// every channel count (four-lane groups with one to four lanes in use). A path this processor lacks
// is skipped, saying so.
//
// When the environment variable TZM_KERNEL names a path, the whole program runs on it (ctest runs
// the effect's tests so on every path): the path must then be in force in every new instance, and a
// path that this processor lacks skips every test of the program instead of running another path.
#include "DeEsserProbe.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <random>
#include <string>

namespace {

using KernelPath = DeEsser::KernelPath;
constexpr KernelPath kAllPaths[] = {KernelPath::Portable, KernelPath::Sse2, KernelPath::Avx2,
                                    KernelPath::Avx512};

// The path TZM_KERNEL names, if it names one.
bool namedPath(KernelPath& path) {
    const char* name = std::getenv("TZM_KERNEL");
    if (name == nullptr) return false;
    for (KernelPath p : kAllPaths)
        if (std::strcmp(name, DeEsser::kernelPathName(p)) == 0) {
            path = p;
            return true;
        }
    return false;
}

class NamedPathEnvironment : public testing::Environment {
public:
    void SetUp() override {
        KernelPath path;
        if (namedPath(path) && !DeEsser::isKernelPathAvailable(path)) {
            // GoogleTest reports the tests of a skipping environment as passed; the line in its own
            // form tells ctest (and a reader) that they were skipped.
            std::printf("[  SKIPPED ] TZM_KERNEL=%s: this processor or build lacks that kernel path\n",
                        DeEsser::kernelPathName(path));
            GTEST_SKIP() << "no test runs on the " << DeEsser::kernelPathName(path) << " path here";
        }
    }
};
[[maybe_unused]] testing::Environment* const namedPathEnvironment =
    testing::AddGlobalTestEnvironment(new NamedPathEnvironment);

void setVariable(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value != nullptr ? value : "");
#else
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

// Sets TZM_KERNEL for the life of the object, then restores what was there.
class ScopedKernelVariable {
public:
    explicit ScopedKernelVariable(const char* value) {
        if (const char* old = std::getenv("TZM_KERNEL")) {
            had = true;
            saved = old;
        }
        setVariable("TZM_KERNEL", value);
    }
    ~ScopedKernelVariable() { setVariable("TZM_KERNEL", had ? saved.c_str() : nullptr); }

private:
    bool had = false;
    std::string saved;
};

TEST(KernelPaths, AnInstanceTakesTheNamedPathOrElseTheWidestAvailableOneBelowAvx512) {
    KernelPath named;
    const bool hasName = namedPath(named);
    const KernelPath best = DeEsser::bestKernelPath();
    ASSERT_TRUE(DeEsser::isKernelPathAvailable(best));
    for (KernelPath p : kAllPaths) {
        if (DeEsser::isKernelPathAvailable(p) && p != KernelPath::Avx512) {
            EXPECT_LE(static_cast<int>(p), static_cast<int>(best));
        }
    }
    EXPECT_NE(best, KernelPath::Avx512); // taken only when asked for
    EXPECT_EQ(DeEsser(2, 0).getKernelPath(), hasName ? named : best);
#if defined(__x86_64__) && defined(__GNUC__) && !defined(TZM_PORTABLE_LANES)
    EXPECT_TRUE(DeEsser::isKernelPathAvailable(KernelPath::Sse2)); // the floor of every x86_64 processor
    EXPECT_FALSE(DeEsser::isKernelPathAvailable(KernelPath::Portable));
#else
    EXPECT_EQ(best, KernelPath::Portable);
#endif
    std::printf("kernel paths available:");
    for (KernelPath p : kAllPaths)
        if (DeEsser::isKernelPathAvailable(p)) std::printf(" %s", DeEsser::kernelPathName(p));
    std::printf("; in force: %s\n", DeEsser::kernelPathName(DeEsser(2, 0).getKernelPath()));
}

TEST(KernelPaths, TheVariableChoosesOnlyAmongAvailablePaths) {
    const KernelPath best = DeEsser::bestKernelPath();
    for (KernelPath p : kAllPaths) {
        ScopedKernelVariable variable(DeEsser::kernelPathName(p));
        const KernelPath expected = DeEsser::isKernelPathAvailable(p) ? p : best;
        EXPECT_EQ(DeEsser(2, 0).getKernelPath(), expected) << DeEsser::kernelPathName(p);
    }
    for (const char* name : {"", "AVX2", "avx", "sse2 ", "neon"}) {
        ScopedKernelVariable variable(name);
        EXPECT_EQ(DeEsser(2, 0).getKernelPath(), best) << '"' << name << '"';
    }
}

TEST(KernelPaths, AnUnavailablePathIsRefusedAndTheInstanceKeepsItsOwn) {
    DeEsser effect(2, 0);
    for (KernelPath p : kAllPaths) {
        const KernelPath before = effect.getKernelPath();
        const bool available = DeEsser::isKernelPathAvailable(p);
        EXPECT_EQ(effect.setKernelPath(p), available) << DeEsser::kernelPathName(p);
        EXPECT_EQ(effect.getKernelPath(), available ? p : before);
    }
}

// Eight channels in different states at the same time: sibilant bursts, silence of both signs, a low
// tone (drive 0), hiss, a channel at rest that turns loud, quiet sibilance, extreme and tiny levels.
std::vector<std::vector<double>> pathMaterial(int32_t frames, uint32_t seed) {
    constexpr double pi = std::numbers::pi;
    std::vector<std::vector<double>> b(8, std::vector<double>(static_cast<size_t>(frames)));
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int32_t i = 0; i < frames; ++i) {
        const auto n = static_cast<size_t>(i);
        const double t = i / 44100.0;
        const bool burst = (i / 1500) % 2 == 1;
        b[0][n] = burst ? 0.6 * std::sin(2 * pi * 7000 * t) : 0.05 * std::sin(2 * pi * 300 * t);
        b[1][n] = (i / 700) % 2 ? -0.0 : 0.0;
        b[2][n] = 0.5 * std::sin(2 * pi * 1000 * t);
        b[3][n] = !burst ? 0.7 * std::sin(2 * pi * 5500 * t + 1.0) : 0.0;
        b[4][n] = 0.8 * unit(rng);
        b[5][n] = i < frames / 2 ? 0.0 : 0.9 * std::sin(2 * pi * 8000 * t);
        b[6][n] = (i / 3000) % 3 == 2 ? 30.0 * unit(rng) : 1e-310 * unit(rng);
        b[7][n] = 0.002 * std::sin(2 * pi * 6500 * t) + 0.001 * unit(rng);
    }
    return b;
}

template <typename Sample>
std::vector<std::vector<Sample>> asSamples(const std::vector<std::vector<double>>& in, int32_t channels) {
    std::vector<std::vector<Sample>> out;
    for (int32_t ch = 0; ch < channels; ++ch)
        out.emplace_back(in[static_cast<size_t>(ch)].begin(), in[static_cast<size_t>(ch)].end());
    return out;
}

// Every channel count and both precisions on one path against the same on SSE2: every output bit
// and every state value after every block, with a parameter change before most blocks.
template <typename Sample>
void expectSameAsSse2(KernelPath path, int32_t channels, uint32_t seed) {
    constexpr int32_t kFrames = 12000;
    const auto material = asSamples<Sample>(pathMaterial(kFrames, seed), channels);
    auto tested = makeEffect(channels), base = makeEffect(channels);
    ASSERT_TRUE(tested->setKernelPath(path));
    ASSERT_TRUE(base->setKernelPath(KernelPath::Sse2));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> sizes(1, 700);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    const int32_t parameters[] = {kParamMode, kParamFilter, kParamAutoThreshold, kParamActive,
                                  kParamReduction};
    for (int32_t start = 0, block = 0; start < kFrames; ++block) {
        const int32_t n = std::min(sizes(rng), kFrames - start);
        const int32_t which = parameters[rng() % 5];
        const float v = which == kParamActive ? (value(rng) < 0.8f ? 1.0f : 0.0f) : value(rng);
        for (DeEsser* e : {tested.get(), base.get()})
            e->setParameterNormalized(which, v, false, true);
        std::vector<std::vector<Sample>> slice;
        for (const auto& ch : material)
            slice.emplace_back(ch.begin() + start, ch.begin() + start + n);
        const auto got = runBlocks(*tested, slice, n), want = runBlocks(*base, slice, n);
        const std::string where = std::string(DeEsser::kernelPathName(path)) + ", " +
                                  std::to_string(channels) + " channels, " +
                                  std::to_string(sizeof(Sample) * 8) + " bit, block " + std::to_string(block);
        for (int32_t ch = 0; ch < channels; ++ch) {
            const auto c = static_cast<size_t>(ch);
            ASSERT_EQ(std::memcmp(got[c].data(), want[c].data(), sizeof(Sample) * static_cast<size_t>(n)), 0)
                << where << ": output of channel " << ch;
        }
        DeEsserProbe a(*tested), b(*base);
        for (int32_t ch = 0; ch < channels; ++ch) {
            const double ours[] = {a.reductionHighPassState().s0[ch],
                                   a.reductionBandPassState().s0[ch],
                                   a.reductionBandPassState().s1[ch],
                                   a.levelHighPassState().s0[ch],
                                   a.sidechainHighPassState().s0[ch],
                                   a.levelEnvelope(ch),
                                   a.holdVoltage(ch),
                                   a.controlVoltage(ch),
                                   a.meterVoltage(ch).load()};
            const double theirs[] = {b.reductionHighPassState().s0[ch],
                                     b.reductionBandPassState().s0[ch],
                                     b.reductionBandPassState().s1[ch],
                                     b.levelHighPassState().s0[ch],
                                     b.sidechainHighPassState().s0[ch],
                                     b.levelEnvelope(ch),
                                     b.holdVoltage(ch),
                                     b.controlVoltage(ch),
                                     b.meterVoltage(ch).load()};
            ASSERT_EQ(std::memcmp(ours, theirs, sizeof ours), 0) << where << ": state of channel " << ch;
        }
        ASSERT_EQ(a.clipState().load(), b.clipState().load()) << where;
        start += n;
    }
}

TEST(KernelPaths, EveryAvailablePathGivesTheBitsOfTheSse2Path) {
    if (!DeEsser::isKernelPathAvailable(KernelPath::Sse2)) GTEST_SKIP() << "no SSE2 path in this build";
    for (KernelPath path : {KernelPath::Avx2, KernelPath::Avx512}) {
        if (!DeEsser::isKernelPathAvailable(path)) {
            std::printf("skipped: this processor lacks the %s path\n", DeEsser::kernelPathName(path));
            continue;
        }
        for (int32_t channels = 1; channels <= DeEsser::kMaxChannels; ++channels) {
            expectSameAsSse2<float>(path, channels, 100u + static_cast<uint32_t>(channels));
            expectSameAsSse2<double>(path, channels, 200u + static_cast<uint32_t>(channels));
        }
    }
}

} // namespace
