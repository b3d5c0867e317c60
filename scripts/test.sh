#!/bin/sh
# Builds and runs the whole test suite: the warnings-as-errors build with every test (unit, render,
# host, editor under a virtual X server, real-host integration), then the AddressSanitizer +
# UndefinedBehaviorSanitizer build with the same tests, the ThreadSanitizer hand-over test and a
# short libFuzzer run of the state and chunk readers.
set -eu
cd "$(dirname "$0")/.."
./scripts/deps.sh test
JOBS=$(nproc 2>/dev/null || echo 2)

XVFB_PID=""
cleanup() { [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null 2>&1; then
  for n in 99 98 97 96 95; do
    if [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
      XVFB_PID=$!
      export DISPLAY=":$n"
      sleep 1
      break
    fi
  done
fi

echo "== formatting (clang-format)"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

echo "== build (warnings are errors)"
cmake -S . -B build/ci -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWARNINGS_AS_ERRORS=ON >/dev/null
cmake --build build/ci -j "$JOBS"
echo "== tests"
ctest --test-dir build/ci --output-on-failure -j "$JOBS"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DENABLE_SANITIZERS=ON -DWARNINGS_AS_ERRORS=ON \
  -DBUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/asan -j "$JOBS"
LSAN_OPTIONS=suppressions=$(pwd)/tests/lsan.supp ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j "$JOBS" -LE real-host

if [ -f tests/tsan.txt ]; then
  echo "== ThreadSanitizer"
  cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DENABLE_TSAN=ON -DBUILD_EDITOR=OFF \
    -DBUILD_BENCHMARKS=OFF >/dev/null
  for t in $(cat tests/tsan.txt); do
    cmake --build build/tsan -j "$JOBS" --target "$t"
  done
  TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan --output-on-failure -L tsan
fi

if command -v clang++-14 >/dev/null 2>&1 && [ -f tests/fuzz/CMakeLists.txt ]; then
  echo "== libFuzzer"
  CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DENABLE_FUZZERS=ON \
    -DBUILD_EDITOR=OFF -DBUILD_TOOLS=OFF -DBUILD_BENCHMARKS=OFF >/dev/null
  cmake --build build/fuzz -j "$JOBS" --target fuzzers
  ctest --test-dir build/fuzz --output-on-failure -L fuzz
fi
echo "== all tests passed"
