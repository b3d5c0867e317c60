// The choice of the kernel's path: the widest one that this build has and this processor runs,
// unless the environment variable TZM_KERNEL names another one that it runs ("sse2", "avx2",
// "avx512" or "portable"), which lets tests and benchmarks run every path on one machine.
#include "DeEsserKernel.h"

#include <cstdlib>
#include <cstring>

namespace {

const DeEsserKernelTable* tableOf(DeEsser::KernelPath path) {
    switch (path) {
#if TZM_KERNEL_PATHS_X86
    case DeEsser::KernelPath::Sse2: return &deesserKernelBase;
    case DeEsser::KernelPath::Avx2: return &deesserKernelAvx2;
    case DeEsser::KernelPath::Avx512: return &deesserKernelAvx512;
#else
    case DeEsser::KernelPath::Portable: return &deesserKernelBase;
#endif
    default: return nullptr;
    }
}

#if TZM_KERNEL_PATHS_X86
// The processor's answers, including whether the system saves the wider registers; asked once, by
// whichever thread makes the first instance.
struct ProcessorFeatures {
    bool avx2, avx512;
    ProcessorFeatures() {
        __builtin_cpu_init();
        avx2 = __builtin_cpu_supports("avx2");
        avx512 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
    }
};
#endif

bool processorRuns(DeEsser::KernelPath path) {
#if TZM_KERNEL_PATHS_X86
    static const ProcessorFeatures features;
    switch (path) {
    case DeEsser::KernelPath::Sse2: return true;
    case DeEsser::KernelPath::Avx2: return features.avx2;
    case DeEsser::KernelPath::Avx512: return features.avx512;
    default: return false;
    }
#else
    return path == DeEsser::KernelPath::Portable;
#endif
}

constexpr DeEsser::KernelPath kPaths[] = {DeEsser::KernelPath::Portable, DeEsser::KernelPath::Sse2,
                                          DeEsser::KernelPath::Avx2, DeEsser::KernelPath::Avx512};

} // namespace

const char* DeEsser::kernelPathName(KernelPath path) {
    switch (path) {
    case KernelPath::Portable: return "portable";
    case KernelPath::Sse2: return "sse2";
    case KernelPath::Avx2: return "avx2";
    case KernelPath::Avx512: return "avx512";
    }
    return "";
}

bool DeEsser::isKernelPathAvailable(KernelPath path) {
    return tableOf(path) != nullptr && processorRuns(path);
}

// The widest path an instance takes unasked. The AVX-512VL path is taken only when TZM_KERNEL names
// it: it gives the same bits wherever its tests have run, but it has not yet run on a processor of
// a user's, and an instance in a session must not be the first place it runs.
DeEsser::KernelPath DeEsser::bestKernelPath() {
    KernelPath best = KernelPath::Portable;
    for (KernelPath path : kPaths)
        if (path != KernelPath::Avx512 && isKernelPathAvailable(path)) best = path;
    return best;
}

DeEsser::KernelPath DeEsser::chosenKernelPath() {
    if (const char* asked = std::getenv("TZM_KERNEL"))
        for (KernelPath path : kPaths)
            if (std::strcmp(asked, kernelPathName(path)) == 0 && isKernelPathAvailable(path)) return path;
    return bestKernelPath();
}

bool DeEsser::setKernelPath(KernelPath path) {
    if (!isKernelPathAvailable(path)) return false;
    kernelPath = path;
    kernel = tableOf(path);
    return true;
}
