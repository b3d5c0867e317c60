#!/bin/sh
# The Debian package as a user installs it, on this machine (as root; CI runs it so):
#   1. lintian reports no errors (its whole output is shown);
#   2. the package holds each product where hosts look (VST 2.4 in /usr/lib/vst, the LV2 bundle in
#      /usr/lib/lv2, CLAP in /usr/lib/clap, VST 3 in /usr/lib/vst3 when built, tzm-deess in /usr/bin
#      with its manual page, the documents in /usr/share/doc/tzm-deesser) and depends on the
#      libraries the modules link (computed by dpkg-shlibdeps);
#   3. dpkg -i; the copyright file states the licence as the README does; Ardour's scanners and a headless session (VST 2.4, LV2, VST 3), lv2ls, Qtractor's
#      CLAP scanner and tzm-deess from PATH (rendering through the installed plug-in) find it, each
#      reporting the package's version;
#   4. dpkg -r leaves none of the package's files or folders behind.
#   deb_test.sh PACKAGE.deb SOURCE_DIR [BUILD_DIR]
# BUILD_DIR: the build that made the package; its test host claphost reads the installed CLAP
# descriptors' version.
set -eu
deb=$(readlink -f "$1")
source=$(cd "$2" && pwd)
build=${3:-}
harness="$source/../shared/harness"
work=$(mktemp -d "${TMPDIR:-/tmp}/tzm-deb-test.XXXXXX")
package=tzm-deesser
installed=0
cleanup() {
  # Never leave the package on the machine, whatever failed.
  if [ "$installed" = 1 ]; then dpkg -P "$package" >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }
expect() { # expect DESCRIPTION FILE EXTENDED-REGEX
  if grep -Eq -- "$3" "$2"; then ok "$1"; else fail "$1 (no line matching: $3)"; fi
}

[ "$(id -u)" -eq 0 ] || { echo "SKIPPED: dpkg -i needs root (CI runs this as root)"; exit 77; }
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
  echo "FAIL: $package is already installed on this machine; remove it first (dpkg -r $package)"
  exit 1
fi
version=$(dpkg-deb -f "$deb" Version)
echo "== $(basename "$deb"): version $version, $(wc -c <"$deb") bytes"

echo "== lintian"
lintian --info "$deb" >"$work/lintian.txt" 2>&1 || true
grep -E '^[EW]:' "$work/lintian.txt" || echo "(no errors or warnings)"
if grep -q '^E:' "$work/lintian.txt"; then fail "lintian reports errors"; else ok "lintian: no errors"; fi

echo "== contents and dependencies"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|; s|/$||' | sort >"$work/contents.txt"
for path in /usr/lib/vst/TZMDeEsser.so /usr/lib/lv2/TZMDeEsser.lv2/manifest.ttl \
  /usr/lib/lv2/TZMDeEsser.lv2/TZMDeEsser.ttl /usr/lib/lv2/TZMDeEsser.lv2/presets.ttl \
  /usr/lib/lv2/TZMDeEsser.lv2/TZMDeEsser_dsp.so /usr/lib/lv2/TZMDeEsser.lv2/TZMDeEsser_ui.so \
  /usr/lib/clap/TZMDeEsser.clap /usr/bin/tzm-deess /usr/share/man/man1/tzm-deess.1.gz \
  /usr/share/doc/$package/README.md /usr/share/doc/$package/copyright /usr/share/doc/$package/changelog.gz; do
  if grep -qx "$path" "$work/contents.txt"; then ok "holds $path"; else fail "$path is not in the package"; fi
done
if [ -f "$source/CHANGELOG.md" ]; then
  grep -qx "/usr/share/doc/$package/CHANGELOG.md" "$work/contents.txt" && ok "holds CHANGELOG.md" ||
    fail "CHANGELOG.md is not in the package"
fi
has_vst3=0
if grep -q '^/usr/lib/vst3/TZMDeEsser\.vst3/' "$work/contents.txt"; then has_vst3=1; ok "holds the VST 3 bundle"; fi
# Nothing outside the folders of the products and documents.
grep -vE '^/usr$|^/usr/(bin|lib|share|share/doc|share/man|share/man/man1)$|^/usr/lib/(vst|lv2|clap|vst3)(/TZMDeEsser[._].*|/TZMDeEsser\.(lv2|vst3)(/.*)?)?$|^/usr/bin/tzm-deess$|^/usr/share/man/man1/tzm-deess\.1\.gz$|^/usr/share/doc/tzm-deesser(/.*)?$' \
  "$work/contents.txt" >"$work/stray.txt" || true
[ ! -s "$work/stray.txt" ] && ok "no file outside the product folders" || fail "unexpected paths: $(cat "$work/stray.txt")"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libc6 libstdc++6 libsndfile1 libcairo2 libx11-6 libpng16-16; do
  case ", $depends" in *", $library "*|*", $library,"*|*", $library") ok "depends on $library" ;; *) fail "no dependency on $library" ;; esac
done

echo "== dpkg -i"
installed=1
dpkg -i "$deb" >"$work/dpkg-i.txt" 2>&1 || { cat "$work/dpkg-i.txt"; fail "dpkg -i"; exit 1; }
cat "$work/dpkg-i.txt"

echo "== the copyright file states the licence as the README does"
doc=/usr/share/doc/$package
readme_licence=$(awk '/^##+ .*[Ll]icen[cs]e/ { inside = 1; next } /^#/ { inside = 0 } inside' "$doc/README.md" |
  tr -s ' \n' '  ' | sed 's/^ //; s/ $//')
copyright=$(tr -s ' \n' '  ' <"$doc/copyright")
if [ -z "$readme_licence" ]; then
  case "$copyright" in *"states no licence"*) ok "README and copyright: no licence stated" ;; *) fail "the README states no licence, the copyright file does not say so" ;; esac
else
  case "$copyright" in *"$readme_licence"*) ok "the copyright file carries the README's licence section" ;;
    *) fail "the copyright file lacks the README's licence section: $readme_licence" ;; esac
fi

echo "== tzm-deess from PATH"
renderer=$(command -v tzm-deess || true)
[ "$renderer" = /usr/bin/tzm-deess ] && ok "tzm-deess is /usr/bin/tzm-deess" || fail "tzm-deess from PATH is \"$renderer\""
tzm-deess --version >"$work/version.txt" 2>&1 || fail "tzm-deess --version"
expect "tzm-deess --version: $version" "$work/version.txt" "^tzm-deess $version "
(cd "$work" && tzm-deess "$source/tests/fixtures/sibilant-speech.wav" out.wav) >"$work/render.txt" 2>&1 ||
  { cat "$work/render.txt"; fail "tzm-deess renders"; }
expect "tzm-deess renders through /usr/lib/vst/TZMDeEsser.so" "$work/render.txt" "plug-in /usr/lib/vst/TZMDeEsser.so"
if command -v man >/dev/null 2>&1; then
  man -w tzm-deess >"$work/man.txt" 2>&1 || true
  expect "man finds tzm-deess(1)" "$work/man.txt" '^/usr/share/man/man1/tzm-deess\.1\.gz$'
fi

echo "== Ardour's VST 2.4 scanner and session, Qtractor's scanner (installed module)"
"$harness/scan.sh" /usr/lib/vst/TZMDeEsser.so >"$work/scan-vst.txt" 2>&1 || { cat "$work/scan-vst.txt"; fail "scan.sh /usr/lib/vst/TZMDeEsser.so"; }
expect "Ardour's VST scanner: TZM De-Esser" "$work/scan-vst.txt" "Found Plugin: .* TZM De-Esser"
expect "Ardour's session: /usr/lib/vst" "$work/scan-vst.txt" "^ +path	/usr/lib/vst/TZMDeEsser.so$"
expect "Qtractor's VST scanner" "$work/scan-vst.txt" 'name=TZM De-Esser  audio in:out=2:2'

echo "== lv2ls and Ardour's LV2 session (installed bundle)"
lv2ls >"$work/lv2ls.txt" 2>&1 || true
expect "lv2ls: stereo" "$work/lv2ls.txt" '^urn:tzm:deesser:stereo$'
expect "lv2ls: mono" "$work/lv2ls.txt" '^urn:tzm:deesser:mono$'
lv2info urn:tzm:deesser:stereo >"$work/lv2info.txt" 2>&1 || true
expect "lv2info: the bundle in /usr/lib/lv2" "$work/lv2info.txt" 'file:///usr/lib/lv2/TZMDeEsser\.lv2/'
minor=$(echo "$version" | cut -d. -f2) micro=$(echo "$version" | cut -d. -f3)
expect "TZMDeEsser.ttl: minor version $minor" /usr/lib/lv2/TZMDeEsser.lv2/TZMDeEsser.ttl "lv2:minorVersion $minor ;"
expect "TZMDeEsser.ttl: micro version $micro" /usr/lib/lv2/TZMDeEsser.lv2/TZMDeEsser.ttl "lv2:microVersion $micro ;"
LV2_URI=urn:tzm:deesser:stereo "$harness/scan.sh" /usr/lib/lv2/TZMDeEsser.lv2 >"$work/scan-lv2.txt" 2>&1 ||
  { cat "$work/scan-lv2.txt"; fail "scan.sh /usr/lib/lv2/TZMDeEsser.lv2"; }
expect "Ardour's session instantiates the LV2 plug-in" "$work/scan-lv2.txt" "^ +name	TZM De-Esser$"

echo "== Qtractor's CLAP scanner (installed module)"
echo "CLAP:/usr/lib/clap/TZMDeEsser.clap" | /usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan >"$work/scan-clap.txt" 2>&1 || true
expect "Qtractor's CLAP scanner: stereo" "$work/scan-clap.txt" '^CLAP\|TZM De-Esser\|2:2\|.*\|/usr/lib/clap/TZMDeEsser\.clap\|0\|'
expect "Qtractor's CLAP scanner: mono" "$work/scan-clap.txt" '^CLAP\|TZM De-Esser \(Mono\)\|1:1\|.*\|/usr/lib/clap/TZMDeEsser\.clap\|1\|'
if [ -n "$build" ] && [ -x "$build/tools/claphost/claphost" ]; then
  "$build/tools/claphost/claphost" info /usr/lib/clap/TZMDeEsser.clap >"$work/clap-info.txt" 2>&1 || true
  expect "CLAP descriptors: version $version" "$work/clap-info.txt" "id=tzm\.deesser\.stereo .* version=$version\$"
fi

if [ "$has_vst3" = 1 ]; then
  echo "== Ardour's VST 3 scanner (installed bundle)"
  "$harness/scan.sh" /usr/lib/vst3/TZMDeEsser.vst3 >"$work/scan-vst3.txt" 2>&1 ||
    { cat "$work/scan-vst3.txt"; fail "scan.sh /usr/lib/vst3/TZMDeEsser.vst3"; }
  expect "Ardour's VST 3 session instantiates the plug-in" "$work/scan-vst3.txt" "^ +name	TZM De-Esser"
fi

echo "== dpkg -r"
dpkg -L "$package" | sort >"$work/owned.txt"
dpkg -r "$package" >"$work/dpkg-r.txt" 2>&1 || { cat "$work/dpkg-r.txt"; fail "dpkg -r"; }
cat "$work/dpkg-r.txt"
dpkg -P "$package" >/dev/null 2>&1 || true
installed=0
left=""
while read -r path; do
  case "$path" in /. | /usr | /usr/bin | /usr/lib | /usr/share | /usr/share/doc | /usr/share/man | /usr/share/man/man1) continue ;; esac
  # The hosts' shared plug-in folders stay when another package has files there.
  case "$path" in /usr/lib/vst | /usr/lib/lv2 | /usr/lib/clap | /usr/lib/vst3) [ -d "$path" ] && [ -n "$(ls -A "$path")" ] && continue ;; esac
  [ -e "$path" ] || [ -L "$path" ] && left="$left $path"
done <"$work/owned.txt"
[ -z "$left" ] && ok "dpkg -r left none of the package's $(wc -l <"$work/owned.txt") paths" || fail "left behind:$left"
hash -r 2>/dev/null || true
command -v tzm-deess >/dev/null 2>&1 && fail "tzm-deess is still in PATH" || ok "tzm-deess is gone from PATH"
lv2ls 2>/dev/null | grep -q '^urn:tzm:deesser' && fail "lv2ls still lists the plug-in" || ok "lv2ls no longer lists it"

echo "deb: $failures failures"
[ "$failures" -eq 0 ]
