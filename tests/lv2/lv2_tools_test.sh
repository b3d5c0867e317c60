#!/usr/bin/env bash
# The LV2 bundle in Debian's LV2 tools and in Ardour 7, driven by the shared host harness.
#   lv2_tools_test.sh check|presets|ardour|gui|switch BUNDLE HARNESS_DIR FIXTURE RENDERER
#   check    lv2check.sh on both plug-ins: sord_validate against lv2-dev's schemas (no error),
#            lv2info (the ports as intended), lv2apply, jalv (console) and jalv.gtk3 under Xvfb
#   presets  lv2apply renders the fixture with each preset's port values; the result equals
#            tzm-deess --direct with the same settings, bit for bit
#   ardour   Ardour 7 headless: scan (ports, presets), render equal to tzm-deess --direct, session
#            save and reload with both settings, "Active" and the state record
#   gui      Ardour 7's GUI under Xvfb opens the panel (ui:X11UI); a real click on B and a drag of the
#            knob reach Ardour and are saved with the session, and the window shows B lit
#   switch   jalv (console, private JACK server, dummy driver) without the panel: preset 8 loaded,
#            "Setting" switched to B and back through the port; the "(playing)" outputs show the
#            values in force while the inputs keep showing A's
# Exit 0 pass, 1 fail, 77 skipped (the tools or hosts are not installed here).
set -u
mode=$1 bundle=$(readlink -f "$2") harness=$3 fixture=$4 renderer=$5
work=$(mktemp -d "${TMPDIR:-/tmp}/tzm-lv2-tools.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect() { # expect DESCRIPTION FILE EXTENDED-REGEX
    if grep -Eq -- "$3" "$2"; then echo "ok: $1"; else fail "$1 (no line matching: $3)"; fi
}
expect_line() { # expect_line DESCRIPTION FILE REGEX... : one line matches every regex
    local description=$1 file=$2; shift 2
    local lines; lines=$(cat "$file")
    for r in "$@"; do lines=$(echo "$lines" | grep -E -- "$r"); done
    if [ -n "$lines" ]; then echo "ok: $description"; else fail "$description (no line matching all of: $*)"; fi
}
need() { for t in "$@"; do command -v "$t" >/dev/null || { echo "SKIPPED: $t is not installed"; exit 77; }; done; }
[ -f "$harness/lv2check.sh" ] || { echo "SKIPPED: the host harness is not at $harness"; exit 77; }
STEREO=urn:tzm:deesser:stereo MONO=urn:tzm:deesser:mono

# compare A.wav B.wav: prints the largest difference; status 0 when the samples are identical.
compare() {
    sox -V1 "$1" -t f32 "$work/a.raw" && sox -V1 "$2" -t f32 "$work/b.raw" || return 2
    python3 - "$work/a.raw" "$work/b.raw" <<'PY'
import struct, sys
a, b = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
if len(a) != len(b):
    print("lengths differ: %d and %d samples" % (len(a) // 4, len(b) // 4)); sys.exit(1)
n = len(a) // 4
x, y = struct.unpack("<%df" % n, a), struct.unpack("<%df" % n, b)
worst = max((abs(p - q) for p, q in zip(x, y)), default=0.0)
same = a == b
print("%d samples, %s, largest difference %.3g" % (n, "identical" if same else "differ", worst))
sys.exit(0 if same else 1)
PY
}

case $mode in
check)
    need sord_validate lv2info lv2apply jalv jackd Xvfb xdotool import
    for uri in $STEREO $MONO; do
        LV2_URI=$uri "$harness/lv2check.sh" "$bundle" s_reduction=12.5 filter=1 >"$work/check.log" 2>&1
        rc=$?
        cat "$work/check.log"
        [ $rc -eq 0 ] || fail "lv2check.sh $uri exit $rc"
        for step in validate lv2info lv2apply jalv gtk; do
            expect "$uri: $step passes" "$work/check.log" "^   $step +PASS"
        done
        expect "$uri: no validation error" "$work/check.log" 'validate +PASS 0 errors, 0 about'
        expect "$uri: nothing required" "$work/check.log" '^ +required features += -$'
        expect "$uri: state interface" "$work/check.log" '^ +extension data += ext:state#interface'
        expect "$uri: nine presets" "$work/check.log" 'Male Vocals Smooth'
        expect "$uri: S-Reduction 0 to 20" "$work/check.log" 'in +Control +s_reduction +"S-Reduction" +min=0 max=20 default=0$'
        expect "$uri: Active toggle" "$work/check.log" 'active +"Active" +min=0 max=1 default=1 +props=toggled$'
        expect "$uri: Auto Threshold toggle" "$work/check.log" 'auto_threshold +"Auto Threshold" +min=0 max=1 default=1 +props=toggled$'
        # Scale points come in no fixed order.
        expect_line "$uri: Filter Male/Female" "$work/check.log" ' filter +"Filter" ' '0.0 = "Male"' '1.0 = "Female"' enumeration
        expect_line "$uri: Setting A/B" "$work/check.log" ' setting +"Setting" ' '0.0 = "A"' '1.0 = "B"' enumeration
        expect "$uri: bypass port" "$work/check.log" 'enabled +"Enabled" +min=0 max=1 default=1 +props=toggled +designation=lv2:enabled'
        expect "$uri: SR meter output" "$work/check.log" 'out +Control +sr +"SR" +min=0 max=20 default=0$'
        expect "$uri: overload output" "$work/check.log" 'overload +"Overload" +min=0 max=2'
        # Beside each control, an output with the value in force (after a switch of the setting
        # through its port, the inputs still show the other setting's values).
        expect "$uri: S-Reduction (playing) output" "$work/check.log" 'out +Control +s_reduction_playing +"S-Reduction \(playing\)" +min=0 max=20 default=0$'
        expect_line "$uri: Setting (playing) A/B output" "$work/check.log" 'out +Control.* setting_playing +"Setting \(playing\)" ' '0.0 = "A"' '1.0 = "B"' enumeration
        expect "$uri: jalv took the values" "$work/check.log" '^ +s_reduction = 12.5'
        if grep -q 'ui:X11UI' "$bundle/manifest.ttl"; then
            expect "$uri: lv2info lists the panel" "$work/check.log" 'lv2info +PASS .*, 1 UI\(s\)'
            expect "$uri: jalv.gtk3 embeds the panel" "$work/check.log" '^ +UI: +urn:tzm:deesser:ui$'
            expect "$uri: jalv.gtk3 window of the panel's size" "$work/check.log" 'window [0-9]+ "TZM De-Esser.*" 588x145 '
        fi
        if [ $uri = $STEREO ]; then
            expect_line "stereo: Mode with four labels" "$work/check.log" ' mode +"Mode" +min=0 max=3' '"Left/Right"' '"Mid"' '"Side"' '"Mid/Side"'
            expect "stereo: 2 in, 2 out" "$work/check.log" 'lv2info +PASS 20 ports \(2 audio in, 2 audio out\)'
        else
            grep -q ' mode ' "$work/check.log" && fail "mono: has a Mode port"
            expect "mono: 1 in, 1 out" "$work/check.log" 'lv2info +PASS 16 ports \(1 audio in, 1 audio out\)'
        fi
    done
    ;;
presets)
    need lv2apply sordi sox python3
    # lv2apply sees this bundle only (not an installed copy).
    mkdir -p "$work/path" && ln -s "$bundle" "$work/path/TZMDeEsser.lv2" && export LV2_PATH="$work/path"
    [ -x "$renderer" ] || { echo "SKIPPED: tzm-deess is not built"; exit 77; }
    # Three seconds of the fixture, 32-bit float, mono and stereo (channels that differ).
    sox "$fixture" -e floating-point -b 32 "$work/mono.wav" trim 0 2 || exit 1
    sox "$work/mono.wav" -c 2 "$work/stereo.wav" remix 1 1v0.6 || exit 1
    # The presets' port values as the bundle states them (N-Triples through sordi).
    sordi -i turtle -o ntriples "$bundle/presets.ttl" "file://$bundle/presets.ttl" >"$work/presets.nt" || exit 1
    python3 - "$work/presets.nt" >"$work/presets.txt" <<'PY' || exit 1
import re, sys
triples = [re.match(r'(\S+) (\S+) (.*) \.$', l).groups() for l in open(sys.argv[1]) if l.strip()]
value = lambda s: s.split('"')[1] if s.startswith('"') else s
ports, sym, val = {}, {}, {}
for s, p, o in triples:
    if p.endswith("lv2core#port>"): ports.setdefault(s, []).append(o)
    if p.endswith("lv2core#symbol>"): sym[s] = value(o)
    if p.endswith("presets#value>"): val[s] = value(o)
for preset in sorted(ports):
    uri = preset.strip("<>")
    print(uri, " ".join("%s=%s" % (sym[b], val[b]) for b in sorted(ports[preset], key=lambda b: sym[b])))
PY
    while read -r uri settings; do
        n=${uri##*:}
        case $uri in *:stereo:*) in="$work/stereo.wav" ;; *) in="$work/mono.wav" ;; esac
        args=() opts=()
        for s in $settings; do
            sym=${s%%=*} v=${s#*=}
            args+=(-c "$sym" "$v")
            case $sym in
            s_reduction) opts+=(--reduction "$v") ;;
            mode) m=(lr mid side ms); [ "$in" = "$work/stereo.wav" ] && opts+=(--mode "${m[${v%.*}]}") ;;
            filter) f=(male female); opts+=(--filter "${f[${v%.*}]}") ;;
            active) a=(off on); opts+=(--active "${a[${v%.*}]}") ;;
            auto_threshold) a=(off on); opts+=(--auto-threshold "${a[${v%.*}]}") ;;
            esac
        done
        plugin=${uri%:preset:*}
        lv2apply -i "$in" -o "$work/lv2.wav" "${args[@]}" "$plugin" >"$work/apply.log" 2>&1 \
            || { cat "$work/apply.log"; fail "lv2apply $uri"; continue; }
        "$renderer" "$in" "$work/same.wav" --direct -q --sample-format float "${opts[@]}" \
            || { fail "tzm-deess ${opts[*]}"; continue; }
        "$renderer" "$in" "$work/preset.wav" --direct -q --sample-format float --preset "$n" \
            || { fail "tzm-deess --preset $n"; continue; }
        if result=$(compare "$work/lv2.wav" "$work/same.wav"); then
            echo "ok: $uri ($settings): lv2apply = tzm-deess --direct ${opts[*]}: $result"
        else
            fail "$uri: lv2apply differs from tzm-deess --direct ${opts[*]}: $result"
        fi
        # Against the preset itself: the same, but where the port's S-Reduction cannot carry the
        # stored value's bits (presets 6 and 8), hosts that load the preset's state get those.
        echo "   against tzm-deess --direct --preset $n: $(compare "$work/lv2.wav" "$work/preset.wav")"
    done <"$work/presets.txt"
    [ "$(wc -l <"$work/presets.txt")" -eq 18 ] || fail "expected 18 presets, found $(wc -l <"$work/presets.txt")"
    ;;
ardour)
    if [ ! -x /usr/lib/ardour7/ardour-vst-scanner ] || ! command -v ardour7-lua >/dev/null; then
        echo "SKIPPED: Ardour 7 is not installed here (apt-get install ardour)"
        exit 77
    fi
    LV2_URI=$STEREO "$harness/scan.sh" "$bundle" >"$work/scan.log" 2>&1 || fail "scan.sh exit $?"
    cat "$work/scan.log"
    expect "Ardour: the stereo plug-in" "$work/scan.log" 'unique_id	urn:tzm:deesser:stereo'
    expect "Ardour: 2 in, 2 out" "$work/scan.log" 'insert_io	natural in=2 out=2'
    expect "Ardour: S-Reduction 0 to 20" "$work/scan.log" 'S-Reduction	value=0.0	default=0.0	range=0.0..20.0'
    expect "Ardour: Filter enumerated" "$work/scan.log" 'Filter	.*symbol=filter.*enum=true'
    expect "Ardour: SR output" "$work/scan.log" 'output .*	SR	.*range=0.0..20.0'
    expect "Ardour: S-Reduction (playing) output" "$work/scan.log" 'output .*	S-Reduction \(playing\)	.*range=0.0..20.0'
    expect "Ardour: nine presets" "$work/scan.log" 'preset_count 9'
    expect "Ardour: preset 9" "$work/scan.log" 'preset	urn:tzm:deesser:stereo:preset:9	Rock Mastering M only'

    [ -x "$renderer" ] || { echo "SKIPPED: tzm-deess is not built"; exit 77; }
    sox "$fixture" -e floating-point -b 32 -c 2 "$work/stereo.wav" trim 0 2 remix 1 1v0.6 || exit 1
    # On a machine short of processor time Ardour's export now and then holds silence where its disk
    # reader had not read the region yet (tests/integration/host_dropouts.py): made again (five
    # tries), and only an export without such blocks is compared.
    lost=0
    for try in 1 2 3 4 5; do
        LV2_URI=$STEREO HARNESS_BITS=float "$harness/render.sh" "$bundle" "$work/stereo.wav" "$work/ardour.wav" \
            s_reduction=14 mode=3 filter=1 >"$work/render.log" 2>&1 || fail "render.sh exit $?"
        cat "$work/render.log"
        lost=$("$(dirname "$0")/../integration/host_dropouts.py" "$work/ardour.wav" "$work/stereo.wav") || lost=-1
        [ "$lost" -eq 0 ] && break
        echo "note: Ardour's export (try $try) lost $lost blocks of 1024 frames: exported again"
        sleep "$try"
    done
    [ "$lost" -eq 0 ] || fail "Ardour's export lost blocks in each of 5 tries (a machine too busy for its disk reader)"
    "$renderer" "$work/stereo.wav" "$work/direct.wav" --direct -q --sample-format float --reduction 14 --mode ms \
        --filter female || fail "tzm-deess"
    # Ardour runs the plug-in on silence from the session's start on, so its stream does not begin
    # from the freshly prepared state the renderer starts from: the same within -90 dBFS, as for VST.
    result=$(compare "$work/ardour.wav" "$work/direct.wav")
    worst=$(echo "$result" | sed -n 's/.*largest difference //p')
    if python3 -c "import sys; sys.exit(0 if float('$worst') < 10 ** (-90 / 20) else 1)" 2>/dev/null; then
        echo "ok: Ardour's render = tzm-deess --direct within -90 dBFS: $result"
    else
        fail "Ardour's render differs from tzm-deess --direct: $result"
    fi
    compare "$work/ardour.wav" "$work/stereo.wav" >/dev/null && fail "Ardour's render is the input: nothing processed"

    # Session save and reload with both settings. Step 1 sets "Active" off, S-Reduction 7, Female and
    # setting B in one go before any run: ports set together are the current setting's values, so
    # they land in B. Reloaded, switched to A (A's own values come from the record), saved; reloaded
    # again with the ports still showing B's values: the record keeps A current with its values and
    # B's, and the second reload's save finds the same state (no fourth state folder).
    LV2_URI=$STEREO HARNESS_KEEP=1 "$harness/state.sh" "$bundle" setting 1 0 s_reduction=7 filter=1 active=0 \
        >"$work/state.log" 2>&1 || fail "state.sh exit $?"
    cat "$work/state.log"
    expect "Ardour: Setting restored" "$work/state.log" 'parameter .* \(Setting\): set 1, after reload 1; set 0, after reload 0'
    expect "Ardour: the ports stored as set" "$work/state.log" 'stored as <Port .*s_reduction=7 active=0 .*filter=1'
    expect "Ardour: the state record is stored" "$work/state.log" 'urn:tzm:deesser:state = '
    expect "Ardour: state.sh passes" "$work/state.log" '^\[state\] PASS'
    kept=$(sed -n 's/^\[harness\] keeping work dir \(\/[^ ]*\)$/\1/p' "$work/state.log" | tail -1)
    if [ -n "$kept" ] && [ -d "$kept" ]; then
        # The record of each state folder, oldest first.
        python3 - "$kept" >"$work/records.log" <<'PY'
import base64, glob, re, struct, subprocess, sys
def record(path):
    nt = subprocess.run(["serdi", "-i", "turtle", "-o", "ntriples", path], check=True, capture_output=True,
                        text=True).stdout
    for line in nt.splitlines():
        m = re.search(r'rdf-syntax-ns#value> "([A-Za-z0-9+/=\\n]*)"', line)
        if m and base64.b64decode(m.group(1).replace("\\n", "")).startswith(b"Pmtr"):
            return base64.b64decode(m.group(1).replace("\\n", ""))
def show(data):
    current = struct.unpack(">I", data[20:24])[0]
    values = {}
    for k in range(struct.unpack(">I", data[12:16])[0]):
        ident, a, b = struct.unpack(">4sff", data[24 + 12 * k:36 + 12 * k])
        values[ident.decode()] = (round(a, 4), round(b, 4))
    return "current=%s Red1=%s Fltr=%s Act1=%s" % ("AB"[current], values["Red1"], values["Fltr"], values["Act1"])
for path in sorted(glob.glob(sys.argv[1] + "/state/plugins/*/state*/state.ttl"), key=lambda p: int(p.split("state")[-2].strip("/") or 0)):
    print(path.split("/plugins/")[1], show(record(path)))
PY
        cat "$work/records.log" | sed 's/^/   /'
        # Whether Ardour's first save comes before or after a process cycle took the ports is its own
        # timing: B current may be saved on its own or only as the ports beside an earlier record.
        # What the user ends with does not depend on it: the last save holds A current with B's
        # values from the record, and the second reload's save wrote no other state.
        tail -1 "$work/records.log" | grep -Eq 'current=A Red1=\(0\.0, 0\.35\) Fltr=\(0\.0, 1\.0\) Act1=\(1\.0, 0\.0\)$' \
            && echo "ok: Ardour: switched to A and reloaded: A current, B's values from the record" \
            || fail "Ardour: the last save is not A current with B's values ($(tail -1 "$work/records.log"))"
        [ "$(grep -c 'current=A Red1=(0.0, 0.35)' "$work/records.log")" -eq 1 ] \
            && echo "ok: Ardour: the second reload gave the same state" \
            || fail "Ardour: the second reload changed the state ($(wc -l <"$work/records.log") state folders)"
        rm -rf "$kept"
    else
        fail "state.sh kept no work folder"
    fi
    ;;
gui)
    need Xvfb xdotool import convert ardour
    grep -q 'ui:X11UI' "$bundle/manifest.ttl" || { echo "SKIPPED: the bundle has no panel (built without the editor)"; exit 77; }
    # The panel's B (456,50) and a drag up from the left of the knob's centre (147,64), below Ardour's
    # bar (the window's height less the panel's 120).
    LV2_URI=$STEREO "$harness/gui.sh" "$bundle" "$work/panel.png" click:456,84 sleep:1 drag:125,98,-40 sleep:1 save \
        >"$work/gui.log" 2>&1 || fail "gui.sh exit $?"
    cat "$work/gui.log"
    expect "Ardour: the panel's UI" "$work/gui.log" 'LV2 UI: urn:tzm:deesser:ui +class=ext:ui#X11UI'
    expect "Ardour: the window holds the 588 x 120 panel" "$work/gui.log" 'editor window .*\[LV2\]" 588x(154|160) '
    expect "Ardour: the click on B is saved" "$work/gui.log" 'saved setting = 1 +\(was 0\)'
    expect "Ardour: the knob drag is saved" "$work/gui.log" 'saved s_reduction = [0-9.]+ +\(was 0\)'
    expect "Ardour: the state record is saved" "$work/gui.log" 'saved state-dir state[0-9]+: 2 state properties'
    bar=$(( $(sed -n 's/.*editor window .*\[LV2\]" 588x\([0-9]*\) .*/\1/p' "$work/gui.log") - 120 ))
    # The after picture shows B lit and A dark: the cells' red at their centres.
    red() { convert "$work/panel-after.png" -format "%[fx:int(255*p{$1,$(($2 + bar))}.r)]" info: 2>/dev/null; }
    b=$(red 456 50) a=$(red 418 50)
    if [ "${b:-0}" -gt 200 ] && [ "${a:-255}" -lt 120 ]; then echo "ok: Ardour: B is lit, A dark ($b, $a)"; else fail "B is not lit, A not dark (red $b and $a)"; fi
    ;;
switch)
    need jalv jackd
    mkdir -p "$work/path" && ln -s "$bundle" "$work/path/TZMDeEsser.lv2" && export LV2_PATH="$work/path"
    export JACK_DEFAULT_SERVER="tzm-lv2-switch-$$"
    jackd -n "$JACK_DEFAULT_SERVER" -r -d dummy -r 48000 -p 1024 >"$work/jackd.log" 2>&1 &
    jack_pid=$!
    trap 'kill "$jack_pid" 2>/dev/null; wait "$jack_pid" 2>/dev/null; rm -rf "$work"' EXIT
    sleep 1.5
    kill -0 "$jack_pid" 2>/dev/null || { cat "$work/jackd.log"; fail "jackd (dummy driver) did not start"; exit 1; }
    # controls and monitors after preset 8, after the switch to B, and back on A.
    { sleep 1; printf 'presets\npreset %s:preset:8\n' "$STEREO"; sleep 1
      printf 'controls\nmonitors\nsetting = 1\n'; sleep 1
      printf 'controls\nmonitors\nsetting = 0\n'; sleep 1
      printf 'controls\nmonitors\n'; sleep 0.5; } |
        timeout -k 5 30 jalv -x -n "tzm-switch-$$" "$STEREO" >"$work/jalv.log" 2>&1
    sed 's/^> //' "$work/jalv.log" | grep -E '^[a-z_]+ = ' >"$work/values.log"
    cat "$work/jalv.log" | sed 's/^/   /'
    # One state per monitors block (it ends with setting_playing), with the controls read before it.
    python3 - "$work/values.log" >"$work/states.log" <<'PY'
import sys
blocks, current = [], {}
for line in open(sys.argv[1]):
    name, _, value = line.split()
    current[name] = float(value)
    if name == "setting_playing":  # the last monitor: one state read in full
        blocks.append(dict(current))
for b in blocks:
    print(" ".join("%s=%g" % (k, b[k]) for k in ("setting", "s_reduction", "filter", "mode", "setting_playing",
                                                  "s_reduction_playing", "filter_playing", "mode_playing")))
PY
    cat "$work/states.log" | sed 's/^/   /'
    [ "$(wc -l <"$work/states.log")" -eq 3 ] || fail "jalv: expected three states, found $(wc -l <"$work/states.log")"
    line() { sed -n "${1}p" "$work/states.log"; }
    [ "$(line 1)" = "setting=0 s_reduction=9.9 filter=1 mode=3 setting_playing=0 s_reduction_playing=9.9 filter_playing=1 mode_playing=3" ] \
        && echo "ok: jalv: preset 8 in the inputs and in force" || fail "jalv: preset 8 ($(line 1))"
    [ "$(line 2)" = "setting=1 s_reduction=9.9 filter=1 mode=3 setting_playing=1 s_reduction_playing=0 filter_playing=0 mode_playing=0" ] \
        && echo "ok: jalv: switched to B through the port, the inputs show A's values, the outputs B's in force" \
        || fail "jalv: after the switch to B ($(line 2))"
    [ "$(line 3)" = "setting=0 s_reduction=9.9 filter=1 mode=3 setting_playing=0 s_reduction_playing=9.9 filter_playing=1 mode_playing=3" ] \
        && echo "ok: jalv: back on A, inputs and outputs agree" || fail "jalv: back on A ($(line 3))"
    ;;
*)
    echo "usage: lv2_tools_test.sh check|presets|ardour|gui|switch BUNDLE HARNESS_DIR FIXTURE RENDERER" >&2
    exit 2
    ;;
esac
[ $failures -eq 0 ] && echo "PASS" || echo "FAILED: $failures"
exit $((failures > 0))
