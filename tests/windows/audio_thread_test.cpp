// The Windows module's audio path allocates nothing and takes no lock: the test host loads the DLL,
// points the DLL's own import table entries for the C library's allocator, the Windows heap and the
// Windows locks at counting stand-ins, and checks that processing (single and double precision,
// programs changed and parameters moved between blocks) leaves every count where it was.
#include "VstHost.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// TZM_PLUGIN overrides the built-in path; unset or empty falls back to it. The test later finds
// the module by its file name, so an override has to keep that name.
std::string pluginPath() {
    if (const char* path = std::getenv("TZM_PLUGIN"); path && *path) return path;
    return TZM_PLUGIN_DEFAULT_PATH;
}

std::atomic<long> calls{0};

void* (*realMalloc)(size_t) = nullptr;
void* (*realCalloc)(size_t, size_t) = nullptr;
void* (*realRealloc)(void*, size_t) = nullptr;
void (*realFree)(void*) = nullptr;
LPVOID(WINAPI* realHeapAlloc)(HANDLE, DWORD, SIZE_T) = nullptr;
LPVOID(WINAPI* realHeapReAlloc)(HANDLE, DWORD, LPVOID, SIZE_T) = nullptr;
BOOL(WINAPI* realHeapFree)(HANDLE, DWORD, LPVOID) = nullptr;
LPVOID(WINAPI* realVirtualAlloc)(LPVOID, SIZE_T, DWORD, DWORD) = nullptr;
void(WINAPI* realEnterCriticalSection)(LPCRITICAL_SECTION) = nullptr;
void(WINAPI* realAcquireSRWLockExclusive)(PSRWLOCK) = nullptr;
DWORD(WINAPI* realWaitForSingleObject)(HANDLE, DWORD) = nullptr;
void(WINAPI* realSleep)(DWORD) = nullptr;

void* countingMalloc(size_t n) {
    ++calls;
    return realMalloc(n);
}
void* countingCalloc(size_t c, size_t n) {
    ++calls;
    return realCalloc(c, n);
}
void* countingRealloc(void* p, size_t n) {
    ++calls;
    return realRealloc(p, n);
}
void countingFree(void* p) {
    ++calls;
    realFree(p);
}
LPVOID WINAPI countingHeapAlloc(HANDLE h, DWORD f, SIZE_T n) {
    ++calls;
    return realHeapAlloc(h, f, n);
}
LPVOID WINAPI countingHeapReAlloc(HANDLE h, DWORD f, LPVOID p, SIZE_T n) {
    ++calls;
    return realHeapReAlloc(h, f, p, n);
}
BOOL WINAPI countingHeapFree(HANDLE h, DWORD f, LPVOID p) {
    ++calls;
    return realHeapFree(h, f, p);
}
LPVOID WINAPI countingVirtualAlloc(LPVOID a, SIZE_T n, DWORD t, DWORD p) {
    ++calls;
    return realVirtualAlloc(a, n, t, p);
}
void WINAPI countingEnterCriticalSection(LPCRITICAL_SECTION s) {
    ++calls;
    realEnterCriticalSection(s);
}
void WINAPI countingAcquireSRWLockExclusive(PSRWLOCK l) {
    ++calls;
    realAcquireSRWLockExclusive(l);
}
DWORD WINAPI countingWaitForSingleObject(HANDLE h, DWORD ms) {
    ++calls;
    return realWaitForSingleObject(h, ms);
}
void WINAPI countingSleep(DWORD ms) {
    ++calls;
    realSleep(ms);
}

// `original` points at one of the real... pointers, which patchImports fills with the address it
// replaces.
struct Hook {
    const char* name;
    void* replacement;
    void** original;
};

// Points the module's import address table entries named in `hooks` at the replacements; answers
// the names it found among the module's imports.
std::vector<std::string> patchImports(HMODULE module, const std::vector<Hook>& hooks) {
    std::vector<std::string> patched;
    // A module handle is the address the DLL is loaded at, and the offsets in its headers are
    // relative to it.
    auto* base = reinterpret_cast<uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0) return patched;
    // One descriptor per imported DLL; an entry with a zero Name ends the list.
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress); d->Name;
         ++d) {
        // Two arrays run in parallel: the first keeps the imported names, the second holds the
        // addresses the loader filled in. They must advance together, so that a name found in one
        // leads to its slot in the other.
        auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // An import by ordinal has no name, and its value is no offset to one, so it must be
            // skipped before the lookup below.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            for (const Hook& hook : hooks) {
                if (std::strcmp(reinterpret_cast<const char*>(byName->Name), hook.name) != 0) continue;
                DWORD old = 0;
                // The loaded table may be read-only, so the slot is opened for writing and its old
                // protection put back afterwards. The old address has to be read before the slot
                // is overwritten.
                VirtualProtect(&slots->u1.Function, sizeof(void*), PAGE_READWRITE, &old);
                *hook.original = reinterpret_cast<void*>(slots->u1.Function);
                slots->u1.Function = reinterpret_cast<ULONG_PTR>(hook.replacement);
                VirtualProtect(&slots->u1.Function, sizeof(void*), old, &old);
                // Added once per slot redirected, so the size counts slots.
                patched.push_back(hook.name);
            }
        }
    }
    return patched;
}

// With `slot` below, strips the function types so that hooks of different signatures fit in one
// list.
template <typename F>
void* fn(F f) {
    return reinterpret_cast<void*>(f);
}
template <typename F>
void** slot(F* f) {
    return reinterpret_cast<void**>(f);
}

TEST(WindowsAudioThread, ProcessingAllocatesNothingAndTakesNoLock) {
    std::string error;
    auto plugin = vsthost::Plugin::load(pluginPath(), error);
    ASSERT_TRUE(plugin) << error;
    HMODULE module = GetModuleHandleW(L"TZMDeEsser.dll");
    ASSERT_NE(module, nullptr);
    // A name the DLL does not import is passed over, which is why the check below asks for four
    // matches and not all twelve.
    const std::vector<Hook> hooks = {
        {"malloc", fn(&countingMalloc), slot(&realMalloc)},
        {"calloc", fn(&countingCalloc), slot(&realCalloc)},
        {"realloc", fn(&countingRealloc), slot(&realRealloc)},
        {"free", fn(&countingFree), slot(&realFree)},
        {"HeapAlloc", fn(&countingHeapAlloc), slot(&realHeapAlloc)},
        {"HeapReAlloc", fn(&countingHeapReAlloc), slot(&realHeapReAlloc)},
        {"HeapFree", fn(&countingHeapFree), slot(&realHeapFree)},
        {"VirtualAlloc", fn(&countingVirtualAlloc), slot(&realVirtualAlloc)},
        {"EnterCriticalSection", fn(&countingEnterCriticalSection), slot(&realEnterCriticalSection)},
        {"AcquireSRWLockExclusive", fn(&countingAcquireSRWLockExclusive), slot(&realAcquireSRWLockExclusive)},
        {"WaitForSingleObject", fn(&countingWaitForSingleObject), slot(&realWaitForSingleObject)},
        {"Sleep", fn(&countingSleep), slot(&realSleep)},
    };
    const std::vector<std::string> patched = patchImports(module, hooks);
    std::string list;
    for (const std::string& name : patched)
        list += name + " ";
    ASSERT_GE(patched.size(), 4u) << "the allocator's imports were not found: " << list;

    // The counting is live: a call the plug-in allocates in (a bank chunk) moves the count.
    calls = 0;
    (void)plugin->getChunk(false);
    ASSERT_GT(calls.load(), 0) << "the stand-ins see nothing (patched: " << list << ")";

    // Setup may allocate, so all of it is done before the measured loop.
    plugin->setSampleRate(44100.0);
    plugin->setBlockSize(512);
    plugin->setProgram(7);
    plugin->resume();
    std::vector<float> inL(512, 0.25f), inR(512, -0.25f), outL(512), outR(512);
    std::vector<double> dInL(512, 0.25), dInR(512, -0.25), dOutL(512), dOutR(512);
    const float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    const double* dIn[2] = {dInL.data(), dInR.data()};
    double* dOut[2] = {dOutL.data(), dOutR.data()};
    // Warm-up: the first blocks after resume may settle what the effect prepared.
    plugin->processFloat(in, out, 512);
    // Both precisions are warmed up, as both are measured.
    plugin->processDouble(dIn, dOut, 512);
    long inProcess = 0;
    AEffect* e = plugin->effect();
    for (int block = 0; block < 64; ++block) {
        // Cleared each time because setParameter at the end of the previous pass may have counted
        // calls of its own.
        calls = 0;
        // Called through the effect's own function pointers, as a host does. Their VST 2.4
        // signatures take inputs that are not const, hence the casts.
        e->processReplacing(e, const_cast<float**>(in), out, 512);
        e->processDoubleReplacing(e, const_cast<double**>(dIn), dOut, 512);
        // Added up before the parameter moves, so only the two process calls count. The value then
        // cycles through 0, 0.125 and so on to 0.875; block 9 sets 0.125.
        inProcess += calls.load();
        // A host automating between blocks (on its own thread in a real host; not counted).
        e->setParameter(e, 3, static_cast<float>(block % 8) / 8.0f);
    }
    EXPECT_EQ(inProcess, 0) << "calls of the allocator or the locks while processing (watched: " << list
                            << ")";
    plugin->suspend();
}

} // namespace
