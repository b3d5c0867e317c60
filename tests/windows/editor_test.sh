#!/bin/sh
# The Windows editor under wine in a real X server: tzm-editorhost opens it in a window at (40, 30)
# and never sends effEditIdle; real mouse events (XTest, through xdotool) click B and M and drag the
# S-Reduction knob; the edits must reach the host as begin edit, automate, end edit; then a screenshot
# of the editor is compared with the Linux off-screen render of the same parameter values
# (tzm-snapshot of the Linux build): the count of differing pixels is reported, and it must stay
# within the anti-aliasing of the panel's text.
#   editor_test.sh WINE tzm-editorhost.exe TZMDeEsser.dll LINUX-tzm-snapshot OUTDIR
set -eu
wine=$1 host=$2 module=$3 snapshot=$4 outdir=$5
ox=40 oy=30
[ -n "${DISPLAY:-}" ] || { echo "no X server: DISPLAY is not set"; exit 1; }
rm -rf "$outdir"
mkdir -p "$outdir"
"$wine" "$host" "$module" "$outdir" >"$outdir/host.log" 2>&1 &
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
# B, then M: "Left/Right" becomes "Mid" (points of the panel as in the Linux editor test).
xdotool mousemove $((ox + 456)) $((oy + 50)) click 1
sleep 0.2
xdotool mousemove $((ox + 418)) $((oy + 86)) click 1
sleep 0.2
# A linear drag up the knob: 50 of the 200 pixels that cover its range.
xdotool mousemove $((ox + 147)) $((oy + 80)) mousedown 1
sleep 0.1
for step in 1 2 3 4 5; do
    xdotool mousemove $((ox + 147)) $((oy + 80 - 10 * step))
    sleep 0.05
done
xdotool mouseup 1
sleep 0.2
xdotool mousemove 0 0 # the pointer off the panel, as in the off-screen render
touch "$outdir/done"
waitfor state.txt
import -window root -crop 588x120+$ox+$oy +repage "$outdir/windows-editor.png"
touch "$outdir/close"
status=0
wait "$pid" || status=$?
cat "$outdir/edits.txt" 2>/dev/null || cat "$outdir/host.log"
[ $status -eq 0 ] || { echo "the edits did not arrive as expected"; exit 1; }

# shellcheck disable=SC2046 # the parameters are separate arguments
"$snapshot" "$outdir/linux-render.png" $(cat "$outdir/state.txt")
convert "$outdir/windows-editor.png" -depth 8 "$outdir/windows-editor.ppm"
convert "$outdir/linux-render.png" -background black -flatten -depth 8 "$outdir/linux-render.ppm"
python3 - "$outdir/windows-editor.ppm" "$outdir/linux-render.ppm" <<'PY'
import sys

def ppm(path):
    data = open(path, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[at + 1:at + 1 + width * height * 3]

w1, h1, shot = ppm(sys.argv[1])
w2, h2, want = ppm(sys.argv[2])
if (w1, h1) != (w2, h2):
    print(f"sizes differ: screenshot {w1}x{h1}, render {w2}x{h2}")
    sys.exit(1)
differing, largest = 0, 0
for i in range(0, len(want), 3):
    d = max(abs(shot[i + k] - want[i + k]) for k in range(3))
    if d:
        differing += 1
        largest = max(largest, d)
total = w1 * h1
print(f"screenshot vs Linux render: {differing} of {total} pixels differ ({100.0 * differing / total:.2f} %), largest channel difference {largest}")
# The bitmaps are the same pixels on both systems; the text is drawn by two rasterisers (GDI+ under
# wine, cairo with FreeType) and differs at the edges of its glyphs only.
sys.exit(0 if differing <= total * 0.03 else 1)
PY
