// The soak's shared parts: the ceiling and the run's constants, the findings and counters, one
// instance with its host-side state, and the jobs each thread runs (Audio.cpp, Automation.cpp,
// Chunks.cpp, Editors.cpp, Options.cpp for memory and the command line; main.cpp runs them).
#pragma once

#include "Programme.h"
#include "SoakHost.h"

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace soak {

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

inline std::atomic<bool> stopRequested{false};

inline double wallSeconds(Clock::time_point start) {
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

inline void publish(Instance& in) {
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

// ---- Audio (Audio.cpp) ----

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

// --low-rates: the stream changes also send rates that are no audio rate.
extern bool lowRates;

void changeStream(Instance& in, Rng& rng, Totals& totals, bool first);
void audioStep(Instance& in, AudioBuffers& b, Rng& rng, Totals& totals, Findings& findings, bool checkCeiling,
               double injectPerSecond);

// ---- Automation (Automation.cpp) ----

float randomValue(Rng& rng, int32_t parameter);
bool quiet(const Instance& in);
bool automationStep(std::vector<std::unique_ptr<Instance>>& instances, Rng& rng, Totals& totals);

// ---- Programs and chunks (Chunks.cpp) ----

uint32_t get32(const uint8_t* p);
std::vector<uint8_t> getChunk(AEffect* fx, bool preset);
// The parameter identifiers in index order, as the instance writes them.
extern uint32_t parameterIds[kParameters];
bool chunkStep(std::vector<std::unique_ptr<Instance>>& instances, Rng& rng, Totals& totals,
               Findings& findings);

// ---- Editors (Editors.cpp) ----

struct Editor {
    Instance* instance;
    Window parent = 0;
    bool open = false;
    double toggleAt = 0.0;
    bool destroyFirst = false;
};

void editorThread(std::vector<Editor> editors, Clock::time_point start, double idleMs, Totals& totals,
                  uint64_t seed);

// ---- Memory and command line (Options.cpp) ----

double residentMiB();
// Bytes the C heap has handed out and not taken back (glibc; 0 where a sanitizer keeps its own heap).
double heapInUseMiB();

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

extern const char* const kUsage;
bool parse(int argc, char** argv, Options& o);

} // namespace soak
