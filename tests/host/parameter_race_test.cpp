// A host that changes "Filter", switches programs and sets program chunks on one thread while its
// audio thread processes, as hosts do from their GUI thread during playback. Every block that comes
// out must be finite and stay within the level that the circuit reaches from the same input when
// the same changes arrive between blocks. Also built under ThreadSanitizer (label tsan), where the
// hand-over of the coefficients must show no race.
#include "PluginFixture.h"
#include "Signals.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kBlock = 32;
constexpr int32_t kReduction = 3;
constexpr int32_t kFilter = 5;
// Racing changes land at other sample positions than changes between blocks, so a transient can
// differ a little; a half-written coefficient set gives hundreds of times the level, or infinity.
constexpr double kMargin = 1.2;

double raceSeconds() {
    if (const char* s = std::getenv("TZM_RACE_SECONDS"); s && *s) return std::atof(s);
    return 1.5;
}

// A second of the sibilant test signal scaled to a peak of 0.5.
struct Programme {
    std::vector<float> left, right;
    Programme() {
        const StereoSignal s = sibilantSignal(44100);
        float peak = 0.0f;
        for (size_t i = 0; i < s.left.size(); ++i)
            peak = std::max({peak, std::fabs(s.left[i]), std::fabs(s.right[i])});
        for (size_t i = 0; i < s.left.size(); ++i) {
            left.push_back(s.left[i] * 0.5f / peak);
            right.push_back(s.right[i] * 0.5f / peak);
        }
    }
    int32_t blocks() const { return static_cast<int32_t>(left.size()) / kBlock; }
};

struct BlockStats {
    double peak = 0.0;
    int64_t nonFinite = 0;
    int64_t blocks = 0;
};

// Processes block b of the programme (cycling) through the raw entry of the effect.
void processBlock(AEffect* effect, const Programme& p, int64_t b, BlockStats& stats) {
    const size_t start = static_cast<size_t>(b % p.blocks()) * kBlock;
    float* in[2] = {const_cast<float*>(p.left.data() + start), const_cast<float*>(p.right.data() + start)};
    float outL[kBlock], outR[kBlock];
    float* out[2] = {outL, outR};
    effect->processReplacing(effect, in, out, kBlock);
    for (int32_t i = 0; i < kBlock; ++i)
        for (const float y : {outL[i], outR[i]}) {
            if (!std::isfinite(y))
                ++stats.nonFinite;
            else
                stats.peak = std::max(stats.peak, static_cast<double>(std::fabs(y)));
        }
    ++stats.blocks;
}

// One kind of change, made n-th time by change(n).
struct Scenario {
    const char* name;
    std::function<void(vsthost::Plugin&, int64_t)> change;
};

std::vector<uint8_t> presetChunk(vsthost::Plugin& plugin, int32_t program) {
    plugin.setProgram(program);
    return plugin.getChunk(true);
}

class ParameterRaceTest : public ::testing::TestWithParam<int> {};

} // namespace

TEST_P(ParameterRaceTest, BlocksStayFiniteAndWithinTheCircuitsOwnLevel) {
    auto plugin = loadPlugin();
    ASSERT_TRUE(plugin);
    std::vector<std::vector<uint8_t>> chunks;
    for (int32_t program = 1; program <= 9; ++program)
        chunks.push_back(presetChunk(*plugin, program));
    ASSERT_FALSE(chunks[0].empty());

    const Scenario scenarios[] = {
        {"Filter toggled",
         [](vsthost::Plugin& p, int64_t n) {
             p.effect()->setParameter(p.effect(), kFilter, n & 1 ? 1.0f : 0.0f);
         }},
        {"factory programs switched",
         [](vsthost::Plugin& p, int64_t n) { p.dispatch(effSetProgram, 0, 1 + n % 9); }},
        {"program chunks set",
         [&chunks](vsthost::Plugin& p, int64_t n) {
             const auto& bytes = chunks[static_cast<size_t>(n) % chunks.size()];
             p.dispatch(effSetChunk, 1, static_cast<intptr_t>(bytes.size()),
                        const_cast<uint8_t*>(bytes.data()));
         }},
    };
    const Scenario& scenario = scenarios[GetParam()];
    const Programme programme;
    AEffect* effect = plugin->effect();

    auto startFresh = [&] {
        plugin->suspend();
        plugin->setProgram(1);
        plugin->setParameter(kReduction, 1.0f); // the most reduction: the loop filters matter most
        plugin->setSampleRate(44100.0);
        plugin->setBlockSize(kBlock);
        plugin->resume();
    };

    // The circuit's own level: the same changes, one between each pair of blocks.
    startFresh();
    BlockStats reference;
    for (int64_t b = 0; b < 4 * programme.blocks(); ++b) {
        scenario.change(*plugin, b);
        processBlock(effect, programme, b, reference);
    }
    ASSERT_EQ(reference.nonFinite, 0);
    ASSERT_GT(reference.peak, 0.05);

    // The same changes as fast as the other thread can make them, while audio runs.
    startFresh();
    std::atomic<bool> stop{false};
    BlockStats raced;
    std::thread audio([&] {
        for (int64_t b = 0; !stop.load(std::memory_order_relaxed); ++b)
            processBlock(effect, programme, b, raced);
    });
    int64_t changes = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(raceSeconds());
    while (std::chrono::steady_clock::now() < until)
        scenario.change(*plugin, changes++);
    stop = true;
    audio.join();

    std::printf("%s: %lld changes, %lld blocks, peak %.4f, reference %.4f, non-finite %lld\n", scenario.name,
                static_cast<long long>(changes), static_cast<long long>(raced.blocks), raced.peak,
                reference.peak, static_cast<long long>(raced.nonFinite));
    RecordProperty("changes", static_cast<int>(std::min<int64_t>(changes, 1 << 30)));
    EXPECT_GT(raced.blocks, 10);
    EXPECT_EQ(raced.nonFinite, 0) << scenario.name;
    EXPECT_LE(raced.peak, kMargin * reference.peak)
        << scenario.name << ": " << changes << " changes in " << raced.blocks << " blocks, reference peak "
        << reference.peak;
}

std::string changeName(const ::testing::TestParamInfo<int>& param) {
    static const char* const names[] = {"Filter", "Programs", "ProgramChunks"};
    return names[param.param];
}

INSTANTIATE_TEST_SUITE_P(Changes, ParameterRaceTest, ::testing::Values(0, 1, 2), changeName);
