#!/bin/sh
# The Windows editor under wine in a real X server: tzm-editorhost opens it in a window at (40, 30)
# and never sends effEditIdle; real mouse events (XTest, through xdotool) click B and M and drag the
# S-Reduction knob; the edits must reach the host as begin edit, automate, end edit. Screenshots of
# the panel and of the about picture (the version line is the kit's text) are compared with the
# Linux off-screen renders of the same state (tzm-snapshot of the Linux build): outside the text no
# pixel may differ; the text's box is reported and held to a small anti-aliasing tolerance.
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
# A click on the logo lays the about picture over the panel, with the version line drawn by the kit's
# text; a click elsewhere takes it away.
xdotool mousemove $((ox + 540)) $((oy + 60)) click 1
xdotool mousemove 0 0
sleep 0.5
import -window root -crop 588x120+$ox+$oy +repage "$outdir/windows-about.png"
xdotool mousemove $((ox + 300)) $((oy + 60)) click 1
xdotool mousemove 0 0
touch "$outdir/close"
status=0
wait "$pid" || status=$?
cat "$outdir/edits.txt" 2>/dev/null || cat "$outdir/host.log"
[ $status -eq 0 ] || { echo "the edits did not arrive as expected"; exit 1; }

# shellcheck disable=SC2046 # the parameters are separate arguments
"$snapshot" "$outdir/linux-render.png" $(cat "$outdir/state.txt")
# shellcheck disable=SC2046
"$snapshot" "$outdir/linux-about.png" --about $(cat "$outdir/state.txt")
for picture in windows-editor windows-about linux-render linux-about; do
    convert "$outdir/$picture.png" -background black -flatten -depth 8 "$outdir/$picture.ppm"
done
python3 - "$outdir" <<'PY'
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

def compare(what, shot_path, want_path, text_box=None):
    w1, h1, shot = ppm(shot_path)
    w2, h2, want = ppm(want_path)
    if (w1, h1) != (w2, h2):
        print(f"{what}: sizes differ: screenshot {w1}x{h1}, render {w2}x{h2}")
        return False
    outside = inside = largest = total = 0
    for y in range(h1):
        for x in range(w1):
            i = 3 * (y * w1 + x)
            d = max(abs(shot[i + k] - want[i + k]) for k in range(3))
            if not d:
                continue
            if text_box and text_box[0] <= x < text_box[2] and text_box[1] <= y < text_box[3]:
                inside += 1
                largest = max(largest, d)
                total += d
            else:
                outside += 1
    line = f"screenshot vs Linux render, {what}: {outside} pixels differ outside the text"
    mean = 0.0
    if text_box:
        area = (text_box[2] - text_box[0]) * (text_box[3] - text_box[1])
        mean = total / area
        line += (f"; in the text's box {inside} of {area}, largest channel difference {largest},"
                 f" mean difference {mean:.2f} per pixel")
    print(line)
    # The bitmaps and the non-text drawing are the same pixels on both systems. Text is rasterised by
    # GDI+ and by cairo with FreeType and differs in the anti-aliased edges of its glyphs: a mean
    # difference of at most 3 per pixel of the box (the same line one pixel off gives about 10).
    return outside == 0 and mean <= 3.0

ok = compare("panel", f"{sys.argv[1]}/windows-editor.ppm", f"{sys.argv[1]}/linux-render.ppm")
ok = compare("about", f"{sys.argv[1]}/windows-about.ppm", f"{sys.argv[1]}/linux-about.ppm", (22, 44, 160, 64)) and ok
sys.exit(0 if ok else 1)
PY
