#!/bin/sh
# Renders the sibilant fixture through the Windows bundle with the Windows build of our VST 3 test host
# (tzm-vst3render) under wine and compares the bytes (each program's saved state, 32-bit and 64-bit
# output, stereo and mono class) with the Linux bundle's render of the same file by the Linux
# tzm-vst3render.
#   compare_vst3_render.sh WINE RENDER.exe TZMDeEsser.vst3 INPUT.wav LINUX.raw OUTDIR
set -eu
wine=$1 render=$2 module=$3 input=$4 reference=$5 outdir=$6
if [ ! -s "$reference" ]; then
    echo "no Linux reference render at $reference (scripts/test.sh makes it)"
    exit 1
fi
mkdir -p "$outdir"
output="$outdir/windows-vst3-render.raw"
"$wine" "$render" "$module" "$input" "$output"
if cmp -s "$reference" "$output"; then
    echo "bit-exact: $(wc -c <"$output") bytes equal the Linux VST 3 render"
    exit 0
fi
echo "the Windows VST 3 render differs from the Linux one:"
cmp "$reference" "$output" | head -n 1 || true
exit 1
