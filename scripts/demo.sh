#!/bin/sh
# The main job: builds the plug-in and the offline renderer, then renders the bundled sibilant
# speech sample through the plug-in with the first factory preset and prints the summary.
set -eu
cd "$(dirname "$0")/.."
./scripts/deps.sh build
JOBS=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/release -j "$JOBS"
mkdir -p out
exec build/release/tools/tzm-deess/tzm-deess tests/fixtures/sibilant-speech.wav out/sibilant-speech-deessed.wav \
  --preset 1 --report out/sibilant-speech-report.png
