#!/bin/sh
# The manual page tzm-deess.1 says what tzm-deess --help says: every option of --help is an entry
# (.TP) of the page and the page has no option --help lacks, and it carries the program's version.
# help2man makes an entry only of an option followed by two spaces or a line break, so an option
# whose text runs on after one space would silently become prose.
#   man_page_test.sh TZM-DEESS TZM-DEESS.1.GZ VERSION
set -eu
program=$1 page=$2 version=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/tzm-man-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

# The option column of --help: lines that start with two spaces and a dash, up to two spaces.
"$program" --help | sed -n 's/^  \(-[^ ].*\)$/\1/p' | sed 's/  .*//' |
  grep -oE '(^|[ ,])--?[a-zA-Z][a-zA-Z-]*' | tr -d ' ,' | sort -u >"$work/help.txt"
# The page's entries: the line after each .TP, with roff's escapes undone.
zcat "$page" | sed -n '/^\.TP/{n;p;}' | sed 's/\\f[BIRP]//g; s/\\-/-/g; s/\\,//g; s/\\\///g' |
  grep -oE '(^|[ ,])--?[a-zA-Z][a-zA-Z-]*' | tr -d ' ,' | sort -u >"$work/page.txt"

[ -s "$work/help.txt" ] || { echo "FAIL: no options read from $program --help"; exit 1; }
if cmp -s "$work/help.txt" "$work/page.txt"; then
  echo "ok: the page has an entry for each of the $(wc -l <"$work/help.txt") options of --help"
else
  echo "FAIL: options of --help without an entry in the page: $(comm -23 "$work/help.txt" "$work/page.txt" | tr '\n' ' ')"
  echo "FAIL: entries of the page that --help lacks: $(comm -13 "$work/help.txt" "$work/page.txt" | tr '\n' ' ')"
  failures=$((failures + 1))
fi
if zcat "$page" | grep -q "^\.TH TZM-DEESS \"1\" \"[^\"]*\" \"tzm-deess $version\""; then
  echo "ok: the page is of tzm-deess $version"
else
  echo "FAIL: the page's title line does not name tzm-deess $version: $(zcat "$page" | grep '^\.TH')"
  failures=$((failures + 1))
fi
for section in NAME SYNOPSIS DESCRIPTION FILES EXAMPLES "SEE ALSO"; do
  zcat "$page" | grep -q "^\.SH \"\{0,1\}$section\"\{0,1\}$" || { echo "FAIL: no section $section"; failures=$((failures + 1)); }
done
[ "$failures" -eq 0 ]
