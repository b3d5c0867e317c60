#!/usr/bin/env bash
# The CLAP plug-in in our test host renders the sibilant speech file with each factory preset exactly
# as tzm-deess --direct (the effect linked in) does with the same preset: bit for bit, in 32-bit and
# in 64-bit processing, stereo (a stereo file made from the fixture) and mono (the fixture itself).
#   clap_render_test.sh CLAPHOST TZM-DEESS PLUGIN.clap FIXTURE.wav
set -u
claphost=$1 renderer=$2 plugin=$3 fixture=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/tzm-clap-render.XXXXXX")
trap 'rm -rf "$work"' EXIT
command -v sox >/dev/null || { echo "SKIPPED: sox is not installed"; exit 77; }
sox "$fixture" -c 2 "$work/stereo.wav" remix 1 1v0.6 || exit 1

# The presets by their names, which the renderer takes whatever its numbering.
mapfile -t presets < <("$claphost" info "$plugin" | sed -n 's/^preset \([0-9]*\): "\(.*\)" for.*/\1|\2/p')
[ ${#presets[@]} -eq 9 ] || { echo "FAIL: the plug-in lists ${#presets[@]} presets, not 9"; exit 1; }
failures=0 compared=0
for entry in "${presets[@]}"; do
    key=${entry%%|*} name=${entry#*|}
    for input in stereo mono; do
        file=$work/stereo.wav
        [ $input = mono ] && file=$fixture
        for precision in 32 64; do
            options=(--sample-format float) extra=()
            [ $precision = 64 ] && options=(--double --sample-format double) extra=(--double)
            direct=$work/direct-$key-$input-$precision.wav clap=$work/clap-$key-$input-$precision.wav
            "$renderer" "$file" "$direct" --direct --preset "$name" "${options[@]}" --quiet || exit 1
            "$claphost" render "$plugin" "$file" "$clap" --preset "$key" "${extra[@]}" || exit 1
            result=$("$claphost" compare "$direct" "$clap")
            echo "preset $key \"$name\", $input, $precision-bit: $result"
            [[ $result == identical* ]] || failures=$((failures + 1))
            compared=$((compared + 1))
        done
    done
done
# The files differ from the input: the comparison is not of two pass-throughs.
if "$claphost" compare "$work/stereo.wav" "$work/clap-1-stereo-32.wav" >/dev/null; then
    echo "FAIL: the render equals its input"
    failures=$((failures + 1))
fi
echo "$((compared - failures)) passed, $failures failed"
[ $failures -eq 0 ]
