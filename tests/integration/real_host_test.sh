#!/usr/bin/env bash
# Real hosts load the built plug-in: Ardour 7 (scanner, headless session, export, saved session) and
# Qtractor's scanner, driven by the shared host harness.
#   real_host_test.sh scan|render|state PLUGIN HARNESS_DIR PROBE FIXTURE [RENDERER]
# RENDERER: the tzm-deess program, when built; the export is also compared with its render.
# Exit 0 pass, 1 fail, 77 skipped (the hosts are not installed on this machine).
set -u
mode=$1 plugin=$(readlink -f "$2") harness=$3 probe=$4 fixture=$5 renderer=${6:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/tzm-real-host.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

if [ ! -x /usr/lib/ardour7/ardour-vst-scanner ] || ! command -v ardour7-lua >/dev/null; then
    echo "SKIPPED: Ardour 7 is not installed here (apt-get install ardour; the CI script installs it)"
    exit 77
fi
if [ ! -f "$harness/scan.sh" ]; then
    echo "SKIPPED: the host harness is not at $harness"
    exit 77
fi

expect() { # expect DESCRIPTION FILE EXTENDED-REGEX
    if grep -Eq -- "$3" "$2"; then
        echo "ok: $1"
    else
        echo "FAIL: $1 (no line matching: $3)"
        failures=$((failures + 1))
    fi
}

case $mode in
scan)
    "$harness/scan.sh" "$plugin" >"$work/scan.log" 2>&1
    rc=$?
    cat "$work/scan.log"
    [ $rc -eq 0 ] || { echo "FAIL: scan.sh exit $rc"; exit 1; }
    flags=$("$probe" flags "$plugin") || exit 1
    editor=$((flags & 1))
    expect "Ardour scanner: name" "$work/scan.log" '^ +name += TZM De-Esser$'
    expect "Ardour scanner: vendor" "$work/scan.log" '^ +creator += TZM$'
    expect "Ardour scanner: unique id TZD1" "$work/scan.log" "^ +unique id += 1415201841 \('TZD1'\)$"
    expect "Ardour scanner: two inputs" "$work/scan.log" '^ +n_inputs += 2$'
    expect "Ardour scanner: two outputs" "$work/scan.log" '^ +n_outputs += 2$'
    expect "Ardour scanner: editor flag follows the module ($editor)" "$work/scan.log" "^ +has_editor += $editor$"
    expect "Ardour session: 6 parameters" "$work/scan.log" '^ +param_count 6$'
    names=(Setting Mode Active "S-Reduction|Reduct" "Auto Threshold|AutoThr" Filter)
    for i in 0 1 2 3 4 5; do
        expect "Ardour session: parameter $i" "$work/scan.log" "^ +param $i	(${names[$i]})	"
    done
    expect "Ardour session: 32 programs" "$work/scan.log" '^ +preset_count 32$'
    expect "Ardour session: program 0" "$work/scan.log" 'VST:1415201841:0000	0 - Default	'
    expect "Ardour session: program 1" "$work/scan.log" 'VST:1415201841:0001	1 - Male Vocals Smooth	'
    expect "Ardour session: program 9" "$work/scan.log" 'VST:1415201841:0009	9 - Rock Mastering M only	'
    expect "Ardour session: program 31" "$work/scan.log" 'VST:1415201841:0031	31 - Init 32	'
    if [ -x /usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan ]; then
        expect "Qtractor scanner: name, I/O, parameters" "$work/scan.log" \
            'name=TZM De-Esser  audio in:out=2:2  midi in:out=0:0  params=6 '
        expect "Qtractor scanner: chunk flag" "$work/scan.log" 'flags=([A-Z]+,)*EXT'
        if [ $editor -eq 1 ]; then
            expect "Qtractor scanner: editor flag" "$work/scan.log" 'flags=GUI,'
        elif grep -q 'flags=GUI' "$work/scan.log"; then
            echo "FAIL: Qtractor sees an editor the module does not offer"
            failures=$((failures + 1))
        fi
        expect "Qtractor scanner: unique id" "$work/scan.log" 'id=0x545a4431'
    else
        echo "FAIL: qtractor_plugin_scan is not installed (apt-get install qtractor)"
        failures=$((failures + 1))
    fi
    ;;
render)
    # A stereo file whose channels differ, so that a swapped or mixed channel shows.
    sox "$fixture" -c 2 "$work/stereo.wav" remix 1 1v0.6 || exit 1
    settings=(3=0.8 5=1 4=0)
    # On a machine short of processor time Ardour's export now and then holds silence where its disk
    # reader had not read the region yet (all of it, or blocks of it). The de-esser never turns
    # signal into exact zeros, so such an export says nothing about the plug-in: it is made again
    # (five tries), and only an export without such blocks is compared.
    lost=0
    for try in 1 2 3 4 5; do
        HARNESS_BITS=float "$harness/render.sh" "$plugin" "$work/stereo.wav" "$work/ardour.wav" "${settings[@]}" \
            >"$work/render.log" 2>&1
        rc=$?
        cat "$work/render.log"
        [ $rc -eq 0 ] || { echo "FAIL: render.sh exit $rc"; exit 1; }
        lost=$("$(dirname "$0")/host_dropouts.py" "$work/ardour.wav" "$work/stereo.wav") || exit 1
        [ "$lost" -eq 0 ] && break
        echo "note: Ardour's export (try $try) lost $lost blocks of 1024 frames (digital silence where the input has signal): exported again"
        sleep "$try"
    done
    [ "$lost" -eq 0 ] || { echo "FAIL: Ardour's export lost blocks in each of 5 tries (a machine too busy for its disk reader)"; exit 1; }
    "$probe" render "$plugin" "$work/stereo.wav" "$work/host.wav" "${settings[@]}" || exit 1
    echo "Ardour export against the project's host:"
    "$probe" compare "$work/ardour.wav" "$work/host.wav" -90 || failures=$((failures + 1))
    if [ -n "$renderer" ] && [ -x "$renderer" ]; then
        # The same settings in the units the plug-in displays: S-Reduction 0.8 x 20, female, auto off.
        "$renderer" "$work/stereo.wav" "$work/tzm-deess.wav" --plugin "$plugin" --reduction 16 --filter female \
            --auto-threshold off --block 1024 --sample-format float -q || { echo "FAIL: tzm-deess"; exit 1; }
        echo "Ardour export against tzm-deess:"
        "$probe" compare "$work/ardour.wav" "$work/tzm-deess.wav" -90 || failures=$((failures + 1))
    else
        echo "note: tzm-deess is not part of this build; compared with the project's host only"
    fi
    echo "Ardour export against the unprocessed input (must differ):"
    if "$probe" compare "$work/ardour.wav" "$work/stereo.wav" -40; then
        echo "FAIL: the export is the input: the plug-in did not process"
        failures=$((failures + 1))
    fi
    ;;
state)
    "$harness/state.sh" "$plugin" 3 0.25 0.75 >"$work/state.log" 2>&1
    rc=$?
    cat "$work/state.log"
    [ $rc -eq 0 ] || { echo "FAIL: state.sh exit $rc"; exit 1; }
    expect "the session stores the plug-in's chunk" "$work/state.log" 'stored as <chunk'
    expect "the chunk is a ZTBa bank" "$work/state.log" 'first bytes 5a544261'
    expect "S-Reduction comes back after both reloads" "$work/state.log" \
        'parameter 3 .*set 0.25, after reload 0.25; set 0.75, after reload 0.75'
    expect "the harness passes" "$work/state.log" '^\[state\] PASS'
    ;;
*)
    echo "usage: $0 scan|render|state PLUGIN HARNESS_DIR PROBE FIXTURE"
    exit 2
    ;;
esac
[ $failures -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo PASS
