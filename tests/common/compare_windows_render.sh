#!/bin/sh
# Renders the sibilant fixture through a Windows module with the Windows build of its test host's
# render tool (tzm-vstrender, tzm-claprender or tzm-vst3render) under wine and compares the bytes
# (each program's or preset's saved record, 32-bit and 64-bit output, every class the tool renders)
# with the Linux module's render of the same file by the Linux build of the same tool.
#   compare_windows_render.sh FORMAT WINE RENDER.exe MODULE INPUT.wav LINUX.raw OUTDIR
# FORMAT names the module in the messages and the output file (VST2, CLAP, VST3).
set -eu
format=$1 wine=$2 render=$3 module=$4 input=$5 reference=$6 outdir=$7
if [ ! -s "$reference" ]; then
    echo "no Linux reference render at $reference (scripts/test.sh makes it)"
    exit 1
fi
mkdir -p "$outdir"
output="$outdir/windows-$(echo "$format" | tr 'A-Z' 'a-z')-render.raw"
"$wine" "$render" "$module" "$input" "$output"
if cmp -s "$reference" "$output"; then
    echo "bit-exact: $(wc -c <"$output") bytes equal the Linux $format render"
    exit 0
fi
echo "the Windows $format render differs from the Linux one:"
cmp "$reference" "$output" | head -n 1 || true
echo "differing bytes: $(cmp -l "$reference" "$output" 2>/dev/null | wc -l) of $(wc -c <"$reference")"
exit 1
