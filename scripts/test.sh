#!/bin/sh
# Builds and runs the whole test suite: the warnings-as-errors build with every test (unit, render,
# host, editor under a virtual X server, real-host integration, the CLAP and VST 3 plug-ins through our
# own test hosts and real hosts) and the LV2 bundle's tests (through lilv, Debian's LV2 tools and
# Ardour), the install components of CLAP and VST 3, then the AddressSanitizer +
# UndefinedBehaviorSanitizer build with the same tests, the ThreadSanitizer hand-over test, a
# soak (240 s of programme per instance) of the built plug-in in each sanitizer build (tools/soak), and the libFuzzer
# targets (state, chunk and renderer command-line readers: their committed corpus replayed, then a
# short run from it); the kernel's x86_64 paths (SSE2, AVX2, AVX-512VL) each through the effect's
# processing tests and the random-stream digests, a path the processor lacks skipped and named, and
# their objects checked for AVX code in shared functions; a cross build for Linux aarch64 (the
# portable kernel) whose framework, DSP and adapter tests run under qemu-user; and the 64-bit
# Windows DLL cross-built with mingw-w64,
# whose unit tests, test host (chunks, a render equal to the Linux module's bit for bit, an audio
# path without allocations) and editor (real clicks, screenshot) run under wine, as do the test
# hosts of the Windows CLAP module and VST 3 bundle (renders equal to the Linux builds' bit for bit).
# The packages are made from these builds and installed as users would: the Debian package
# (dpkg -i, the hosts find it, dpkg -r), the Linux archives with install.sh, the Windows
# installer under wine.
set -eu
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}

XVFB_PID=""
XVFB_NUMBER=""
WINE_PREFIX_DIR=""
# The step under way: a failing command ends the script (set -e), and the exit handler names the
# step, so that the end of the log says which check failed (the command's own output above says why).
STEP="setup"
step() {
  STEP=$1
  echo "== $1"
}
cleanup() {
  status=$?
  if [ -n "$WINE_PREFIX_DIR" ]; then
    WINEPREFIX="$WINE_PREFIX_DIR" wineserver -k 2>/dev/null || true
    rm -rf "$WINE_PREFIX_DIR"
  fi
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  if [ -n "$XVFB_NUMBER" ]; then rm -f "$XVFB_NUMBER"; fi
  if [ "$status" -ne 0 ]; then
    echo "== FAILED: $STEP (exit status $status; the step's output above says why)" >&2
  fi
}
trap cleanup EXIT
step "packages (scripts/deps.sh test)"
./scripts/deps.sh test
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null 2>&1; then
  # The server picks a free display number itself and writes it once it accepts clients (-displayfd):
  # other runs on this machine may start theirs at the same moment, and no wait is guessed.
  XVFB_NUMBER=$(mktemp "${TMPDIR:-/tmp}/tzm-xvfb.XXXXXX")
  # -noreset: a server that resets when its last client goes refuses the next test's connection
  # while it resets (one GUI test program ending just as the next starts).
  Xvfb -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp 3>"$XVFB_NUMBER" >/dev/null 2>&1 &
  XVFB_PID=$!
  while [ ! -s "$XVFB_NUMBER" ] && kill -0 "$XVFB_PID" 2>/dev/null; do sleep 0.1; done
  [ -s "$XVFB_NUMBER" ] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n 1 "$XVFB_NUMBER")"
  echo "X server for the tests: $DISPLAY (Xvfb)"
fi

step "formatting (clang-format)"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

step "build (warnings are errors)"
cmake -S . -B build/ci -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWARNINGS_AS_ERRORS=ON >/dev/null
cmake --build build/ci -j "$JOBS"
step "tests"
ctest --test-dir build/ci --output-on-failure -j "$JOBS" -LE lv2

# The kernel's AVX2 and AVX-512VL paths carry their instruction sets on their own functions: no
# function that the linker may share with the rest of the module (an inline function of a header)
# holds AVX code, and no path has fused multiply-adds.
check_kernel_objects() {
  for o in "$@"; do
    fused=$(objdump -d "$o" | grep -cE '\svf(n)?m(add|sub)' || true)
    if [ "$fused" != 0 ]; then
      echo "$o contains $fused fused multiply-add instructions" >&2
      exit 1
    fi
    for sym in $(nm --defined-only "$o" | awk '$2 ~ /^[WV]$/ {print $3}'); do
      if objdump -d --no-show-raw-insn --disassemble="$sym" "$o" | grep -qE '%[yz]mm|\sv[a-z0-9]+\s'; then
        echo "$o: the shared function $sym holds AVX code" >&2
        exit 1
      fi
    done
  done
}
KERNEL_OBJECTS="DeEsserKernelBase.cpp.o DeEsserKernelAvx2.cpp.o DeEsserKernelAvx512.cpp.o"
check_kernel_objects $(for o in $KERNEL_OBJECTS; do echo build/ci/deesser/CMakeFiles/tzm_deesser.dir/$o; done)

step "LV2 bundle: lilv host tests, sord_validate, lv2info, lv2apply, jalv, Ardour"
ctest --test-dir build/ci --output-on-failure -j "$JOBS" -L lv2

step "CLAP: install component, Qtractor's scanner"
# The CLAP tests ran above (label clap: our test host, the render comparison, Qtractor); here the
# install component puts the one file where hosts look, and Qtractor's scanner line is shown.
rm -rf build/ci/clap-stage
DESTDIR="$(pwd)/build/ci/clap-stage" cmake --install build/ci --component clap >/dev/null
clap_installed=$(cd build/ci/clap-stage && find . -name TZMDeEsser.clap | sed 's/^\.//')
[ -n "$clap_installed" ] || { echo "cmake --install --component clap installed no TZMDeEsser.clap" >&2; exit 1; }
echo "installed: $clap_installed"
echo "CLAP:$(pwd)/build/ci/clap/TZMDeEsser.clap" | /usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan

step "VST 3: install component, Ardour's scanner"
# The VST 3 tests ran above (label vst3: our test host, the render comparison, the VST 2.4 plug-in's
# chunks, Ardour's scan, render and session state); here the install component puts the bundle where
# hosts look, and Ardour's scanner lines are shown (its cache goes into a throw-away HOME).
rm -rf build/ci/vst3-stage
DESTDIR="$(pwd)/build/ci/vst3-stage" cmake --install build/ci --component vst3 >/dev/null
vst3_installed=$(cd build/ci/vst3-stage && find . -path '*TZMDeEsser.vst3/Contents/x86_64-linux/TZMDeEsser.so' | sed 's/^\.//')
[ -n "$vst3_installed" ] || { echo "cmake --install --component vst3 installed no TZMDeEsser.vst3 bundle" >&2; exit 1; }
[ -f "build/ci/vst3-stage${vst3_installed%/x86_64-linux/TZMDeEsser.so}/Resources/moduleinfo.json" ] ||
  { echo "the installed bundle has no Contents/Resources/moduleinfo.json" >&2; exit 1; }
echo "installed: $vst3_installed"
if [ -x /usr/lib/ardour7/ardour-vst3-scanner ]; then
  vst3_home=$(mktemp -d "${TMPDIR:-/tmp}/tzm-vst3-scan.XXXXXX")
  HOME="$vst3_home" XDG_CACHE_HOME="$vst3_home/.cache" LD_LIBRARY_PATH=/usr/lib/ardour7 \
    /usr/lib/ardour7/ardour-vst3-scanner -f build/ci/vst3/TZMDeEsser.vst3
  rm -rf "$vst3_home"
fi

step "packages: the Debian package and the Linux archive, installed as a user would"
# From the build above (the packages strip it). dpkg -i on this machine, then the hosts' scanners,
# lv2ls and tzm-deess from PATH, then dpkg -r; install.sh as a throwaway user. Both need root,
# which CI has; the package's own checks (its manual page) ran with the tests above.
if [ "$(id -u)" -eq 0 ]; then
  rm -rf build/ci/packages
  cpack --config build/ci/CPackConfig.cmake -B build/ci >build/ci/cpack.log 2>&1 || { cat build/ci/cpack.log; exit 1; }
  ls -l build/ci/packages
  sh tests/packaging/deb_test.sh build/ci/packages/tzm-deesser_*_amd64.deb . build/ci
  sh tests/packaging/archive_test.sh build/ci/packages/tzm-deesser-*-linux-x86_64.tar.gz .
else
  echo "(skipped: dpkg -i and the throwaway user need root)"
fi

step "aarch64 cross build, tests under qemu-user"
# The kernel's portable form (plain doubles, no SSE2) on another processor: the whole plug-in, the
# framework, DSP, adapter and editor tests, and the random-stream digests, which must equal those of
# the x86_64 build above. GoogleTest is built from Debian's sources; the editor's libraries are
# Debian's arm64 packages, unpacked into a folder of the build.
AARCH64_LIBS="$(pwd)/build/aarch64-libraries/root"
./scripts/aarch64-libraries.sh build/aarch64-libraries
# Optimised as the x86_64 build, without debug information (the build is only run).
cmake -S . -B build/aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DWARNINGS_AS_ERRORS=ON -DBUILD_TOOLS=OFF -DBUILD_BENCHMARKS=OFF -DTZM_TEST_SUITES="framework;deesser;host;editor" \
  -DTZM_GTEST_SOURCE_DIR=/usr/src/googletest -DTZM_AARCH64_LIBRARIES="$AARCH64_LIBS" >/dev/null
AARCH64_TESTS="tests/framework/framework_tests tests/deesser/deesser_dsp_test tests/deesser/deesser_effect_test
 tests/host/adapter_tests tests/host/host_tests tests/host/editor_bridge_tests tests/editor/editor_tests"
cmake --build build/aarch64 -j "$JOBS"
# No fused multiply-add in any object of the product or its tests: they would round differently.
fused=$(find build/aarch64 -name '*.o' -not -path 'build/aarch64/googletest/*' -print0 |
  xargs -0 aarch64-linux-gnu-objdump -d | grep -cE '\s(fmadd|fmsub|fnmadd|fnmsub|fmla|fmls)\s' || true)
if [ "$fused" != 0 ]; then
  echo "aarch64 objects contain $fused fused multiply-add instructions" >&2
  exit 1
fi
for t in $AARCH64_TESTS; do
  echo "-- $t (aarch64)"
  qemu-aarch64 -L /usr/aarch64-linux-gnu \
    -E LD_LIBRARY_PATH="$AARCH64_LIBS/usr/lib/aarch64-linux-gnu:$AARCH64_LIBS/lib/aarch64-linux-gnu" \
    "build/aarch64/$t" --gtest_brief=1 >build/aarch64/last-test.txt 2>&1 ||
    { cat build/aarch64/last-test.txt; exit 1; }
  tail -n 1 build/aarch64/last-test.txt
  if [ "$(basename "$t")" = deesser_effect_test ]; then
    grep 'random-stream digest' build/aarch64/last-test.txt >build/aarch64/digest.txt
  fi
done
build/ci/tests/deesser/deesser_effect_test --gtest_filter='DeEsserDifferential.*' --gtest_brief=1 |
  grep 'random-stream digest' >build/ci/digest.txt
echo "x86_64:  $(cat build/ci/digest.txt)"
# Every kernel path of the x86_64 build that this processor runs gives the digests of the default
# one (the run above, the widest below AVX-512VL); a path that it lacks is skipped, and named.
for path in sse2 avx2 avx512; do
  TZM_KERNEL=$path build/ci/tests/deesser/deesser_effect_test --gtest_filter='DeEsserDifferential.*' \
    --gtest_brief=1 >build/ci/digest-run.txt
  if grep -q 'SKIPPED' build/ci/digest-run.txt; then
    echo "x86_64 $path: skipped, this processor lacks the path"
    continue
  fi
  grep 'random-stream digest' build/ci/digest-run.txt >"build/ci/digest-$path.txt" || true
  echo "x86_64 $path: $(cat "build/ci/digest-$path.txt")"
  if ! cmp -s build/ci/digest.txt "build/ci/digest-$path.txt"; then
    echo "the $path kernel path does not reproduce the digests of the default path" >&2
    exit 1
  fi
done
echo "aarch64: $(cat build/aarch64/digest.txt)"
if [ ! -s build/ci/digest.txt ] || ! cmp -s build/ci/digest.txt build/aarch64/digest.txt; then
  echo "the aarch64 build does not reproduce the x86_64 results bit for bit" >&2
  exit 1
fi

# The aarch64 archive (for other distributions) from the same build: aarch64 modules in it.
rm -rf build/aarch64/packages
cpack --config build/aarch64/CPackConfig.cmake -B build/aarch64 >build/aarch64/cpack.log 2>&1 || { cat build/aarch64/cpack.log; exit 1; }
aarch64_archive=$(ls build/aarch64/packages/tzm-deesser-*-linux-aarch64.tar.gz)
rm -rf build/aarch64/archive && mkdir -p build/aarch64/archive
tar -xzf "$aarch64_archive" -C build/aarch64/archive
file -L build/aarch64/archive/*/lib/vst/TZMDeEsser.so | grep -q 'ARM aarch64' ||
  { echo "$aarch64_archive holds no aarch64 VST 2.4 module" >&2; exit 1; }
[ -x build/aarch64/archive/*/install.sh ] || { echo "$aarch64_archive has no install.sh" >&2; exit 1; }
echo "made $aarch64_archive ($(wc -c <"$aarch64_archive") bytes)"

step "Windows cross build (mingw-w64), tests under wine"
# The Linux module's render of the sibilant fixture is the reference the DLL must reproduce byte for
# byte; the Linux tzm-snapshot draws the panel the editor's screenshot is compared with.
build/ci/tools/vsthost/tzm-vstrender build/ci/host/TZMDeEsser.so tests/fixtures/sibilant-speech.wav \
  build/ci/linux-render.raw
# The same for the CLAP module, which the Windows .clap must reproduce in the Windows test host.
build/ci/tools/claphost/tzm-claprender build/ci/clap/TZMDeEsser.clap tests/fixtures/sibilant-speech.wav \
  build/ci/linux-clap-render.raw
# And for the VST 3 bundle, which the Windows bundle must reproduce in the Windows test host.
build/ci/tools/vst3host/tzm-vst3render build/ci/vst3/TZMDeEsser.vst3 tests/fixtures/sibilant-speech.wav \
  build/ci/linux-vst3-render.raw
cmake --preset windows -DWARNINGS_AS_ERRORS=ON -DTZM_LINUX_RENDER="$(pwd)/build/ci/linux-render.raw" \
  -DTZM_LINUX_CLAP_RENDER="$(pwd)/build/ci/linux-clap-render.raw" \
  -DTZM_LINUX_VST3_RENDER="$(pwd)/build/ci/linux-vst3-render.raw" \
  -DTZM_LINUX_SNAPSHOT="$(pwd)/build/ci/tools/snapshot/tzm-snapshot" >/dev/null
cmake --build build/windows -j "$JOBS"
# A wine prefix of its own in a temporary folder (~700 MB, deleted at the end), its session started
# detached so that ctest's output pipe is not inherited by wine's services; Arial is Liberation Sans
# (a fresh prefix has no Arial for GDI+) and windows are unmanaged (no 2 s wait on each close).
WINE_PREFIX_DIR=$(mktemp -d "${TMPDIR:-/tmp}/tzm-wine.XXXXXX")
export WINEPREFIX="$WINE_PREFIX_DIR" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver -p </dev/null >/dev/null 2>&1 &
wine wineboot -i </dev/null >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /d 'Liberation Sans' /f </dev/null >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
ctest --test-dir build/windows --output-on-failure -j "$JOBS"
grep -h -e 'bit-exact' -e 'screenshot vs' build/windows/Testing/Temporary/LastTest.log || true
step "Windows installer (NSIS), installed and uninstalled under wine"
cmake --build build/windows --target installer
sh tests/packaging/windows_installer_test.sh build/windows/TZMDeEsser-*-win64-setup.exe build/windows \
  tests/fixtures/sibilant-speech.wav build/ci/linux-render.raw build/ci/linux-clap-render.raw \
  build/ci/linux-vst3-render.raw
WINEPREFIX="$WINE_PREFIX_DIR" wineserver -k 2>/dev/null || true
rm -rf "$WINE_PREFIX_DIR"
WINE_PREFIX_DIR=""
unset WINEPREFIX WINEDEBUG WINEDLLOVERRIDES

step "AddressSanitizer + UndefinedBehaviorSanitizer build"
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DENABLE_SANITIZERS=ON -DWARNINGS_AS_ERRORS=ON \
  -DBUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/asan -j "$JOBS"
LSAN_OPTIONS=suppressions=$(pwd)/tests/lsan.supp ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j "$JOBS" -LE real-host
check_kernel_objects $(for o in $KERNEL_OBJECTS; do echo build/asan/deesser/CMakeFiles/tzm_deesser.dir/$o; done)

if [ -f tests/tsan.txt ]; then
  step "ThreadSanitizer"
  cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DENABLE_TSAN=ON -DBUILD_EDITOR=OFF \
    -DBUILD_BENCHMARKS=OFF >/dev/null
  for t in $(cat tests/tsan.txt); do
    cmake --build build/tsan -j "$JOBS" --target "$t"
  done
  TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan --output-on-failure -L tsan
fi

if [ -x tools/soak/run.sh ]; then
  # Eight instances under a hostile host in each build: audio, automation, chunk and two editor
  # threads (the editors only with an X display). A fixed amount of work, 240 s of programme per
  # instance (what a minute of wall time gives on a 15-core machine), so that the checks see the same
  # run on a quiet and on a busy machine; the wall limit only ends a run that hangs. The hour-long
  # runs are made outside CI (README, "Soak run").
  step "soak, AddressSanitizer + UndefinedBehaviorSanitizer (240 s of programme)"
  SOAK_JOBS=$JOBS tools/soak/run.sh asan --audio-seconds 240 --wall-limit 1800 --sample-every 10
  step "soak, ThreadSanitizer (240 s of programme)"
  SOAK_JOBS=$JOBS tools/soak/run.sh tsan --audio-seconds 240 --wall-limit 1800 --sample-every 10
fi

if command -v clang++-14 >/dev/null 2>&1 && [ -f tests/fuzz/CMakeLists.txt ]; then
  step "libFuzzer"
  CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DENABLE_FUZZERS=ON \
    -DBUILD_EDITOR=OFF -DBUILD_TOOLS=OFF -DBUILD_BENCHMARKS=OFF >/dev/null
  cmake --build build/fuzz -j "$JOBS" --target fuzzers
  ctest --test-dir build/fuzz --output-on-failure -L fuzz
fi
STEP="done"
echo "== all tests passed"
