#!/usr/bin/env bash
# Ardour 7's own GUI (under a private Xvfb, through the shared harness's gui.sh) opens the built
# plug-in's editor inside its window; clicks on B and on M reach Ardour as begin edit, automation
# and end edit of the right parameters, and the editor's window shows them lit afterwards.
#   ardour_gui_test.sh PLUGIN HARNESS_DIR
# Exit 0 pass, 1 fail, 77 skipped (Ardour, Xvfb or the harness missing here).
set -u
plugin=$(readlink -f "$1") harness=$2
for tool in ardour Xvfb xdotool import; do
    command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed here"; exit 77; }
done
[ -f "$harness/gui.sh" ] || { echo "SKIPPED: the host harness is not at $harness"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/tzm-ardour-gui.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Ardour puts its preset and bypass bar (40 pixels) above the plug-in's editor in the same window.
bar=40
VSTTRACE=1 VSTTRACE_LOG="$work/trace.log" "$harness/gui.sh" "$plugin" "$work/editor.png" \
    click:456,$((bar + 50)) click:418,$((bar + 86)) >"$work/gui.log" 2>&1
rc=$?
cat "$work/gui.log"
[ $rc -eq 0 ] || { echo "FAIL: no editor window appeared in Ardour (gui.sh exit $rc)"; exit 1; }

failures=0
expect() { # expect DESCRIPTION EXTENDED-REGEX
    if grep -Eq -- "$2" "$work/trace.log"; then
        echo "ok: $1"
    else
        echo "FAIL: $1 (no trace line matching: $2)"
        failures=$((failures + 1))
    fi
}
expect "Ardour opened the editor" 'effEditOpen\(14\).* => 1'
expect "the rectangle is 588 x 120" 'effEditGetRect\(13\).*bottom=120 right=588'
expect "Ardour drives the editor's idle" 'effEditIdle\(19\)'
expect "B: begin edit of Setting" 'audioMasterBeginEdit\(43\) index=0 '
expect "B: Setting automated to 1" 'audioMasterAutomate\(0\) index=0 value=0 opt=1 '
expect "B: end edit of Setting" 'audioMasterEndEdit\(44\) index=0 '
expect "M: Mode automated to Mid (1/3)" 'audioMasterAutomate\(0\) index=1 value=0 opt=0.33333'

# The after picture shows B and M lit: their cells are amber (red high, blue low) in the middle.
lit() { # lit X Y: the pixel of the after-screenshot at the editor point X,Y is amber
    local rgb
    rgb=$(convert "$work/editor-after.png" -format "%[fx:int(255*p{$1,$(($2 + bar))}.r)] %[fx:int(255*p{$1,$(($2 + bar))}.b)]" info:)
    set -- $rgb
    [ "$1" -gt 200 ] && [ "$2" -lt 120 ]
}
for cell in "B 456 50" "M 418 86"; do
    set -- $cell
    if lit "$2" "$3"; then echo "ok: $1 is lit in Ardour's window"; else echo "FAIL: $1 is not lit"; failures=$((failures + 1)); fi
done
[ $failures -eq 0 ] || { echo "$failures check(s) failed; trace:"; grep -E 'effEdit(Open|GetRect|Close)|audioMaster(Automate|BeginEdit|EndEdit)' "$work/trace.log"; exit 1; }
echo "PASS"
