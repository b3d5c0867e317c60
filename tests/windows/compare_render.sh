#!/bin/sh
# Renders the sibilant fixture through the Windows DLL with the Windows test host under wine and
# compares the bytes (every factory program's chunk, float and double output) with the Linux
# module's render of the same file, made by the Linux build's tzm-vstrender.
#   compare_render.sh WINE RENDER.exe TZMDeEsser.dll INPUT.wav LINUX.raw OUTDIR
set -eu
wine=$1 render=$2 module=$3 input=$4 reference=$5 outdir=$6
if [ ! -s "$reference" ]; then
    echo "no Linux reference render at $reference (scripts/test.sh makes it)"
    exit 1
fi
mkdir -p "$outdir"
output="$outdir/windows-render.raw"
"$wine" "$render" "$module" "$input" "$output"
if cmp -s "$reference" "$output"; then
    echo "bit-exact: $(wc -c <"$output") bytes equal the Linux render"
    exit 0
fi
echo "the Windows render differs from the Linux one:"
cmp "$reference" "$output" | head -n 1 || true
echo "differing bytes: $(cmp -l "$reference" "$output" 2>/dev/null | wc -l) of $(wc -c <"$reference")"
exit 1
