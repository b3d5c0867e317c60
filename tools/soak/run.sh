#!/bin/sh
# Runs the soak (tzm-soak) in a sanitizer build and sums up what the sanitizers and the soak found.
#
#   tools/soak/run.sh asan|tsan|plain [tzm-soak options]     e.g. tools/soak/run.sh tsan --audio-seconds 3600
#
# asan: the AddressSanitizer + UndefinedBehaviorSanitizer build of the suite (build/asan, Debug);
# tsan: a ThreadSanitizer build with the editor (build/soak-tsan, RelWithDebInfo: -O0 would give
# a fifth of the audio per hour); plain: an optimised build without sanitizers (build/soak-rel).
# The build is configured when missing (SOAK_BUILD names another folder) and the soak target brought
# up to date (SOAK_JOBS, default 4, parallel jobs). The editors need an X server: $DISPLAY, or start Xvfb first.
# The soak's report goes to stdout, everything else (progress, findings, sanitizer reports) to
# build/.../soak-KIND.log; a summary of the sanitizer reports follows the soak's report.
# Exit status 0 only when the soak passed every check and no sanitizer reported anything.
set -eu
cd "$(dirname "$0")/../.."
kind=${1:-}
[ $# -gt 0 ] && shift
case "$kind" in
asan) build=build/asan; flags="-DCMAKE_BUILD_TYPE=Debug -DENABLE_SANITIZERS=ON -DBUILD_BENCHMARKS=OFF" ;;
tsan) build=build/soak-tsan; flags="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DENABLE_TSAN=ON -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF -DBUILD_LV2=OFF" ;;
plain) build=build/soak-rel; flags="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF -DBUILD_LV2=OFF" ;;
*) echo "usage: $0 asan|tsan|plain [tzm-soak options]" >&2; exit 2 ;;
esac
# SOAK_BUILD: another build folder of that kind (a long run beside a CI run of the suite).
build=${SOAK_BUILD:-$build}
mkdir -p "$build"
if [ ! -f "$build/CMakeCache.txt" ]; then
  # shellcheck disable=SC2086
  cmake -S . -B "$build" $flags -DWARNINGS_AS_ERRORS=ON >"$build/soak-configure.log" 2>&1 ||
    { cat "$build/soak-configure.log"; exit 1; }
fi
cmake --build "$build" -j "${SOAK_JOBS:-4}" --target tzm-soak >"$build/soak-build.log" 2>&1 ||
  { tail -40 "$build/soak-build.log"; exit 1; }
log="$build/soak-$kind.log"
# Small ASan quarantine: freed memory is reused after 4 MiB instead of 256, so that resident
# memory shows the program's own growth within the first minutes.
# The sanitizers' allocators keep freed memory in caches of their own (and ThreadSanitizer adds its
# shadow of every block): resident memory grows by a few MiB over the first quarter hour of a
# sanitizer build even where the plain build stays within a fraction of one (README, "Soak run").
tolerance=4
[ "$kind" = plain ] || tolerance=8
status=0
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:quarantine_size_mb=4 \
LSAN_OPTIONS=suppressions=$(pwd)/tests/lsan.supp \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
TSAN_OPTIONS=halt_on_error=0:report_signal_unsafe=0:history_size=4:print_suppressions=1:suppressions=$(pwd)/tools/soak/tsan.supp \
  "$build/tools/soak/tzm-soak" --plugin "$build/host/TZMDeEsser.so" --memory-tolerance $tolerance "$@" 2>"$log" ||
  status=$?

grep -E '^\[ *[0-9.]+ s\] FINDING' "$log" || true
asan=$(grep -c -E 'ERROR: (AddressSanitizer|LeakSanitizer)' "$log" || true)
ubsan=$(grep -c 'runtime error:' "$log" || true)
tsan=$(grep -c 'WARNING: ThreadSanitizer:' "$log" || true)
echo "sanitizers: $asan AddressSanitizer/LeakSanitizer, $ubsan UndefinedBehaviorSanitizer, $tsan ThreadSanitizer reports (log: $log)"
if [ "$asan" -gt 0 ] || [ "$ubsan" -gt 0 ]; then
  grep -m1 -A14 -E 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$log" | sed 's/^/  /'
fi
suppressed=$(grep -E '^ *[0-9]+ (race|called_from_lib|mutex|deadlock):' "$log" || true)
if [ -n "$suppressed" ]; then
  echo "  ThreadSanitizer reports matched by tools/soak/tsan.supp (count, pattern):"
  echo "$suppressed" | sed 's/^ */    /'
fi
if [ "$tsan" -gt 0 ]; then
  # Each report by the places of its two accesses (frame #0 of each stack), the most frequent first.
  echo "  ThreadSanitizer reports by the places of the two accesses (count, first, second):"
  awk '/WARNING: ThreadSanitizer:/ { kind = $3 " " $4; n = 0; next }
       /^    #0 / && kind != "" {
         f = ""; for (i = 2; i <= NF - 2; i++) f = f " " $i
         while (gsub(/<[^<>]*>/, "", f)) {}; sub(/\(.*/, "", f)
         k = split(f, w, " "); loc = $(NF - 1); sub(/.*\//, "", loc)
         where[++n] = w[k] " " loc
         if (n == 2) { print kind " | " where[1] " | " where[2]; kind = "" } }' "$log" \
    | sort | uniq -c | sort -rn | head -25 | sed 's/^/   /'
fi
case $status in
0) [ "$asan" -eq 0 ] && [ "$ubsan" -eq 0 ] && [ "$tsan" -eq 0 ] && exit 0; exit 1 ;;
1) exit 1 ;;
66) exit 1 ;; # ThreadSanitizer's exit status after reports
*) echo "tzm-soak ended with status $status (a crash or a sanitizer abort; see $log)"; tail -5 "$log" | sed 's/^/  /'; exit 1 ;;
esac
