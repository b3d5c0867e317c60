/*
 * Two separate helpers for the soak run: readings of the memory in use, and the parsing of the
 * command line. The memory functions look at the process from outside and from the C heap, both in
 * MiB. parse fills Options from the arguments, using parseNumber for values, and returns false for
 * anything it cannot accept.
 */
#include "SoakRun.h"

#include <malloc.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace soak {

// ---- Memory ----

double residentMiB() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0.0;
    long size = 0, resident = 0;
    const int got = std::fscanf(f, "%ld %ld", &size, &resident);
    std::fclose(f);
    // The second field of statm counts resident pages: 25600 pages of 4096 bytes make 100 MiB. A
    // reading of 0.0 means the file could not be opened or parsed.
    return got == 2 ? static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0
                    : 0.0;
}

// Bytes the C heap has handed out and not taken back (glibc; 0 where a sanitizer keeps its own heap).
double heapInUseMiB() {
    const struct mallinfo2 info = mallinfo2();
    // Large blocks are mapped on their own and are missing from uordblks, so hblkhd has to be
    // added.
    return static_cast<double>(info.uordblks + info.hblkhd) / 1048576.0;
}

// ---- Command line ----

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

namespace {

bool parseNumber(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    // Each test stops a different input: end == text means no number was found, a rest such as the
    // "s" in "10s" fails *end == 0, and "inf", "nan" or 1e999 fail isfinite. value is overwritten
    // even when the result is false.
    return end != text && *end == 0 && std::isfinite(value) && value >= 0;
}

} // namespace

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
        // Help returns the same false as an error. Whatever was parsed before a false stays in o
        // and in lowRates, so the caller should not go on with them.
        if (a == "--help") return false;
        // The options without a value are dealt with above, so from here on the next argument is
        // taken as the value.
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
    // The path is the one option that must be given, and an empty one counts as not given.
    return !o.plugin.empty();
}

} // namespace soak
