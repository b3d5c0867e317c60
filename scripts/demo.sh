#!/bin/sh
# The main job: builds the plug-in and the offline renderer, then renders the bundled sibilant
# speech sample through the plug-in with the first factory preset and prints the summary. The
# build's output goes to build/release/demo-build.log and is shown only when the build fails.
set -eu
cd "$(dirname "$0")/.."
./scripts/deps.sh build
JOBS=$(nproc 2>/dev/null || echo 2)
mkdir -p build/release
LOG=build/release/demo-build.log
echo "Building the plug-in and tzm-deess (about a minute; the log is $LOG) ..."
if ! { cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF &&
  cmake --build build/release -j "$JOBS"; } >"$LOG" 2>&1; then
  cat "$LOG" >&2
  echo "demo: the build failed; its output is above and in $LOG" >&2
  exit 1
fi
mkdir -p out
exec build/release/tools/tzm-deess/tzm-deess tests/fixtures/sibilant-speech.wav out/sibilant-speech-deessed.wav \
  --preset 1 --report out/sibilant-speech-report.png
