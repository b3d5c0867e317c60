#!/usr/bin/env bash
# The VST 3 bundle in Ardour 7.3, driven by the shared host harness.
#   vst3_ardour_test.sh scan|render|state|gui BUNDLE HARNESS_DIR FIXTURE RENDERER VST3HOST
#   scan    ardour-vst3-scanner finds both processor classes with their class ids and bus counts; a
#           headless session instantiates the stereo one with its parameters in user units
#   render  a session with the plug-in on a track exports as tzm-deess --direct renders (within
#           -90 dBFS: Ardour runs the plug-in on silence from the session's start on)
#   gui     Ardour's GUI under Xvfb opens the panel (createView, X11EmbedWindowID); a real click on B
#           and a drag of the knob reach Ardour and are saved with the session; the window shows B lit
#   state   the session is saved, reloaded, switched, saved and reloaded: S-Reduction comes back; and
#           with edits made in setting B, B stays current after the first reload with its values, which
#           the record still holds after the switch back to A and the second reload
# Exit 0 pass, 1 fail, 77 skipped (Ardour or the harness is not installed here).
set -u
mode=$1 bundle=$(readlink -f "$2") harness=$3 fixture=$4 renderer=$5 vst3host=$6
work=$(mktemp -d "${TMPDIR:-/tmp}/tzm-vst3-ardour.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect() { # expect DESCRIPTION FILE EXTENDED-REGEX
    if grep -Eq -- "$3" "$2"; then echo "ok: $1"; else fail "$1 (no line matching: $3)"; fi
}
[ -f "$harness/scan.sh" ] || { echo "SKIPPED: the host harness is not at $harness"; exit 77; }
if [ ! -x /usr/lib/ardour7/ardour-vst3-scanner ] || ! command -v ardour7-lua >/dev/null; then
    echo "SKIPPED: Ardour 7 is not installed here (apt-get install ardour)"
    exit 77
fi
STEREO=565354545A4431747A6D2064652D6573 MONO=309587B85C464B40EE28990C6FF1E879

# The record inside the session's VST 3 container, as current setting and the values of A and B.
record() {
    python3 - "$1" <<'PY'
import base64, re, struct, sys
text = open(sys.argv[1]).read()
blob = base64.b64decode(re.search(r'<chunk>([^<]*)</chunk>', text).group(1))
data = blob[blob.index(b"Pmtr"):]
current = struct.unpack(">I", data[20:24])[0]
values = {}
for k in range(struct.unpack(">I", data[12:16])[0]):
    ident, a, b = struct.unpack(">4sff", data[24 + 12 * k:36 + 12 * k])
    values[ident.decode()] = (round(a, 4), round(b, 4))
print("record current=%s Red1=%s Fltr=%s Act1=%s" % ("AB"[current], values["Red1"], values["Fltr"], values["Act1"]))
PY
}

case $mode in
scan)
    "$harness/scan.sh" "$bundle" >"$work/scan.log" 2>&1 || fail "scan.sh exit $?"
    cat "$work/scan.log"
    expect "scanner: both classes found" "$work/scan.log" 'Found Plugin: TZM De-Esser \(Mono\)'
    expect "scanner: the stereo class id" "$work/scan.log" "uid += $STEREO"
    expect "scanner: the mono class id" "$work/scan.log" "uid += $MONO"
    expect "scanner: stereo buses" "$work/scan.log" 'n_inputs += 2'
    expect "scanner: mono buses" "$work/scan.log" 'n_inputs += 1'
    expect "scanner: the category" "$work/scan.log" 'category += Fx\|Dynamics'
    expect "session: 2 in, 2 out" "$work/scan.log" 'insert_io	natural in=2 out=2'
    expect "session: S-Reduction 0 to 20" "$work/scan.log" 'S-Reduction	value=0.0	default=0.0	range=0.0..20.0'
    expect "session: Mode in steps" "$work/scan.log" 'Mode	value=0.0	default=0.0	range=0.0..3.0	toggle=false	step=1.0'
    expect "session: six controls and the bypass; the program parameter kept apart" "$work/scan.log" 'param_count 7'
    ;;
render)
    [ -x "$renderer" ] || { echo "SKIPPED: tzm-deess is not built"; exit 77; }
    command -v sox >/dev/null || { echo "SKIPPED: sox is not installed"; exit 77; }
    sox "$fixture" -e floating-point -b 32 -c 2 "$work/stereo.wav" trim 0 2 remix 1 1v0.6 || exit 1
    HARNESS_BITS=float "$harness/render.sh" "$bundle" "$work/stereo.wav" "$work/ardour.wav" \
        S-Reduction=14 Mode=3 Filter=1 >"$work/render.log" 2>&1 || fail "render.sh exit $?"
    cat "$work/render.log"
    "$renderer" "$work/stereo.wav" "$work/direct.wav" --direct -q --sample-format float --reduction 14 --mode ms \
        --filter female || fail "tzm-deess"
    result=$("$vst3host" compare "$work/ardour.wav" "$work/direct.wav")
    worst=$(echo "$result" | sed -n 's/.*largest difference //p')
    [ -n "$worst" ] || worst=0
    if python3 -c "import sys; sys.exit(0 if float('$worst') < 10 ** (-90 / 20) else 1)" 2>/dev/null; then
        echo "ok: Ardour's render = tzm-deess --direct within -90 dBFS: $result"
    else
        fail "Ardour's render differs from tzm-deess --direct: $result"
    fi
    "$vst3host" compare "$work/ardour.wav" "$work/stereo.wav" >/dev/null && fail "Ardour's render is the input"
    ;;
state)
    "$harness/state.sh" "$bundle" S-Reduction 5 15 >"$work/state.log" 2>&1 || fail "state.sh exit $?"
    cat "$work/state.log"
    expect "the session stores the processor's state" "$work/state.log" 'Comp: 104 bytes 506d7472'
    expect "S-Reduction comes back after both reloads" "$work/state.log" \
        'parameter 0 \(S-Reduction\): set 5, after reload 5; set 15, after reload 15'
    expect "the harness passes" "$work/state.log" '^\[state\] PASS'
    # Edits and setting B together: Ardour hands them over in one cycle, "Setting" first, so the edits
    # land in B. (The harness's rule that no other parameter moves does not hold for a setting switch,
    # which brings the other setting's values by design: its verdict is not used here.)
    HARNESS_KEEP=1 "$harness/state.sh" "$bundle" Setting 1 0 S-Reduction=7 Filter=1 Active=0 \
        >"$work/ab.log" 2>&1
    cat "$work/ab.log"
    expect "Setting B comes back, then A" "$work/ab.log" \
        'parameter 5 \(Setting\): set 1, after reload 1; set 0, after reload 0'
    expect "the first save holds B current" "$work/ab.log" 'Comp: 104 bytes 506d7472.*00000001; Cont'
    kept=$(sed -n 's/^\[harness\] keeping work dir \(\/[^ ]*\)$/\1/p' "$work/ab.log" | tail -1)
    if [ -n "$kept" ] && [ -f "$kept/state/state.ardour" ]; then
        record "$kept/state/state.ardour" | tee "$work/record.log"
        expect "after the switch to A and a reload, B keeps its values" "$work/record.log" \
            'record current=A Red1=\(0.0, 0.35\) Fltr=\(0.0, 1.0\) Act1=\(1.0, 0.0\)'
        rm -rf "$kept"
    else
        fail "the harness kept no session"
    fi
    ;;
gui)
    # The panel's B (456,50) and a drag up from the left of the knob's centre (147,64), below Ardour's
    # bar (the window's height less the panel's 120).
    "$harness/gui.sh" "$bundle" "$work/panel.png" click:456,84 sleep:1 drag:125,98,-40 sleep:1 save \
        >"$work/gui.log" 2>&1 || fail "gui.sh exit $?"
    cat "$work/gui.log"
    expect "the window holds the 588 x 120 panel" "$work/gui.log" 'editor window .*\[VST3\]" 588x(154|160) '
    expect "the panel is our own X window inside Ardour's" "$work/gui.log" 'plug-in editor window .* inside Ardour'
    expect "the click on B is saved" "$work/gui.log" 'saved param-id-1349674355 = 1 +\(was 0\)'
    expect "the knob drag is saved" "$work/gui.log" 'saved param-id-1382376497 = [0-9.]+ +\(was 0\)'
    bar=$(( $(sed -n 's/.*editor window .*\[VST3\]" 588x\([0-9]*\) .*/\1/p' "$work/gui.log") - 120 ))
    # The after picture shows B lit and A dark: the cells' red at their centres.
    red() { convert "$work/panel-after.png" -format "%[fx:int(255*p{$1,$(($2 + bar))}.r)]" info: 2>/dev/null; }
    b=$(red 456 50) a=$(red 418 50)
    if [ "${b:-0}" -gt 200 ] && [ "${a:-255}" -lt 120 ]; then echo "ok: B is lit, A dark ($b, $a)"; else fail "B is not lit, A not dark (red $b and $a)"; fi
    ;;
*)
    echo "usage: vst3_ardour_test.sh scan|render|state|gui BUNDLE HARNESS_DIR FIXTURE RENDERER VST3HOST"
    exit 2
    ;;
esac
[ $failures -eq 0 ] && echo PASS
[ $failures -eq 0 ]
