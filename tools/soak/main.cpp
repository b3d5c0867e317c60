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
#include "SoakRun.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace soak {
namespace {

extern "C" void onSignal(int) {
    stopRequested.store(true);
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
} // namespace soak

int main(int argc, char** argv) {
    using namespace soak;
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
