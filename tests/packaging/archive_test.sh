#!/bin/sh
# The Linux archive as a user of another distribution installs it, with its install.sh:
#   1. an ordinary user (a throwaway user made with useradd when run as root, as CI does) runs the
#      README's recipe (archive-install): tar, then install.sh puts the products into ~/.vst, ~/.lv2, ~/.clap, ~/.vst3 (when the archive has VST 3), ~/.local/bin,
#      with the hint that ~/.local/bin is not in PATH; installing again replaces them; the installed
#      renderer renders through ~/.vst, lv2ls and Qtractor's CLAP scanner find the installed plug-ins;
#      --system without the rights fails with a message and installs nothing; --uninstall leaves
#      the home folder as it was;
#   2. --system with --prefix (a staging folder here, not the machine's /usr/local): lib/vst, lib/lv2,
#      lib/clap, bin, the manual page and the documents under the prefix; the renderer finds the
#      plug-in through ../lib/vst; --uninstall --system --prefix removes them all;
#   3. a bad option is refused with status 2.
#   archive_test.sh ARCHIVE.tar.gz SOURCE_DIR
set -eu
archive=$(readlink -f "$1")
source=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tzm-archive-test.XXXXXX")
chmod 755 "$work"
TEST_USER=""
cleanup() {
  if [ -n "$TEST_USER" ]; then userdel -r "$TEST_USER" >/dev/null 2>&1 || userdel "$TEST_USER" >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }
expect_file() { if [ -f "$1" ]; then ok "$2: $1"; else fail "$2: $1 is missing"; fi; }
expect_none() { if [ ! -e "$1" ]; then ok "$2: no $1"; else fail "$2: $1 should not be there"; fi; }
expect() { if grep -Eq -- "$3" "$2"; then ok "$1"; else fail "$1 (no line matching: $3 in $(cat "$2"))"; fi; }

top=$(tar -tzf "$archive" | head -n 1 | cut -d/ -f1)
echo "== $(basename "$archive"): $(wc -c <"$archive") bytes, folder $top"
tar -tzf "$archive" | sed "s|^$top/||" | grep -v '/$' | sort >"$work/contents.txt"
cat "$work/contents.txt"
for path in install.sh lib/vst/TZMDeEsser.so lib/lv2/TZMDeEsser.lv2/manifest.ttl lib/clap/TZMDeEsser.clap \
  share/doc/tzm-deesser/README.md share/doc/tzm-deesser/copyright; do
  grep -qx "$path" "$work/contents.txt" || fail "the archive has no $path"
done
has_renderer=0 has_vst3=0
grep -qx bin/tzm-deess "$work/contents.txt" && has_renderer=1
grep -q '^lib/vst3/TZMDeEsser\.vst3/' "$work/contents.txt" && has_vst3=1

echo "== 1. an ordinary user: the README's recipe (tar -xzf, install.sh), then install.sh again and --uninstall"
if [ "$(id -u)" -eq 0 ]; then
  TEST_USER="tzm-arch-$$"
  useradd --create-home --home-dir "$work/home" --shell /bin/sh "$TEST_USER" ||
    { echo "FAIL: useradd could not make a throwaway user"; exit 1; }
  as_user() { runuser -u "$TEST_USER" -- env -i HOME="$work/home" PATH=/usr/bin:/bin LANG=C.UTF-8 sh -c "$1"; }
else
  mkdir -p "$work/home"
  as_user() { env -i HOME="$work/home" PATH=/usr/bin:/bin LANG=C.UTF-8 sh -c "$1"; }
fi
home=$work/home
mkdir -p "$home/downloads"
cp "$archive" "$home/downloads/"
[ -z "$TEST_USER" ] || chown -R "$TEST_USER" "$home"
# The README's recipe, as written, for this archive (its version and processor): the lines that
# install now, the uninstall at the end.
. "$source/tests/tools/recipes.sh"
recipe "$source/README.md" archive-install | sed "s/tzm-deesser-[0-9.]*-linux-x86_64/$top/g" >"$work/recipe.sh"
[ -s "$work/recipe.sh" ] || { echo "FAIL: the README has no recipe archive-install"; exit 1; }
grep -v -e '--uninstall' "$work/recipe.sh" >"$home/downloads/install-recipe.sh"
grep -e '--uninstall' "$work/recipe.sh" >"$home/downloads/uninstall-recipe.sh"
[ -z "$TEST_USER" ] || chown -R "$TEST_USER" "$home"
(cd "$home" && find . | sort) >"$work/home-before.txt"
as_user "cd ~/downloads && sh -e install-recipe.sh" >"$work/user-install.txt" 2>&1 ||
  fail "the README's install recipe as a user: $(cat "$work/user-install.txt")"
cat "$work/user-install.txt"
expect_file "$home/.vst/TZMDeEsser.so" "user install"
expect_file "$home/.lv2/TZMDeEsser.lv2/manifest.ttl" "user install"
expect_file "$home/.lv2/TZMDeEsser.lv2/TZMDeEsser_dsp.so" "user install"
expect_file "$home/.clap/TZMDeEsser.clap" "user install"
[ "$has_vst3" = 0 ] || expect_file "$home/.vst3/TZMDeEsser.vst3/Contents/x86_64-linux/TZMDeEsser.so" "user install"
if [ "$has_renderer" = 1 ]; then
  expect_file "$home/.local/bin/tzm-deess" "user install"
  expect "the hint that ~/.local/bin is not in PATH" "$work/user-install.txt" "not in PATH"
  as_user "cd ~ && ~/.local/bin/tzm-deess $source/tests/fixtures/sibilant-speech.wav out.wav" >"$work/user-render.txt" 2>&1 ||
    fail "the installed renderer: $(cat "$work/user-render.txt")"
  expect "the installed renderer uses ~/.vst" "$work/user-render.txt" "plug-in $home/.vst/TZMDeEsser.so"
  rm -f "$home/out.wav"
fi
as_user "lv2ls" >"$work/user-lv2ls.txt" 2>&1 || true
expect "lv2ls finds the bundle in ~/.lv2" "$work/user-lv2ls.txt" '^urn:tzm:deesser:stereo$'
scanner=/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan
if [ -x "$scanner" ]; then
  echo "CLAP:$home/.clap/TZMDeEsser.clap" | as_user "$scanner" >"$work/user-clap.txt" 2>&1 || true
  expect "Qtractor's CLAP scanner loads ~/.clap/TZMDeEsser.clap" "$work/user-clap.txt" '^CLAP\|TZM De-Esser\|2:2\|'
fi
# Installing again (an update) replaces the files in place and leaves no temporary copies.
as_user "~/downloads/$top/install.sh" >"$work/user-again.txt" 2>&1 || fail "install.sh a second time: $(cat "$work/user-again.txt")"
leftovers=$(find "$home" -name '.*.install-*' | head -n 3)
[ -z "$leftovers" ] && ok "a second install leaves no temporary copies" || fail "temporary copies left: $leftovers"
# --system needs rights the user lacks: a message, no partial install, no success.
if [ -n "$TEST_USER" ]; then
  if as_user "~/downloads/$top/install.sh --system" >"$work/user-system.txt" 2>&1; then
    fail "install.sh --system succeeded for an ordinary user"
  else
    expect "--system without the rights says what to do" "$work/user-system.txt" "as root with --system"
  fi
  expect_none /usr/local/lib/vst/TZMDeEsser.so "--system as a user"
fi
as_user "cd ~/downloads && sh -e uninstall-recipe.sh" >"$work/user-uninstall.txt" 2>&1 ||
  fail "the README's uninstall line: $(cat "$work/user-uninstall.txt")"
cat "$work/user-uninstall.txt"
# (less the folder the recipe unpacked)
(cd "$home" && find . | sort | grep -v -e "^\./downloads/$top\$" -e "^\./downloads/$top/") >"$work/home-after.txt"
if cmp -s "$work/home-before.txt" "$work/home-after.txt"; then
  ok "--uninstall leaves the home folder as before the install"
else
  fail "the home folder differs after --uninstall: $(diff "$work/home-before.txt" "$work/home-after.txt" | grep '^[<>]' | tr '\n' ' ')"
fi

echo "== 2. --system --prefix (staged)"
if [ "$(id -u)" -eq 0 ] && [ -n "$TEST_USER" ]; then
  prefix="$work/system"
  sh "$home/downloads/$top/install.sh" --system --prefix "$prefix" >"$work/system-install.txt" 2>&1 ||
    fail "install.sh --system --prefix: $(cat "$work/system-install.txt")"
  cat "$work/system-install.txt"
  expect_file "$prefix/lib/vst/TZMDeEsser.so" "--system"
  expect_file "$prefix/lib/lv2/TZMDeEsser.lv2/TZMDeEsser.ttl" "--system"
  expect_file "$prefix/lib/clap/TZMDeEsser.clap" "--system"
  expect_file "$prefix/share/doc/tzm-deesser/copyright" "--system"
  [ "$has_vst3" = 0 ] || expect_file "$prefix/lib/vst3/TZMDeEsser.vst3/Contents/x86_64-linux/TZMDeEsser.so" "--system"
  if [ "$has_renderer" = 1 ]; then
    expect_file "$prefix/bin/tzm-deess" "--system"
    expect_file "$prefix/share/man/man1/tzm-deess.1.gz" "--system"
    (cd "$work" && "$prefix/bin/tzm-deess" "$source/tests/fixtures/sibilant-speech.wav" system.wav) >"$work/system-render.txt" 2>&1 ||
      fail "the system renderer: $(cat "$work/system-render.txt")"
    expect "the system renderer finds ../lib/vst" "$work/system-render.txt" "plug-in $prefix/bin/../lib/vst/TZMDeEsser.so|plug-in $prefix/lib/vst/TZMDeEsser.so"
  fi
  # Every user may read and run what root installed.
  as_user "test -r $prefix/lib/vst/TZMDeEsser.so && test -r $prefix/lib/lv2/TZMDeEsser.lv2/manifest.ttl" &&
    ok "an ordinary user can read the system install" || fail "the system install is not readable by other users"
  sh "$home/downloads/$top/install.sh" --uninstall --system --prefix "$prefix" >"$work/system-uninstall.txt" 2>&1 ||
    fail "install.sh --uninstall --system: $(cat "$work/system-uninstall.txt")"
  cat "$work/system-uninstall.txt"
  remaining=$(find "$prefix" -type f 2>/dev/null | head -n 5)
  [ -z "$remaining" ] && ok "--uninstall --system removed every file" || fail "left after --uninstall --system: $remaining"
else
  echo "(not root: skipped)"
fi

echo "== 3. a bad option"
status=0
sh "$home/downloads/$top/install.sh" --sytem >"$work/bad.txt" 2>&1 || status=$?
[ "$status" = 2 ] && ok "--sytem is refused with status 2" || fail "--sytem: status $status"
expect "the refusal names the option" "$work/bad.txt" 'unknown option "--sytem"'

echo "archive: $failures failures"
[ "$failures" -eq 0 ]
