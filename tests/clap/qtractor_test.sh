#!/usr/bin/env bash
# Qtractor (Debian's qtractor 0.9.31, a CLAP 1.1 host) and the built CLAP plug-in.
#   qtractor_test.sh scan|app CLAPHOST PLUGIN.clap TRACE.clap SEQ_SHIM.so
# scan: Qtractor's plug-in scanner lists both plug-ins with their audio ports, parameters, GUI and
#       state flags.
# app:  the Qtractor application, headless (the X display of $DISPLAY or an Xvfb of its own, a JACK
#       dummy server, SEQ_SHIM.so preloaded in place of the ALSA sequencer device), loads a session
#       holding the plug-in (behind TRACE.clap, which logs the host's calls) with a state in setting
#       B, processes, saves (the saved state must be the loaded one), is restarted on the saved
#       session, processes and saves again (the same state: setting B and the parameters restored),
#       and opens the plug-in's panel embedded in its editor window when the plug-in has one; then
#       opens the session with the track not monitored and the transport stopped (Qtractor then
#       does not process the plug-in), drags the knob on the panel and saves: the saved state is the
#       loaded one with the drag's S-Reduction.
# Exit 0 pass, 1 fail, 77 skipped (Qtractor or its tools are not installed here).
set -u
mode=$1 claphost=$2 plugin=$(readlink -f "$3") trace=$(readlink -f "$4") shim=$(readlink -f "$5")
scanner=/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan
work=$(mktemp -d "${TMPDIR:-/tmp}/tzm-clap-qtractor.XXXXXX")
pids=() jack_pid=
cleanup() {
    for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
    # JACK shuts down cleanly on TERM (a killed server leaves its semaphores behind).
    if [ -n "$jack_pid" ]; then
        kill -TERM "$jack_pid" 2>/dev/null
        for _ in $(seq 1 30); do kill -0 "$jack_pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$jack_pid" 2>/dev/null
    fi
    wait 2>/dev/null
    rm -f /dev/shm/jack_sem.*_"${JACK_DEFAULT_SERVER:-none}"_* 2>/dev/null
    [ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
failures=0 passes=0
check() { # check DESCRIPTION COMMAND...
    if "${@:2}"; then
        echo "ok: $1"
        passes=$((passes + 1))
    else
        echo "FAIL: $1"
        failures=$((failures + 1))
    fi
}
has_gui() { "$claphost" info "$plugin" | grep -q 'gui: yes'; }

if [ "$mode" = scan ]; then
    [ -x "$scanner" ] || { echo "SKIPPED: qtractor is not installed (apt-get install qtractor)"; exit 77; }
    echo "CLAP:$plugin" | "$scanner" >"$work/scan.out" 2>"$work/scan.err"
    cat "$work/scan.out"
    flags='EXT,RT'
    has_gui && flags='GUI,EXT,RT'
    file=$(printf '%s' "$plugin" | sed 's/[.[\*^$]/\\&/g')
    check "stereo: 2 in, 2 out, no MIDI, 7 parameters, $flags" \
        grep -Eq "^CLAP\|TZM De-Esser\|2:2\|0:0\|7:0\|$flags\|$file\|0\|0x[0-9a-f]+$" "$work/scan.out"
    check "mono: 1 in, 1 out, no MIDI, 6 parameters, $flags" \
        grep -Eq "^CLAP\|TZM De-Esser \(Mono\)\|1:1\|0:0\|6:0\|$flags\|$file\|1\|0x[0-9a-f]+$" "$work/scan.out"
    check "two lines, nothing on standard error" test "$(wc -l <"$work/scan.out")" -eq 2 -a ! -s "$work/scan.err"
    echo "$passes passed, $failures failed"
    [ $failures -eq 0 ]
    exit
fi

for tool in qtractor jackd jack_wait xdotool xwininfo python3; do
    command -v $tool >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done
if [ -z "${DISPLAY:-}" ]; then
    command -v Xvfb >/dev/null || { echo "SKIPPED: no X display and no Xvfb"; exit 77; }
    # The server picks a free display number and writes it once it accepts clients: another run
    # on this machine may start its own at the same moment.
    Xvfb -displayfd 3 -noreset -screen 0 1280x900x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
    pids+=($!)
    while [ ! -s "$work/display" ] && kill -0 "${pids[-1]}" 2>/dev/null; do sleep 0.1; done
    [ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; exit 1; }
    export DISPLAY=":$(head -n 1 "$work/display")"
fi

# A JACK dummy server of our own and a private home with Qtractor's settings. The server's name
# belongs to this build (a checksum of the test host's path): runs from other build folders on the
# same machine, at the same time, have servers of their own, and JACK's few server slots per
# machine stay bounded, since a slot left by a server that died is taken again only by a server of
# the same name.
JACK_DEFAULT_SERVER=tzm-qtractor-$(printf '%s' "$(readlink -f "$claphost")" | cksum | cut -d' ' -f1)
export JACK_DEFAULT_SERVER JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -d dummy -r 48000 -p 256 >"$work/jack.log" 2>&1 &
jack_pid=$!
jack_wait -w -t 120 >/dev/null ||
    { cat "$work/jack.log"; echo "FAIL: the JACK dummy server $JACK_DEFAULT_SERVER did not start within 120 s"; exit 1; }
mkdir -p "$work/home/.config/rncbc.org" "$work/session"
cat >"$work/home/.config/rncbc.org/Qtractor.conf" <<EOF
[Options]
Display\\StdoutCapture=false
Logging\\MessagesLog=true
Logging\\MessagesLogPath=$work/messages.log
EOF

# The state to load: factory preset 8, then setting B with values of its own.
"$claphost" state "$plugin" "$work/loaded.bin" --preset 8 --set Setting=B --set S-Reduction=13.5 \
    --set Filter=Female --set Mode=Side || exit 1
python3 - "$trace" "$work/loaded.bin" "$work/session/tzmclap.qtr" "$work/session" <<'PY'
import sys, zlib, base64, struct
plugin, state, out, folder = sys.argv[1:5]
record = open(state, "rb").read()
# Qtractor keeps plug-in state as base64 of qCompress: a big-endian length, then zlib.
blob = base64.b64encode(struct.pack(">I", len(record)) + zlib.compress(record)).decode()
open(out, "w").write(f"""<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE qtractorSession>
<session name="tzmclap" version="0.9.31">
 <properties><directory>{folder}</directory><sample-rate>48000</sample-rate><tempo>120</tempo>
  <ticks-per-beat>960</ticks-per-beat><beats-per-bar>4</beats-per-bar><beat-divisor>2</beat-divisor></properties>
 <tracks>
  <track type="audio" name="Audio 1">
   <properties><input-bus>Master</input-bus><output-bus>Master</output-bus></properties>
   <state><mute>0</mute><solo>0</solo><record>0</record><monitor>1</monitor><gain>1</gain><panning>0</panning></state>
   <plugins>
    <plugin type="CLAP"><filename>{plugin}</filename><index>0</index><label>TZM De-Esser</label>
     <activated>1</activated><configs><config key="state">{blob}</config></configs></plugin>
   </plugins>
  </track>
 </tracks>
</session>
""")
PY
# The same session with the track not monitored (with the transport stopped, nothing is processed).
sed 's|<monitor>1</monitor>|<monitor>0</monitor>|' "$work/session/tzmclap.qtr" >"$work/session/stopped.qtr"
saved_state() { # saved_state SESSION OUT.bin: the plug-in state Qtractor saved
    python3 - "$1" "$2" <<'PY'
import sys, re, zlib, base64
text = open(sys.argv[1]).read()
found = re.search(r'<config key="state">([^<]*)</config>', text)
if not found: sys.exit("no plug-in state in the saved session")
raw = base64.b64decode("".join(found.group(1).split()))
open(sys.argv[2], "wb").write(zlib.decompress(raw[4:]))
PY
}
wait_for() { # wait_for FILE REGEX SECONDS
    for _ in $(seq 1 $(($3 * 10))); do
        grep -Eq -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}
qtractor_pid=
start_qtractor() { # start_qtractor RUN [SESSION]
    : >"$work/trace-$1.log"
    HOME=$work/home LD_PRELOAD=$shim TZM_CLAP_TRACE_TARGET=$plugin TZM_CLAP_TRACE_LOG=$work/trace-$1.log \
        qtractor "${2:-$work/session/tzmclap.qtr}" >"$work/qtractor-$1.log" 2>&1 &
    qtractor_pid=$!
    pids+=($qtractor_pid)
}
saved_count() { grep -c 'Save session' "$work/messages.log" 2>/dev/null; }
save_session() { # File > Save, then wait for the message log to say it is saved
    # The menu takes its time to appear on a busy machine: the click on Save waits for it, and
    # the whole File > Save is tried again, with longer waits, until the log says it is saved.
    local before wait
    before=$(saved_count)
    for wait in 0.7 1.5 3 6; do
        xdotool mousemove 19 8 click 1
        sleep "$wait"
        xdotool mousemove 48 99 click 1
        for _ in $(seq 1 50); do
            [ "$(saved_count)" -gt "${before:-0}" ] && return 0
            sleep 0.1
        done
        xdotool key Escape # a menu still open
    done
    echo "   File > Save: no 'Save session' in Qtractor's message log after 4 tries"
    return 1
}
run() { # run N: start, wait for processing, save, compare the saved state with the loaded one
    local n=$1
    start_qtractor "$n"
    if ! wait_for "$work/trace-$n.log" '^process 100 .*\[audio\]' 120; then
        cat "$work/trace-$n.log" "$work/qtractor-$n.log"
        echo "FAIL: run $n: Qtractor did not process the plug-in (no 100th process call within 120 s)"
        failures=$((failures + 1))
        return 1
    fi
    sed "s/^/   run $n: /" "$work/trace-$n.log"
    check "run $n: activated on the main thread" grep -Eq '^activate 48000 [0-9]+ [0-9]+ -> 1 \[main\]' "$work/trace-$n.log"
    check "run $n: the session's state loaded" grep -q '^state.load -> 1 \[main\]' "$work/trace-$n.log"
    check "run $n: processing on the audio thread" grep -Eq '^process 100 frames=256 channels=2 .* -> 1 \[audio\]' \
        "$work/trace-$n.log"
    check "run $n: File > Save" save_session
    check "run $n: state saved by the plug-in" grep -q '^state.save -> 1 \[main\]' "$work/trace-$n.log"
    saved_state "$work/session/tzmclap.qtr" "$work/saved-$n.bin" &&
        check "run $n: the saved state is the loaded one" cmp -s "$work/loaded.bin" "$work/saved-$n.bin"
}

run 1
# Open the plug-in's editor (a double click on it in the track's plug-in list).
if has_gui; then
    xdotool mousemove 180 179 click --repeat 2 --delay 80 1
    if wait_for "$work/trace-1.log" '^gui.show -> 1' 60; then
        # The window is checked once it is there (up to 30 s), not after a guessed pause.
        for _ in $(seq 1 300); do
            xwininfo -root -tree | grep -Eq '588x120\+0\+0 +\+[0-9]+\+[0-9]+' && break
            sleep 0.1
        done
        import -window root "$work/qtractor-panel.png" 2>/dev/null && echo "screenshot: $work/qtractor-panel.png"
        check "panel: created for x11, embedded, shown" grep -q '^gui.set_parent -> 1 \[main\]' "$work/trace-1.log"
        check "panel: a 588 x 120 window inside Qtractor's editor window" \
            sh -c "xwininfo -root -tree | grep -Eq '588x120\+0\+0 +\+[0-9]+\+[0-9]+'"
    else
        echo "FAIL: the panel did not open (no gui.show in the trace within 60 s)"
        grep '^gui' "$work/trace-1.log"
        failures=$((failures + 1))
    fi
fi
kill -9 "$qtractor_pid" 2>/dev/null
wait "$qtractor_pid" 2>/dev/null
run 2
"$claphost" show-state "$plugin" "$work/saved-2.bin" | sed 's/^/   restored: /'
check "reloaded: setting B and its values" sh -c "'$claphost' show-state '$plugin' '$work/saved-2.bin' | tr '\n' ' ' |
    grep -q 'S-Reduction=13.50 Active=On Auto Threshold=On Filter=Female Mode=Side Setting=B'"
kill -9 "$qtractor_pid" 2>/dev/null
wait "$qtractor_pid" 2>/dev/null

# Never processed: the panel opened on the loaded state, a knob drag, File > Save.
without_reduction() { "$claphost" show-state "$plugin" "$1" | grep -v '^S-Reduction='; }
never_processed() { ! grep -q '^process' "$work/trace-$1.log"; }
dragged_only() { # the loaded state but for S-Reduction, which the drag moved
    [ "$(without_reduction "$1")" = "$(without_reduction "$work/loaded.bin")" ] &&
        ! "$claphost" show-state "$plugin" "$1" | grep -qx 'S-Reduction=13.50'
}
if has_gui; then
    start_qtractor 3 "$work/session/stopped.qtr"
    if wait_for "$work/trace-3.log" '^state.load -> 1 \[main\]' 30; then
        sleep 2
        xdotool mousemove 180 179 click --repeat 2 --delay 80 1
        wait_for "$work/trace-3.log" '^gui.show -> 1' 10
        sleep 1
        panel=$(xwininfo -root -tree | grep -E '588x120\+0\+0 +\+[0-9]+\+[0-9]+' | head -1 |
            sed -E 's/.* \+([0-9]+)\+([0-9]+)$/\1 \2/')
        if [ -n "$panel" ]; then
            read -r px py <<<"$panel"
            xdotool mousemove $((px + 147)) $((py + 80)) mousedown 1
            sleep 0.3
            for y in 76 70 64 58 52 46 40; do
                xdotool mousemove $((px + 147)) $((py + y))
                sleep 0.1
            done
            xdotool mouseup 1
            sleep 0.5
            xdotool mousemove $((px + 700)) $((py + 300))
            sleep 0.5
        fi
        check "stopped: the panel opened" test -n "$panel"
        check "stopped: File > Save" save_session
        check "stopped: the plug-in was never processed" never_processed 3
        saved_state "$work/session/stopped.qtr" "$work/saved-3.bin"
        "$claphost" show-state "$plugin" "$work/saved-3.bin" | sed 's/^/   saved unprocessed: /'
        check "stopped: the saved state is the loaded one with the drag's S-Reduction" dragged_only "$work/saved-3.bin"
    else
        cat "$work/trace-3.log" "$work/qtractor-3.log"
        tail -20 "$work/messages.log"
        echo "FAIL: stopped: the session's state was not loaded"
        failures=$((failures + 1))
    fi
    kill -9 "$qtractor_pid" 2>/dev/null
fi
if [ -s "$work/messages.log" ] && grep -Ei 'could not|not found|error|misbehaving' "$work/messages.log"; then
    echo "FAIL: Qtractor reported a problem"
    failures=$((failures + 1))
fi
echo "$passes passed, $failures failed"
[ $failures -eq 0 ]
