#!/bin/sh
# The Windows VST 3 panel under wine in a real X server: tzm-vst3editorhost attaches the controller's
# view to a window at (40, 30); real mouse events (XTest, through xdotool) click B and drag the
# S-Reduction knob; the edits must reach the host's component handler as beginEdit, performEdit,
# endEdit, and the window must be empty after removed.
#   vst3_editor_test.sh WINE tzm-vst3editorhost.exe TZMDeEsser.vst3 OUTDIR
set -eu
wine=$1 host=$2 bundle=$3 outdir=$4
ox=40 oy=30
[ -n "${DISPLAY:-}" ] || { echo "no X server: DISPLAY is not set"; exit 1; }
rm -rf "$outdir"
mkdir -p "$outdir"
"$wine" "$host" "$bundle" "$outdir" >"$outdir/host.log" 2>&1 &
pid=$!
waitfor() {
    n=0
    while [ ! -e "$outdir/$1" ]; do
        n=$((n + 1))
        if [ $n -gt 300 ] || ! kill -0 "$pid" 2>/dev/null; then
            echo "the editor host did not write $1:"
            cat "$outdir/host.log"
            kill "$pid" 2>/dev/null || true
            exit 1
        fi
        sleep 0.1
    done
}
waitfor ready
cat "$outdir/ready"
xdotool mousemove $((ox + 456)) $((oy + 50)) click 1
sleep 0.2
xdotool mousemove $((ox + 147)) $((oy + 80)) mousedown 1
sleep 0.1
for step in 1 2 3 4 5; do
    xdotool mousemove $((ox + 147)) $((oy + 80 - 10 * step))
    sleep 0.05
done
xdotool mouseup 1
sleep 0.2
xdotool mousemove 0 0
touch "$outdir/done"
status=0
wait "$pid" || status=$?
cat "$outdir/edits.txt" 2>/dev/null || cat "$outdir/host.log"
[ $status -eq 0 ] || { echo "the edits did not arrive as expected"; exit 1; }
