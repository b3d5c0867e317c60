#!/bin/sh
# Renders the sibilant fixture through the Windows .clap with the Windows build of our CLAP test host
# (tzm-claprender) under wine and compares the bytes (each preset's saved state, 32-bit and 64-bit
# output, stereo and mono plug-in) with the Linux .clap's render of the same file by the Linux
# tzm-claprender.
#   compare_clap_render.sh WINE RENDER.exe TZMDeEsser.clap INPUT.wav LINUX.raw OUTDIR
set -eu
wine=$1 render=$2 module=$3 input=$4 reference=$5 outdir=$6
if [ ! -s "$reference" ]; then
    echo "no Linux reference render at $reference (scripts/test.sh makes it)"
    exit 1
fi
mkdir -p "$outdir"
output="$outdir/windows-clap-render.raw"
"$wine" "$render" "$module" "$input" "$output"
if cmp -s "$reference" "$output"; then
    echo "bit-exact: $(wc -c <"$output") bytes equal the Linux CLAP render"
    exit 0
fi
echo "the Windows CLAP render differs from the Linux one:"
cmp "$reference" "$output" | head -n 1 || true
exit 1
