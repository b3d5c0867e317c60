#!/usr/bin/env bash
# The VST 3 bundle in our test host renders the sibilant speech file with each factory preset (chosen
# through the program parameter, carried as a saved state) exactly as tzm-deess --direct (the effect
# linked in) does with the same preset: bit for bit, in 32-bit and in 64-bit processing, stereo (a
# stereo file made from the fixture) and mono (the fixture itself).
#   vst3_render_test.sh VST3HOST TZM-DEESS TZMDeEsser.vst3 FIXTURE.wav
set -u
vst3host=$1 renderer=$2 bundle=$3 fixture=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/tzm-vst3-render.XXXXXX")
trap 'rm -rf "$work"' EXIT
command -v sox >/dev/null || { echo "SKIPPED: sox is not installed"; exit 77; }
sox "$fixture" -c 2 "$work/stereo.wav" remix 1 1v0.6 || exit 1

# The programs by their names: 0 is "Default", 1 to 9 the factory presets.
mapfile -t presets < <("$vst3host" info "$bundle" | sed -n '/class 0:/,/class 1:/s/^  program \([1-9]\): "\(.*\)"$/\1|\2/p')
[ ${#presets[@]} -eq 9 ] || { echo "FAIL: the plug-in lists ${#presets[@]} factory programs, not 9"; exit 1; }
failures=0 compared=0
for entry in "${presets[@]}"; do
    key=${entry%%|*} name=${entry#*|}
    for input in stereo mono; do
        file=$work/stereo.wav
        [ $input = mono ] && file=$fixture
        for precision in 32 64; do
            options=(--sample-format float) extra=()
            [ $precision = 64 ] && options=(--double --sample-format double) extra=(--double)
            direct=$work/direct-$key-$input-$precision.wav vst3=$work/vst3-$key-$input-$precision.wav
            "$renderer" "$file" "$direct" --direct --preset "$name" "${options[@]}" --quiet || exit 1
            "$vst3host" render "$bundle" "$file" "$vst3" --preset "$key" "${extra[@]}" || exit 1
            result=$("$vst3host" compare "$direct" "$vst3")
            echo "preset $key \"$name\", $input, $precision-bit: $result"
            [[ $result == identical* ]] || failures=$((failures + 1))
            compared=$((compared + 1))
        done
    done
done
# The files differ from the input: the comparison is not of two pass-throughs.
if "$vst3host" compare "$work/stereo.wav" "$work/vst3-1-stereo-32.wav" >/dev/null; then
    echo "FAIL: the render equals its input"
    failures=$((failures + 1))
fi
echo "$((compared - failures)) passed, $failures failed"
[ $failures -eq 0 ]
