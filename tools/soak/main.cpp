// tzm-soak: a hostile host that runs the built plug-in for a long time and checks what comes out.
//
// Eight instances (by default) are loaded through the module's entry point. Audio threads run each
// instance through its own programme material (Programme.h) as fast as the machine goes, in blocks
// of random length up to the announced block size, in single and double precision, with separate,
// in-place and crossed in-place buffers, now and then a NaN or infinity in one channel, and sample
// rate and block size changes while suspended. An automation thread writes every parameter at
// random (with now and then a value outside 0..1 or no number at all), toggles "Active", the host
// bypass and the transport. A main thread switches programs and sets and reads chunks. Editor threads
// keep the editors of two instances open and idle them, closing and reopening them now and then.
//
// Checked, and reported at the end (exit status 0 only when every check passed):
// - output finite: a non-finite output sample only in a block whose input carried one, in the same
//   channel (in "Left/Right" the other channel must stay finite) and never in the block after;
// - ceiling: no output sample above kCeiling times the programme's recent peak level (below);
// - pass-through exact: once "Active" is off or the bypass on and the crossfade is over, the output
//   is the input bit for bit, whatever the buffer layout;
// - chunks: a program or bank chunk set and read back at once (the automation thread waits on the
//   host's own lock of that instance meanwhile) gives the same bytes;
// - memory: resident memory (from /proc/self/statm) grows no more than a tolerance after the first
//   minute.
// Sanitizer reports are the sanitizers' own (run it in an ASan+UBSan or ThreadSanitizer build).
#include "Programme.h"
#include "SoakHost.h"

#include <malloc.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using soak::dispatch;
using soak::Rng;
using Clock = std::chrono::steady_clock;

// ---- The circuit's ceiling ----
//
// The de-esser only divides: the loop output is the input over 1 + k*F with k >= 0, the crossfade
// x + (y - x)*mix (0 <= mix <= 1) lies between the dry and the processed sample, and the mode matrix
// recombines mid and side of the same stereo pair, |mid| + |side| = max(|L|, |R|). What it can add
// is the phase of its two reduction filters: 1 + k*F has magnitude below 1 where F is not in phase,
// and the filters' memory carries the last few milliseconds into the next samples. So the reference
// is the programme's recent peak, an envelope that takes the larger magnitude of the two input
// channels at once and falls by 1/e in kReferenceSeconds, and the ceiling is a multiple of it. A
// passed-through block freezes that memory ("Active" off or bypass on, and processing resumes from
// it when switched on again), so the envelope holds while the host has the effect off.
// Calibration (tzm-soak --calibrate: the same material and host actions with every call on one
// thread, so that nothing races) measured at most 1.0 times the reference over 8 x 600 s of
// programme at all rates, block sizes, modes and settings (see README, "Soak run"); the ceiling
// leaves a factor of 2 above that, far below the blocks of a torn coefficient set (hundreds to
// thousands of times full scale) and above any rounding of the single-precision path.
constexpr double kReferenceSeconds = 0.050;
constexpr double kCeiling = 4.0;
// Added to the bound so that the tails after digital silence (below -140 dBFS) never count.
constexpr double kCeilingFloor = 1e-7;

constexpr int32_t kMaxBlock = 4096;
constexpr int32_t kPrograms = 32;
constexpr int32_t kRecordSize = 96;
constexpr int32_t kParameters = 6;
constexpr int32_t kParamMode = 1, kParamActive = 2;
// The crossfade to the dry signal takes about 0.31 s; one second leaves room for any rate.
constexpr double kSettleSeconds = 1.0;

std::atomic<bool> stopRequested{false};
extern "C" void onSignal(int) {
    stopRequested.store(true);
}

double wallSeconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// ---- Findings: counted per check, the first few printed with their circumstances ----

enum Check { kNonFinite, kCeilingCheck, kPassThrough, kChunk, kMemory, kCheckCount };
const char* const kCheckNames[kCheckCount] = {"output finite", "ceiling", "pass-through exact",
                                              "chunk read back", "memory flat"};

class Findings {
public:
    explicit Findings(Clock::time_point startIn) : start(startIn) {}
    void report(Check check, const char* format, ...) __attribute__((format(printf, 3, 4))) {
        const uint64_t n = counts[check].fetch_add(1) + 1;
        if (n > kPrinted) return;
        char text[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        std::lock_guard<std::mutex> hold(printing);
        std::fprintf(stderr, "[%8.1f s] FINDING %s: %s%s\n", wallSeconds(start), kCheckNames[check], text,
                     n == kPrinted ? " (further findings of this check are only counted)" : "");
    }
    uint64_t count(Check check) const { return counts[check].load(); }

private:
    static constexpr uint64_t kPrinted = 10;
    Clock::time_point start;
    std::atomic<uint64_t> counts[kCheckCount] = {};
    std::mutex printing;
};

// ---- Counters of what the run did ----

struct Totals {
    std::atomic<uint64_t> blocks{0}, doubleBlocks{0}, inPlaceBlocks{0}, crossedBlocks{0}, exactBlocks{0};
    std::atomic<uint64_t> injected{0}, streamChanges{0};
    std::atomic<uint64_t> parameterWrites{0}, activeToggles{0}, bypassToggles{0}, hostileValues{0},
        transportToggles{0}, reads{0};
    std::atomic<uint64_t> programSwitches{0}, programChunks{0}, bankChunks{0}, copiedChunks{0},
        defaultChunks{0}, hostileChunks{0}, chunkChecks{0};
    std::atomic<uint64_t> editorOpens{0}, editorIdles{0};
};

// ---- One instance ----

struct Instance {
    soak::HostSide host;
    // Published by the writer threads under host.stateLock (a sequence lock: odd while a change is in
    // progress), read by the audio thread.
    std::atomic<uint32_t> sequence{0};
    std::atomic<bool> passThrough{false};
    std::atomic<int32_t> mode{0};
    std::atomic<uint64_t> changedAtFrame{0};
    bool bypass = false; // under host.stateLock
    // Automation comes in passages with pauses between them (in seconds of this instance's audio),
    // so that a pass-through reaches its settled state and is checked bit for bit.
    std::atomic<double> quietUntil{0.0};

    // Owned by the audio thread (frames and seconds are also read by others).
    std::atomic<uint64_t> frames{0};
    std::atomic<double> seconds{0.0};
    uint64_t resetAtFrame = 0;
    soak::Programme programme;
    double rate = 44100.0;
    int32_t block = 512;
    double nextStreamChange = 0.0; // in seconds of this instance's audio
    double reference = 0.0, referenceDecay = 1.0;
    bool nextBlockClean = false;  // the block after a non-finite input: every output must be finite
    double maxRatio = 0.0;        // largest |out| / reference where the reference is above -60 dBFS
    char maxRatioWhere[256] = {}; // its circumstances

    explicit Instance(uint64_t seed) : programme(seed) {}
};

void publish(Instance& in) {
    AEffect* fx = in.host.effect;
    in.passThrough.store(in.bypass || fx->getParameter(fx, kParamActive) < 0.5f, std::memory_order_relaxed);
    in.mode.store(static_cast<int32_t>(std::lround(fx->getParameter(fx, kParamMode) * 3.0f)),
                  std::memory_order_relaxed);
    in.changedAtFrame.store(in.frames.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

// A state-changing host action: the host's lock of the instance, the sequence odd meanwhile.
template <typename Action>
void change(Instance& in, Action action) {
    std::lock_guard<std::mutex> hold(in.host.stateLock);
    in.sequence.fetch_add(1, std::memory_order_acq_rel);
    action();
    publish(in);
    in.sequence.fetch_add(1, std::memory_order_acq_rel);
}

// ---- Audio ----

struct AudioBuffers {
    std::vector<double> input[2]; // the generated programme, kept for the checks
    std::vector<double> workD[3]; // double-precision host buffers
    std::vector<float> inputF[2]; // the programme rounded to float
    std::vector<float> workF[3];  // single-precision host buffers
    AudioBuffers() {
        for (auto& b : input)
            b.resize(kMaxBlock);
        for (auto& b : workD)
            b.resize(kMaxBlock);
        for (auto& b : inputF)
            b.resize(kMaxBlock);
        for (auto& b : workF)
            b.resize(kMaxBlock);
    }
};

const double kRates[] = {44100, 48000, 44100, 48000, 44100, 48000, 88200, 96000, 32000, 22050, 192000, 8000};
// Rates a host may send that are no audio rate (with --low-rates).
const double kLowRates[] = {1, 50, 100, 500, 1000, 2000, 4000};
bool lowRates = false;
const int32_t kBlockSizes[] = {512, 256, 1024, 128, 64, 441, 1000, 2048, 4096, 32, 16, 1, 2, 3, 4096, 512};

void changeStream(Instance& in, Rng& rng, Totals& totals, bool first) {
    AEffect* fx = in.host.effect;
    if (!first) dispatch(fx, effMainsChanged, 0, 0);
    in.rate = first ? (in.host.index % 2 ? 48000.0 : 44100.0) : kRates[rng.below(std::size(kRates))];
    if (!first && lowRates && rng.chance(0.3)) in.rate = kLowRates[rng.below(std::size(kLowRates))];
    in.block = first ? 512 : kBlockSizes[rng.below(std::size(kBlockSizes))];
    in.host.sampleRate.store(in.rate);
    in.host.blockSize.store(in.block);
    dispatch(fx, effSetSampleRate, 0, 0, nullptr, static_cast<float>(in.rate));
    dispatch(fx, effSetBlockSize, 0, in.block);
    dispatch(fx, effMainsChanged, 0, 1);
    in.programme.setRate(in.rate);
    // At rates far below audio rates the circuit's memory lasts samples rather than milliseconds.
    in.referenceDecay = std::exp(-1.0 / std::max(kReferenceSeconds * in.rate, 8.0));
    in.reference = 0.0;
    in.resetAtFrame = in.frames.load(std::memory_order_relaxed);
    in.nextStreamChange = in.seconds.load(std::memory_order_relaxed) + rng.range(5.0, 40.0);
    if (!first) totals.streamChanges.fetch_add(1, std::memory_order_relaxed);
}

const char* const kModeNames[4] = {"Left/Right", "Mid", "Side", "Mid/Side"};
const char* const kLayoutNames[3] = {"separate", "in place", "crossed in place"};

struct BlockPlan {
    int32_t frames;
    bool useDouble;
    int layout;
    int injectedMask;
    bool exact;   // the output must equal the input bit for bit
    bool stable;  // no host change overlapped the block
    bool holding; // "Active" off or the bypass on (or a change in progress) before the block
    int32_t mode; // as published before the block
};

template <typename Sample>
void runBlock(Instance& in, AudioBuffers& b, BlockPlan& plan, Findings& findings, bool checkCeiling,
              uint32_t before, bool passThroughSettled) {
    AEffect* fx = in.host.effect;
    const int32_t n = plan.frames;
    std::vector<Sample>* work;
    const Sample* source[2];
    if constexpr (sizeof(Sample) == sizeof(double)) {
        work = b.workD;
        source[0] = b.input[0].data();
        source[1] = b.input[1].data();
    } else {
        work = b.workF;
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < n; ++i)
                b.inputF[c][i] = static_cast<float>(b.input[c][i]);
        source[0] = b.inputF[0].data();
        source[1] = b.inputF[1].data();
    }
    Sample* inputs[2];
    Sample* outputs[2];
    const Sample* outL;
    const Sample* outR;
    switch (plan.layout) {
    case 0: // separate buffers; the outputs start with stale contents of their own
        inputs[0] = const_cast<Sample*>(source[0]);
        inputs[1] = const_cast<Sample*>(source[1]);
        outputs[0] = work[0].data();
        outputs[1] = work[1].data();
        outL = outputs[0];
        outR = outputs[1];
        break;
    case 1: // in place
        std::copy(source[0], source[0] + n, work[0].data());
        std::copy(source[1], source[1] + n, work[1].data());
        inputs[0] = outputs[0] = work[0].data();
        inputs[1] = outputs[1] = work[1].data();
        outL = outputs[0];
        outR = outputs[1];
        break;
    default: // crossed in place: the left output goes where the right input is, and back
        std::copy(source[0], source[0] + n, work[0].data());
        std::copy(source[1], source[1] + n, work[1].data());
        inputs[0] = work[0].data();
        inputs[1] = work[1].data();
        outputs[0] = work[1].data();
        outputs[1] = work[0].data();
        outL = work[1].data();
        outR = work[0].data();
        break;
    }
    if constexpr (sizeof(Sample) == sizeof(double))
        fx->processDoubleReplacing(fx, inputs, outputs, n);
    else
        fx->processReplacing(fx, inputs, outputs, n);
    const uint32_t after = in.sequence.load(std::memory_order_acquire);
    plan.stable = before == after && (before & 1) == 0;
    plan.exact = plan.stable && passThroughSettled;

    const Sample* out[2] = {outL, outR};
    const double seconds = in.seconds.load(std::memory_order_relaxed);
    bool reportedFinite = false, reportedCeiling = false, reportedExact = false;
    // A passed-through block freezes the circuit's filters and detectors, and processing resumes from
    // that memory: the reference holds still while the host has the effect off (or is changing it).
    const double decay = plan.holding ? 1.0 : in.referenceDecay;
    const bool allowedOther = plan.injectedMask != 0 && (plan.mode != 0 || !plan.stable);
    for (int32_t i = 0; i < n; ++i) {
        const double l = static_cast<double>(source[0][i]), r = static_cast<double>(source[1][i]);
        double peak = in.reference * decay;
        if (std::isfinite(l)) peak = std::max(peak, std::fabs(l));
        if (std::isfinite(r)) peak = std::max(peak, std::fabs(r));
        in.reference = peak;
        for (int c = 0; c < 2; ++c) {
            const double y = static_cast<double>(out[c][i]);
            if (!std::isfinite(y)) {
                const bool allowed = (plan.injectedMask & (1 << c)) != 0 || allowedOther;
                if (!allowed && !reportedFinite) {
                    reportedFinite = true;
                    findings.report(
                        kNonFinite,
                        "instance %d at %.3f s of its audio: %s output %s at frame %d of %d (%s, "
                        "%s, mode %s%s, %s)",
                        in.host.index, seconds, c ? "right" : "left", std::isnan(y) ? "NaN" : "infinite", i,
                        n, sizeof(Sample) == 8 ? "double" : "float", kLayoutNames[plan.layout],
                        kModeNames[plan.mode & 3], plan.stable ? "" : ", changed during the block",
                        plan.injectedMask   ? (plan.injectedMask & 1 ? "left input non-finite in this block"
                                                                     : "right input non-finite in this block")
                        : in.nextBlockClean ? "the block after a non-finite input"
                                            : "all input finite");
                }
                continue;
            }
            if (plan.injectedMask == 0) {
                const double magnitude = std::fabs(y);
                if (in.reference > 1e-3 && magnitude / in.reference > in.maxRatio) {
                    in.maxRatio = magnitude / in.reference;
                    std::snprintf(
                        in.maxRatioWhere, sizeof in.maxRatioWhere,
                        "instance %d at %.3f s: |out| %.4g, reference %.4g, %.0f Hz, mode %s, %s, %.3f s "
                        "after the last host change, programme kind %d",
                        in.host.index, seconds + i / in.rate, magnitude, in.reference, in.rate,
                        kModeNames[plan.mode & 3], c ? "right" : "left",
                        static_cast<double>(in.frames.load(std::memory_order_relaxed) +
                                            static_cast<uint64_t>(i) - in.changedAtFrame.load()) /
                            in.rate,
                        static_cast<int>(in.programme.kind()));
                }
                if (checkCeiling && magnitude > kCeiling * in.reference + kCeilingFloor && !reportedCeiling) {
                    reportedCeiling = true;
                    findings.report(
                        kCeilingCheck,
                        "instance %d at %.3f s of its audio: |%s output| %.6g against a reference of "
                        "%.6g (%.3g times, the ceiling is %.1f) at frame %d of %d (%s, %s, %.0f Hz, "
                        "mode %s%s)",
                        in.host.index, seconds, c ? "right" : "left", magnitude, in.reference,
                        magnitude / std::max(in.reference, 1e-30), kCeiling, i, n,
                        sizeof(Sample) == 8 ? "double" : "float", kLayoutNames[plan.layout], in.rate,
                        kModeNames[plan.mode & 3], plan.stable ? "" : ", changed during the block");
                }
            }
        }
        if (plan.exact && !reportedExact) {
            for (int c = 0; c < 2; ++c)
                if (std::memcmp(&out[c][i], &source[c][i], sizeof(Sample)) != 0) {
                    reportedExact = true;
                    findings.report(
                        kPassThrough,
                        "instance %d at %.3f s of its audio: %s output %.9g where the input is %.9g "
                        "(frame %d of %d, %s, %s buffers, passed through for %.2f s)",
                        in.host.index, seconds, c ? "right" : "left", static_cast<double>(out[c][i]),
                        static_cast<double>(source[c][i]), i, n, sizeof(Sample) == 8 ? "double" : "float",
                        kLayoutNames[plan.layout],
                        static_cast<double>(in.frames.load(std::memory_order_relaxed) -
                                            std::max(in.changedAtFrame.load(), in.resetAtFrame)) /
                            in.rate);
                    break;
                }
        }
    }
}

void audioStep(Instance& in, AudioBuffers& b, Rng& rng, Totals& totals, Findings& findings, bool checkCeiling,
               double injectPerSecond) {
    if (in.seconds.load(std::memory_order_relaxed) >= in.nextStreamChange)
        changeStream(in, rng, totals, false);
    BlockPlan plan{};
    plan.frames =
        rng.chance(0.5) ? in.block : 1 + static_cast<int32_t>(rng.below(static_cast<uint32_t>(in.block)));
    plan.useDouble = rng.chance(0.2);
    plan.layout = static_cast<int>(rng.below(3));
    in.programme.fill(b.input[0].data(), b.input[1].data(), plan.frames);
    // A hostile host: now and then a NaN or an infinity in one channel.
    if (rng.chance(injectPerSecond * plan.frames / in.rate)) {
        const int c = static_cast<int>(rng.below(2));
        const double bad[3] = {std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity()};
        b.input[c][rng.below(static_cast<uint32_t>(plan.frames))] = bad[rng.below(3)];
        plan.injectedMask = 1 << c;
        totals.injected.fetch_add(1, std::memory_order_relaxed);
    }
    const uint32_t before = in.sequence.load(std::memory_order_acquire);
    const bool passThrough = in.passThrough.load(std::memory_order_relaxed);
    plan.mode = in.mode.load(std::memory_order_relaxed);
    plan.holding = passThrough || (before & 1) != 0;
    const uint64_t since = std::max(in.changedAtFrame.load(std::memory_order_relaxed), in.resetAtFrame);
    const uint64_t now = in.frames.load(std::memory_order_relaxed);
    const bool settled = static_cast<double>(now - since) >= kSettleSeconds * in.rate + in.block;

    if (plan.useDouble)
        runBlock<double>(in, b, plan, findings, checkCeiling, before, passThrough && settled);
    else
        runBlock<float>(in, b, plan, findings, checkCeiling, before, passThrough && settled);

    in.nextBlockClean = plan.injectedMask != 0;
    in.frames.store(now + static_cast<uint64_t>(plan.frames), std::memory_order_relaxed);
    in.seconds.store(in.seconds.load(std::memory_order_relaxed) + plan.frames / in.rate,
                     std::memory_order_relaxed);
    totals.blocks.fetch_add(1, std::memory_order_relaxed);
    if (plan.useDouble) totals.doubleBlocks.fetch_add(1, std::memory_order_relaxed);
    if (plan.layout == 1) totals.inPlaceBlocks.fetch_add(1, std::memory_order_relaxed);
    if (plan.layout == 2) totals.crossedBlocks.fetch_add(1, std::memory_order_relaxed);
    if (plan.exact) totals.exactBlocks.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

namespace {

// ---- Automation: every parameter, "Active", the bypass, the transport ----

const int32_t kStepCounts[kParameters] = {2, 4, 2, 1, 2, 2};

float randomValue(Rng& rng, int32_t parameter) {
    const int32_t steps = kStepCounts[parameter];
    if (steps > 1 && rng.chance(0.7))
        return static_cast<float>(rng.below(steps)) / static_cast<float>(steps - 1);
    return static_cast<float>(rng.uniform());
}

bool quiet(const Instance& in) {
    return in.seconds.load(std::memory_order_relaxed) < in.quietUntil.load(std::memory_order_relaxed);
}

bool automationStep(std::vector<std::unique_ptr<Instance>>& instances, Rng& rng, Totals& totals) {
    Instance& in = *instances[rng.below(static_cast<uint32_t>(instances.size()))];
    AEffect* fx = in.host.effect;
    if (quiet(in)) return false;
    if (rng.chance(0.02))
        in.quietUntil.store(in.seconds.load(std::memory_order_relaxed) + rng.range(1.5, 4.0),
                            std::memory_order_relaxed);
    const double pick = rng.uniform();
    if (pick < 0.12) { // reads a host makes all the time: no change, no lock
        char text[256] = {};
        const int32_t p = static_cast<int32_t>(rng.below(kParameters));
        fx->getParameter(fx, p);
        dispatch(fx, effGetParamDisplay, p, 0, text);
        dispatch(fx, effGetParamLabel, p, 0, text);
        dispatch(fx, effGetParamName, p, 0, text);
        VstParameterProperties properties{};
        dispatch(fx, effGetParameterProperties, p, 0, &properties);
        totals.reads.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    change(in, [&] {
        if (pick < 0.60) {
            const int32_t p = static_cast<int32_t>(rng.below(kParameters));
            fx->setParameter(fx, p, randomValue(rng, p));
            totals.parameterWrites.fetch_add(1, std::memory_order_relaxed);
        } else if (pick < 0.75) {
            fx->setParameter(fx, kParamActive, fx->getParameter(fx, kParamActive) < 0.5f ? 1.0f : 0.0f);
            totals.activeToggles.fetch_add(1, std::memory_order_relaxed);
        } else if (pick < 0.87) {
            in.bypass = !in.bypass;
            dispatch(fx, effSetBypass, 0, in.bypass ? 1 : 0);
            totals.bypassToggles.fetch_add(1, std::memory_order_relaxed);
        } else if (pick < 0.92) {
            // A hostile host's values: outside 0..1, huge, tiny, no number at all.
            const float bad[] = {-0.25f,
                                 1.5f,
                                 -1e30f,
                                 1e30f,
                                 std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::denorm_min(),
                                 -0.0f};
            fx->setParameter(fx, static_cast<int32_t>(rng.below(kParameters)),
                             bad[rng.below(std::size(bad))]);
            totals.hostileValues.fetch_add(1, std::memory_order_relaxed);
        } else {
            in.host.playing.store(!in.host.playing.load());
            totals.transportToggles.fetch_add(1, std::memory_order_relaxed);
        }
    });
    return true;
}

// ---- Programs and chunks ----

void put32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

uint32_t get32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

std::vector<uint8_t> getChunk(AEffect* fx, bool preset) {
    void* data = nullptr;
    const intptr_t size = dispatch(fx, effGetChunk, preset ? 1 : 0, 0, &data);
    if (size <= 0 || !data) return {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

intptr_t setChunk(AEffect* fx, std::vector<uint8_t> bytes, bool preset) {
    // The host's buffer is exactly the chunk's size, so a read past its end is a sanitizer report.
    return dispatch(fx, effSetChunk, preset ? 1 : 0, static_cast<intptr_t>(bytes.size()),
                    bytes.empty() ? nullptr : bytes.data());
}

// The parameter identifiers in index order, as the instance writes them.
uint32_t parameterIds[kParameters];

std::vector<uint8_t> randomRecord(Rng& rng) {
    std::vector<uint8_t> record;
    put32(record, 0x506D7472); // "Pmtr"
    put32(record, kRecordSize - 8);
    put32(record, kRecordSize);
    put32(record, kParameters);
    put32(record, 2);
    put32(record, rng.below(2));
    for (int32_t p = 0; p < kParameters; ++p) {
        put32(record, parameterIds[p]);
        for (int s = 0; s < 2; ++s) {
            const float v = randomValue(rng, p);
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            put32(record, bits);
        }
    }
    return record;
}

// Length 0: 1 to 30 characters, now and then up to 255.
std::string randomName(Rng& rng, size_t length = 0) {
    if (length == 0) length = rng.chance(0.1) ? 1 + rng.below(255) : 1 + rng.below(30);
    std::string name;
    for (size_t i = 0; i < length; ++i)
        name.push_back(static_cast<char>(' ' + rng.below(95)));
    return name;
}

std::vector<uint8_t> randomBank(Rng& rng, int32_t currentProgram, size_t nameLength = 0,
                                int32_t programs = kPrograms) {
    std::vector<uint8_t> body;
    put32(body, static_cast<uint32_t>(programs));
    put32(body, static_cast<uint32_t>(currentProgram));
    for (int32_t p = 0; p < programs; ++p) {
        const std::string name = randomName(rng, nameLength);
        const std::vector<uint8_t> record = randomRecord(rng);
        put32(body, 0x50726F67); // "Prog"
        put32(body, static_cast<uint32_t>(name.size() + record.size() + 16));
        put32(body, 0x4E616D65); // "Name"
        put32(body, static_cast<uint32_t>(name.size()));
        body.insert(body.end(), name.begin(), name.end());
        put32(body, 0x44617461); // "Data"
        put32(body, static_cast<uint32_t>(record.size()));
        body.insert(body.end(), record.begin(), record.end());
    }
    std::vector<uint8_t> bank;
    put32(bank, 0x5A544261); // "ZTBa"
    put32(bank, static_cast<uint32_t>(body.size()));
    bank.insert(bank.end(), body.begin(), body.end());
    return bank;
}

std::string differenceText(const std::vector<uint8_t>& written, const std::vector<uint8_t>& read) {
    size_t at = 0;
    while (at < written.size() && at < read.size() && written[at] == read[at])
        ++at;
    char text[256];
    std::snprintf(text, sizeof text, "%zu bytes written, %zu read back, first difference at byte %zu",
                  written.size(), read.size(), at);
    std::string result = text;
    for (int side = 0; side < 2; ++side) {
        const auto& bytes = side ? read : written;
        result += side ? "; read:" : "; written:";
        for (size_t i = at & ~size_t{3}; i < bytes.size() && i < (at & ~size_t{3}) + 12; ++i) {
            std::snprintf(text, sizeof text, " %02X", bytes[i]);
            result += text;
        }
    }
    return result;
}

void compareChunk(Instance& in, const char* what, const std::vector<uint8_t>& written,
                  const std::vector<uint8_t>& read, Totals& totals, Findings& findings) {
    totals.chunkChecks.fetch_add(1, std::memory_order_relaxed);
    if (written != read)
        findings.report(kChunk, "instance %d, %s: %s", in.host.index, what,
                        differenceText(written, read).c_str());
}

bool chunkStep(std::vector<std::unique_ptr<Instance>>& instances, Rng& rng, Totals& totals,
               Findings& findings) {
    Instance& in = *instances[rng.below(static_cast<uint32_t>(instances.size()))];
    AEffect* fx = in.host.effect;
    if (quiet(in)) return false;
    const double pick = rng.uniform();
    if (pick < 0.15) {
        // A program chunk of another instance, taken while that instance runs and is automated.
        Instance& other = *instances[rng.below(static_cast<uint32_t>(instances.size()))];
        std::vector<uint8_t> copied;
        if (&other != &in) copied = getChunk(other.host.effect, true);
        if (copied.empty()) return false;
        change(in, [&] {
            if (setChunk(fx, copied, true) != 1)
                findings.report(kChunk, "instance %d refused the program chunk of instance %d", in.host.index,
                                other.host.index);
            compareChunk(in, "program chunk of another instance", copied, getChunk(fx, true), totals,
                         findings);
        });
        totals.copiedChunks.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    change(in, [&] {
        if (pick < 0.40) {
            const std::vector<uint8_t> record = randomRecord(rng);
            if (setChunk(fx, record, true) != 1)
                findings.report(kChunk, "instance %d refused a program chunk", in.host.index);
            compareChunk(in, "program chunk", record, getChunk(fx, true), totals, findings);
            totals.programChunks.fetch_add(1, std::memory_order_relaxed);
        } else if (pick < 0.55) {
            const int32_t current = static_cast<int32_t>(dispatch(fx, effGetProgram));
            const std::vector<uint8_t> bank = randomBank(rng, current);
            if (setChunk(fx, bank, false) != 1)
                findings.report(kChunk, "instance %d refused a bank chunk", in.host.index);
            compareChunk(in, "bank chunk", bank, getChunk(fx, false), totals, findings);
            totals.bankChunks.fetch_add(1, std::memory_order_relaxed);
        } else if (pick < 0.62) {
            // A bare record handed over as a bank: slot 0 "Default", loaded when program 0 is current.
            const std::vector<uint8_t> record = randomRecord(rng);
            if (setChunk(fx, record, false) != 1)
                findings.report(kChunk, "instance %d refused a record given as a bank", in.host.index);
            if (dispatch(fx, effGetProgram) == 0)
                compareChunk(in, "record given as a bank, program 0 current", record, getChunk(fx, true),
                             totals, findings);
            totals.defaultChunks.fetch_add(1, std::memory_order_relaxed);
        } else if (pick < 0.90) {
            const int32_t program = static_cast<int32_t>(rng.below(kPrograms));
            dispatch(fx, effSetProgram, 0, program);
            char name[256] = {};
            dispatch(fx, effGetProgramName, 0, 0, name);
            dispatch(fx, effGetProgramNameIndexed, static_cast<int32_t>(rng.below(kPrograms + 1)), 0, name);
            if (dispatch(fx, effGetProgram) != program)
                findings.report(kChunk, "instance %d: program %d selected, %ld current", in.host.index,
                                program, static_cast<long>(dispatch(fx, effGetProgram)));
            getChunk(fx, rng.chance(0.5));
            totals.programSwitches.fetch_add(1, std::memory_order_relaxed);
        } else {
            // A hostile host's chunk: a valid one cut short or with bytes changed; it may be refused,
            // and the instance must go on giving a well-formed bank afterwards.
            // A program slot keeps the largest data it was ever given (its buffer never shrinks), so
            // the damaged chunks stay small (a bank of four programs with 8-character names, 500
            // bytes): memory settles instead of creeping with the largest chunk seen in each slot.
            std::vector<uint8_t> bytes = rng.chance(0.5) ? randomBank(rng, 0, 8, 4) : randomRecord(rng);
            if (rng.chance(0.5)) bytes.resize(rng.below(static_cast<uint32_t>(bytes.size()) + 1));
            for (uint32_t k = rng.below(8); k > 0 && !bytes.empty(); --k)
                bytes[rng.below(static_cast<uint32_t>(bytes.size()))] = static_cast<uint8_t>(rng.next());
            setChunk(fx, bytes, rng.chance(0.5));
            const std::vector<uint8_t> bank = getChunk(fx, false);
            if (bank.size() < 16 || get32(bank.data()) != 0x5A544261 ||
                get32(bank.data() + 4) != bank.size() - 8 || get32(bank.data() + 8) != kPrograms)
                findings.report(kChunk,
                                "instance %d gives no well-formed bank after a damaged chunk (%zu bytes)",
                                in.host.index, bank.size());
            totals.hostileChunks.fetch_add(1, std::memory_order_relaxed);
        }
    });
    return true;
}

// ---- Editors ----

struct Editor {
    Instance* instance;
    Window parent = 0;
    bool open = false;
    double toggleAt = 0.0;
    bool destroyFirst = false;
};

void editorThread(std::vector<Editor> editors, Clock::time_point start, double idleMs, Totals& totals,
                  uint64_t seed) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    Rng rng(seed);
    while (!stopRequested.load()) {
        const double now = wallSeconds(start);
        for (Editor& e : editors) {
            AEffect* fx = e.instance->host.effect;
            if (!e.open && now >= e.toggleAt) {
                XSetWindowAttributes a{};
                a.override_redirect = True;
                e.parent = XCreateWindow(display, DefaultRootWindow(display), 20,
                                         20 + 140 * e.instance->host.index, 588, 120, 0, CopyFromParent,
                                         InputOutput, CopyFromParent, CWOverrideRedirect, &a);
                XMapRaised(display, e.parent);
                XSync(display, False);
                ERect* rect = nullptr;
                dispatch(fx, effEditGetRect, 0, 0, &rect);
                e.open = dispatch(fx, effEditOpen, 0, 0, reinterpret_cast<void*>(e.parent)) != 0;
                if (!e.open) {
                    XDestroyWindow(display, e.parent);
                    e.parent = 0;
                }
                totals.editorOpens.fetch_add(1, std::memory_order_relaxed);
                e.toggleAt = now + rng.range(2.0, 15.0);
                e.destroyFirst = rng.chance(0.3);
            } else if (e.open && now >= e.toggleAt) {
                // Some hosts destroy their window before they close the editor.
                if (e.destroyFirst) {
                    XDestroyWindow(display, e.parent);
                    XSync(display, False);
                }
                dispatch(fx, effEditClose);
                if (!e.destroyFirst) XDestroyWindow(display, e.parent);
                XSync(display, False);
                e.parent = 0;
                e.open = false;
                e.toggleAt = now + rng.range(0.05, 1.0);
            }
            if (e.open) {
                dispatch(fx, effEditIdle);
                totals.editorIdles.fetch_add(1, std::memory_order_relaxed);
            }
        }
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(idleMs * 1000)));
    }
    for (Editor& e : editors)
        if (e.open) {
            dispatch(e.instance->host.effect, effEditClose);
            XDestroyWindow(display, e.parent);
        }
    XCloseDisplay(display);
}

// ---- Memory ----

double residentMiB() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0.0;
    long size = 0, resident = 0;
    const int got = std::fscanf(f, "%ld %ld", &size, &resident);
    std::fclose(f);
    return got == 2 ? static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0
                    : 0.0;
}

// Bytes the C heap has handed out and not taken back (glibc; 0 where a sanitizer keeps its own heap).
double heapInUseMiB() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / 1048576.0;
}

// ---- Command line ----

struct Options {
    std::string plugin;
    double audioSeconds = 3600.0; // of programme per instance
    double wallLimit = 0.0;       // 0: none
    int instances = 8;
    int editors = 2;
    int editorThreads = 2;
    int audioThreads = 2;
    uint64_t seed = 1;
    double sampleEvery = 60.0; // resident memory sample interval, wall seconds
    double memoryToleranceMiB = 4.0;
    double idleMs = 20.0;         // the host's editor idle period
    double injectPerSecond = 0.1; // non-finite input samples per second of audio
    double settleWall = 60.0;     // memory is compared with its level at this wall time
    bool calibrate = false;
};

const char* const kUsage =
    "usage: tzm-soak --plugin PATH [--audio-seconds S] [--wall-limit S] [--instances N] [--editors N]\n"
    "                [--editor-threads N] [--audio-threads N] [--seed N] [--sample-every S]\n"
    "                [--memory-settle S] [--memory-tolerance MIB] [--idle-ms MS] [--inject-per-second R]\n"
    "                [--calibrate] [--low-rates]\n"
    "Runs the plug-in in N instances (8) for S seconds of programme each (3600), as fast as the machine\n"
    "goes, under a hostile host, and checks the output, the chunks and the memory. --calibrate makes\n"
    "every call from one thread and reports the largest output over the programme's recent peak.\n"
    "--low-rates adds sample rates of 1 Hz to 4 kHz, which hosts should not send.\n"
    "Stops early (with the report) at the wall limit or on SIGINT/SIGTERM. Exit status 0: every check\n"
    "passed; 1: a check failed; 2: bad command line or the plug-in could not be loaded.\n";

bool parseNumber(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == 0 && std::isfinite(value) && value >= 0;
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--calibrate") {
            o.calibrate = true;
            continue;
        }
        if (a == "--low-rates") {
            lowRates = true;
            continue;
        }
        if (a == "--help") return false;
        if (i + 1 >= argc) return false;
        const char* v = argv[++i];
        double x = 0;
        if (a == "--plugin") {
            o.plugin = v;
            continue;
        }
        if (!parseNumber(v, x)) return false;
        if (a == "--audio-seconds")
            o.audioSeconds = x;
        else if (a == "--wall-limit")
            o.wallLimit = x;
        else if (a == "--instances" && x >= 1 && x <= 64)
            o.instances = static_cast<int>(x);
        else if (a == "--editors" && x <= 8)
            o.editors = static_cast<int>(x);
        else if (a == "--editor-threads" && x >= 1 && x <= 8)
            o.editorThreads = static_cast<int>(x);
        else if (a == "--audio-threads" && x >= 1 && x <= 16)
            o.audioThreads = static_cast<int>(x);
        else if (a == "--seed")
            o.seed = static_cast<uint64_t>(x);
        else if (a == "--sample-every" && x > 0)
            o.sampleEvery = x;
        else if (a == "--memory-settle")
            o.settleWall = x;
        else if (a == "--memory-tolerance")
            o.memoryToleranceMiB = x;
        else if (a == "--idle-ms" && x > 0)
            o.idleMs = x;
        else if (a == "--inject-per-second")
            o.injectPerSecond = x;
        else
            return false;
    }
    return !o.plugin.empty();
}

double minimumSeconds(const std::vector<std::unique_ptr<Instance>>& instances) {
    double least = std::numeric_limits<double>::infinity();
    for (const auto& in : instances)
        least = std::min(least, in->seconds.load(std::memory_order_relaxed));
    return least;
}

double percent(uint64_t part, uint64_t whole) {
    return whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    const bool haveDisplay = !options.calibrate && options.editors > 0 && std::getenv("DISPLAY") != nullptr;
    // Several threads of this host talk to the X server; the plug-in's editor may share Xlib with them.
    if (haveDisplay) XInitThreads();

    const Clock::time_point start = Clock::now();
    Findings findings(start);
    Totals totals;
    std::string error;
    std::unique_ptr<soak::Module> module(soak::Module::load(options.plugin, error));
    if (!module) {
        std::fprintf(stderr, "tzm-soak: %s\n", error.c_str());
        return 2;
    }
    Rng setupRng(options.seed * 7919 + 1);
    std::vector<std::unique_ptr<Instance>> instances;
    for (int i = 0; i < options.instances; ++i) {
        auto in = std::make_unique<Instance>(options.seed * 1000003ull + static_cast<uint64_t>(i));
        in->host.index = i;
        if (!module->create(in->host, error)) {
            std::fprintf(stderr, "tzm-soak: instance %d: %s\n", i, error.c_str());
            return 2;
        }
        dispatch(in->host.effect, effSetProgram, 0, static_cast<intptr_t>(i % 10)); // Default and the presets
        changeStream(*in, setupRng, totals, true);
        publish(*in);
        instances.push_back(std::move(in));
    }
    {
        const std::vector<uint8_t> record = getChunk(instances[0]->host.effect, true);
        if (record.size() != kRecordSize || get32(record.data()) != 0x506D7472) {
            std::fprintf(stderr, "tzm-soak: the program chunk is no 96-byte state record (%zu bytes)\n",
                         record.size());
            return 2;
        }
        for (int32_t p = 0; p < kParameters; ++p)
            parameterIds[p] = get32(record.data() + 24 + 12 * p);
    }

    std::fprintf(
        stderr,
        "tzm-soak: %d instances of %s, %.0f s of programme each%s, %d audio thread(s), %d editor(s) on "
        "%d thread(s)%s, seed %llu\n",
        options.instances, options.plugin.c_str(), options.audioSeconds,
        options.wallLimit > 0 ? " (or the wall limit)" : "", options.calibrate ? 1 : options.audioThreads,
        haveDisplay ? options.editors : 0, haveDisplay ? options.editorThreads : 0,
        options.calibrate ? ", calibration: every call on one thread" : "",
        static_cast<unsigned long long>(options.seed));

    std::vector<std::thread> threads;
    std::atomic<int> audioRunning{0};
    auto audioThread = [&](int first, int stride, uint64_t seed) {
        AudioBuffers buffers;
        Rng rng(seed);
        Rng actions(seed ^ 0xA5A5A5A5ull);
        for (;;) {
            bool any = false;
            for (size_t i = static_cast<size_t>(first); i < instances.size();
                 i += static_cast<size_t>(stride)) {
                Instance& in = *instances[i];
                if (in.seconds.load(std::memory_order_relaxed) >= options.audioSeconds) continue;
                any = true;
                // A turn: about 50 ms of this instance's audio, then the next instance.
                const double until = in.seconds.load(std::memory_order_relaxed) + 0.05;
                while (in.seconds.load(std::memory_order_relaxed) < until && !stopRequested.load()) {
                    audioStep(in, buffers, rng, totals, findings, true, options.injectPerSecond);
                    if (options.calibrate) {
                        // The other threads' actions, between blocks on this thread.
                        if (actions.chance(0.02)) automationStep(instances, actions, totals);
                        if (actions.chance(0.003)) chunkStep(instances, actions, totals, findings);
                    }
                }
            }
            if (!any || stopRequested.load()) break;
        }
        audioRunning.fetch_sub(1);
    };
    const int audioThreads = options.calibrate ? 1 : std::min(options.audioThreads, options.instances);
    audioRunning.store(audioThreads);
    for (int t = 0; t < audioThreads; ++t)
        threads.emplace_back(audioThread, t, audioThreads, options.seed * 31 + static_cast<uint64_t>(t));
    if (!options.calibrate) {
        threads.emplace_back([&] {
            Rng rng(options.seed * 17 + 3);
            while (audioRunning.load() > 0 && !stopRequested.load()) {
                const bool acted = automationStep(instances, rng, totals);
                // Automation comes in bursts: a gesture, a ramp, then a pause.
                if (!acted || rng.chance(0.3))
                    std::this_thread::sleep_for(std::chrono::microseconds(100 + rng.below(3000)));
            }
        });
        threads.emplace_back([&] {
            Rng rng(options.seed * 23 + 5);
            while (audioRunning.load() > 0 && !stopRequested.load()) {
                chunkStep(instances, rng, totals, findings);
                std::this_thread::sleep_for(std::chrono::microseconds(1000 + rng.below(9000)));
            }
        });
    }
    if (haveDisplay) {
        const int editors = std::min(options.editors, options.instances);
        const int editorThreads = std::min(options.editorThreads, editors);
        for (int t = 0; t < editorThreads; ++t) {
            std::vector<Editor> mine;
            for (int e = t; e < editors; e += editorThreads)
                mine.push_back(Editor{instances[static_cast<size_t>(e)].get()});
            threads.emplace_back(editorThread, mine, start, options.idleMs, std::ref(totals),
                                 options.seed * 41 + static_cast<uint64_t>(t));
        }
    } else if (!options.calibrate && options.editors > 0) {
        std::fprintf(stderr, "tzm-soak: no X display ($DISPLAY unset): no editors\n");
    }

    // Resident memory every sampleEvery seconds, and a progress line with it.
    struct Sample {
        double wall, audio, mib;
    };
    std::vector<Sample> memory;
    memory.reserve(4096);
    memory.push_back({0.0, 0.0, residentMiB()});
    double nextSample = options.sampleEvery;
    while (audioRunning.load() > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const double wall = wallSeconds(start);
        if (options.wallLimit > 0 && wall >= options.wallLimit) stopRequested.store(true);
        if (wall >= nextSample) {
            nextSample += options.sampleEvery;
            memory.push_back({wall, minimumSeconds(instances), residentMiB()});
            std::fprintf(stderr,
                         "[%8.1f s] audio %.1f s per instance, resident %.1f MiB (heap in use %.2f MiB), "
                         "findings: %llu "
                         "non-finite, %llu ceiling, %llu pass-through, %llu chunk\n",
                         wall, memory.back().audio, memory.back().mib, heapInUseMiB(),
                         static_cast<unsigned long long>(findings.count(kNonFinite)),
                         static_cast<unsigned long long>(findings.count(kCeilingCheck)),
                         static_cast<unsigned long long>(findings.count(kPassThrough)),
                         static_cast<unsigned long long>(findings.count(kChunk)));
        }
    }
    stopRequested.store(true);
    for (auto& t : threads)
        t.join();
    const double wall = wallSeconds(start);
    memory.push_back({wall, minimumSeconds(instances), residentMiB()});

    // Memory: the level once the run has settled against the highest level after it.
    const double settleAt = std::min(options.settleWall, wall / 2.0);
    double baseline = memory.back().mib, highest = 0.0, baselineWall = wall;
    for (const Sample& s : memory)
        if (s.wall >= settleAt) {
            baseline = s.mib;
            baselineWall = s.wall;
            break;
        }
    for (const Sample& s : memory)
        if (s.wall >= baselineWall) highest = std::max(highest, s.mib);
    const double growth = highest - baseline;
    if (!options.calibrate && growth > options.memoryToleranceMiB)
        findings.report(
            kMemory, "resident memory %.1f MiB at %.0f s, up to %.1f MiB later (+%.1f MiB, tolerance %.1f)",
            baseline, baselineWall, highest, growth, options.memoryToleranceMiB);

    double audioTotal = 0.0, ratio = 0.0;
    const char* ratioWhere = "";
    for (const auto& in : instances) {
        audioTotal += in->seconds.load();
        if (in->maxRatio > ratio) {
            ratio = in->maxRatio;
            ratioWhere = in->maxRatioWhere;
        }
    }
    const uint64_t blocks = totals.blocks.load();
    std::printf(
        "tzm-soak: %d instances, %.1f s of programme each at least (%.1f s in all), %.1f s of wall time%s\n",
        options.instances, minimumSeconds(instances), audioTotal, wall,
        minimumSeconds(instances) + 1e-9 < options.audioSeconds ? " (stopped early)" : "");
    std::printf(
        "  audio: %llu blocks (%.0f %% double precision, %.0f %% in place, %.0f %% crossed in place), %llu "
        "non-finite input samples, %llu sample-rate/block-size changes while suspended\n",
        static_cast<unsigned long long>(blocks), percent(totals.doubleBlocks, blocks),
        percent(totals.inPlaceBlocks, blocks), percent(totals.crossedBlocks, blocks),
        static_cast<unsigned long long>(totals.injected.load()),
        static_cast<unsigned long long>(totals.streamChanges.load()));
    std::printf(
        "  automation: %llu parameter writes, %llu \"Active\" toggles, %llu bypass toggles, %llu hostile "
        "values, %llu transport toggles, %llu reads\n",
        static_cast<unsigned long long>(totals.parameterWrites.load()),
        static_cast<unsigned long long>(totals.activeToggles.load()),
        static_cast<unsigned long long>(totals.bypassToggles.load()),
        static_cast<unsigned long long>(totals.hostileValues.load()),
        static_cast<unsigned long long>(totals.transportToggles.load()),
        static_cast<unsigned long long>(totals.reads.load()));
    std::printf("  programs and chunks: %llu program switches, %llu program / %llu bank / %llu copied / %llu "
                "bare-record chunks, %llu damaged chunks; %llu read-back comparisons\n",
                static_cast<unsigned long long>(totals.programSwitches.load()),
                static_cast<unsigned long long>(totals.programChunks.load()),
                static_cast<unsigned long long>(totals.bankChunks.load()),
                static_cast<unsigned long long>(totals.copiedChunks.load()),
                static_cast<unsigned long long>(totals.defaultChunks.load()),
                static_cast<unsigned long long>(totals.hostileChunks.load()),
                static_cast<unsigned long long>(totals.chunkChecks.load()));
    std::printf("  editors: %llu opens, %llu idle calls\n",
                static_cast<unsigned long long>(totals.editorOpens.load()),
                static_cast<unsigned long long>(totals.editorIdles.load()));
    std::printf(
        "  output: largest |out| over the programme's recent peak %.4f (ceiling %.1f); %llu pass-through "
        "blocks compared bit for bit\n",
        ratio, kCeiling, static_cast<unsigned long long>(totals.exactBlocks.load()));
    if (ratio > 0) std::printf("    largest at %s\n", ratioWhere);
    std::printf("  resident memory (MiB):");
    const size_t stride = std::max<size_t>(1, memory.size() / 24);
    for (size_t i = 0; i < memory.size(); i += stride)
        std::printf(" %.0fs:%.1f", memory[i].wall, memory[i].mib);
    std::printf(" end:%.1f; after %.0f s: %+.1f MiB\n", memory.back().mib, baselineWall, growth);
    bool passed = true;
    for (int c = 0; c < kCheckCount; ++c) {
        if (options.calibrate && c == kMemory) continue;
        const uint64_t n = findings.count(static_cast<Check>(c));
        passed = passed && n == 0;
        std::printf("  %s %s%s\n", n == 0 ? "PASS" : "FAIL", kCheckNames[c],
                    n == 0 ? "" : (" (" + std::to_string(n) + " findings)").c_str());
    }
    std::printf("tzm-soak: %s\n", passed ? "passed" : "FAILED");
    std::fflush(stdout);

    for (auto& in : instances)
        soak::Module::destroy(in->host);
    return passed ? 0 : 1;
}
