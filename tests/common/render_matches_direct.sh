#!/usr/bin/env bash
# A plug-in in our test host renders the sibilant speech file with each factory preset exactly as
# tzm-deess --direct (the effect linked in) does with the same preset: bit for bit, in 32-bit and in
# 64-bit processing, stereo (a stereo file made from the fixture) and mono (the fixture itself).
#   render_matches_direct.sh FORMAT HOST TZM-DEESS PLUGIN FIXTURE.wav
# FORMAT is clap (claphost and a .clap: the presets by their keys) or vst3 (vst3host and a bundle:
# the factory programs 1 to 9 of the stereo class, chosen through the program parameter and carried
# as a saved state). The host's info, render and compare commands do the rest.
set -u
format=$1 host=$2 renderer=$3 plugin=$4 fixture=$5
work=$(mktemp -d "${TMPDIR:-/tmp}/tzm-$format-render.XXXXXX")
trap 'rm -rf "$work"' EXIT
command -v sox >/dev/null || { echo "SKIPPED: sox is not installed"; exit 77; }
sox "$fixture" -c 2 "$work/stereo.wav" remix 1 1v0.6 || exit 1

# The presets by their names, which the renderer takes whatever its numbering.
case $format in
clap) mapfile -t presets < <("$host" info "$plugin" | sed -n 's/^preset \([0-9]*\): "\(.*\)" for.*/\1|\2/p') ;;
vst3) # 0 is "Default", 1 to 9 the factory presets.
    mapfile -t presets < <("$host" info "$plugin" | sed -n '/class 0:/,/class 1:/s/^  program \([1-9]\): "\(.*\)"$/\1|\2/p') ;;
*) echo "FAIL: unknown format $format"; exit 1 ;;
esac
[ ${#presets[@]} -eq 9 ] || { echo "FAIL: the plug-in lists ${#presets[@]} factory presets, not 9"; exit 1; }
failures=0 compared=0
for entry in "${presets[@]}"; do
    key=${entry%%|*} name=${entry#*|}
    for input in stereo mono; do
        file=$work/stereo.wav
        [ $input = mono ] && file=$fixture
        for precision in 32 64; do
            options=(--sample-format float) extra=()
            [ $precision = 64 ] && options=(--double --sample-format double) extra=(--double)
            direct=$work/direct-$key-$input-$precision.wav hosted=$work/$format-$key-$input-$precision.wav
            "$renderer" "$file" "$direct" --direct --preset "$name" "${options[@]}" --quiet || exit 1
            "$host" render "$plugin" "$file" "$hosted" --preset "$key" "${extra[@]}" || exit 1
            result=$("$host" compare "$direct" "$hosted")
            echo "preset $key \"$name\", $input, $precision-bit: $result"
            [[ $result == identical* ]] || failures=$((failures + 1))
            compared=$((compared + 1))
        done
    done
done
# The files differ from the input: the comparison is not of two pass-throughs.
if "$host" compare "$work/stereo.wav" "$work/$format-1-stereo-32.wav" >/dev/null; then
    echo "FAIL: the render equals its input"
    failures=$((failures + 1))
fi
echo "$((compared - failures)) passed, $failures failed"
[ $failures -eq 0 ]
