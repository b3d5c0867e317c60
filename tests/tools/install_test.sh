#!/bin/sh
# The README's command blocks, run as written (taken from README.md itself) on copies of the
# source tree:
#   1. a packager's system install staged with DESTDIR, first after building only the plug-in (the
#      renderer is skipped, the install succeeds), then the packager recipe (every format), one
#      component, and the LV2 component on its own;
#   2. root without a prefix: the system folders under /usr/local (staged with DESTDIR here);
#   3. an ordinary user without a prefix: the user recipe (~/.vst, ~/.local/bin), the LV2 and CLAP
#      recipes (~/.lv2, ~/.clap), the "try without installing" lines, lv2apply on the bundle, the
#      renderer's examples with the installed program on files made here, and the demo;
# and every block of the README must carry the mark of one of these recipes (archive-install, the
# release archive's install.sh, runs in tests/packaging/archive_test.sh).
# Run as root (as in CI) the user install runs as a throwaway user made with useradd and removed at
# the end; run as another user it runs as that user with a scratch HOME.
#   install_test.sh SOURCE_DIR
set -eu
SOURCE=$(cd "$1" && pwd)
README="$SOURCE/README.md"
. "$SOURCE/tests/tools/recipes.sh"
JOBS=4
WORK=$(mktemp -d "${TMPDIR:-/tmp}/tzm-install-test.XXXXXX")
chmod 755 "$WORK"
TEST_USER=""
# useradd and userdel refuse while another process holds the user database's lock (another run on
# this machine making or removing its own user): they are tried again for up to a minute.
retried() {
  for _ in $(seq 1 60); do
    "$@" && return 0
    sleep 1
  done
  return 1
}
cleanup() {
  if [ -n "$TEST_USER" ]; then
    retried userdel -r "$TEST_USER" >/dev/null 2>&1 || userdel "$TEST_USER" >/dev/null 2>&1 || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
expect_file() { [ -f "$1" ] || fail "$2: $1 is missing"; }
expect_none() { [ ! -e "$1" ] || fail "$2: $1 should not be there"; }

echo "== 0. every command block of the README is one of the recipes run here"
check_marks "$README" first-steps user-install packager-install try-vst lv2-user-install \
  lv2-packager-install try-lv2 clap-user-install try-clap vst3-user-install try-vst3 renderer archive-install
# The README's -j without a number means every core; a test shares the machine.
recipe_file() { recipe "$README" "$1" | sed "s/ -j\$/ -j $JOBS/; s/ -j \([^0-9]\)/ -j $JOBS \1/g" >"$2"; }

# A copy of the sources without build folders or outputs, as a fresh clone has them.
copy_source() {
  mkdir -p "$1"
  tar -C "$SOURCE" --exclude='./build*' --exclude=./.git --exclude=./out --exclude=./stage -cf - . | tar -C "$1" -xf -
}

echo "== 1. packager: system install into a staging folder"
copy_source "$WORK/pkg-src"
cd "$WORK/pkg-src"
recipe_file packager-install packager.sh
# The recipe's configure line, then only the plug-in: the install skips the renderer and says so.
sed -n '1,2p' packager.sh >configure.sh
sh -e configure.sh >/dev/null
cmake --build build/pkg --target TZMDeEsser -j "$JOBS" >/dev/null
DESTDIR=$PWD/stage cmake --install build/pkg >install.log 2>&1 || { cat install.log; fail "install after a plug-in-only build"; }
expect_file stage/usr/lib/vst/TZMDeEsser.so "plug-in-only build"
expect_none stage/usr/bin/tzm-deess "plug-in-only build"
expect_none stage/usr/lib/vst3 "plug-in-only build"
grep -q "Skipping tzm-deess" install.log || fail "the skipped renderer is not mentioned: $(cat install.log)"
rm -rf stage
# README: the packager recipe, as written
sh -e packager.sh >packager.log 2>&1 || { cat packager.log; fail "the packager recipe"; }
expect_file stage/usr/lib/vst/TZMDeEsser.so "packager recipe"
expect_file stage/usr/bin/tzm-deess "packager recipe"
[ -x stage/usr/bin/tzm-deess ] || fail "the staged renderer is not executable"
expect_file stage/usr/lib/lv2/TZMDeEsser.lv2/manifest.ttl "packager recipe"
expect_file stage/usr/lib/clap/TZMDeEsser.clap "packager recipe"
expect_file stage/usr/lib/vst3/TZMDeEsser.vst3/Contents/x86_64-linux/TZMDeEsser.so "packager recipe"
expect_file stage/usr/lib/vst3/TZMDeEsser.vst3/Contents/Resources/moduleinfo.json "packager recipe"
DESTDIR=$PWD/stage-vst3 cmake --install build/pkg --component vst3 >/dev/null
expect_file stage-vst3/usr/lib/vst3/TZMDeEsser.vst3/Contents/x86_64-linux/TZMDeEsser.so "component vst3"
expect_none stage-vst3/usr/lib/vst "component vst3"
expect_file stage-vst/usr/lib/vst/TZMDeEsser.so "component plugin"
expect_none stage-vst/usr/bin "component plugin"
DESTDIR=$PWD/stage-renderer cmake --install build/pkg --component renderer >/dev/null
expect_file stage-renderer/usr/bin/tzm-deess "component renderer"
expect_none stage-renderer/usr/lib "component renderer"
# README: the LV2 component on its own
rm -rf stage/usr/lib/lv2
recipe_file lv2-packager-install lv2-packager.sh
sh -e lv2-packager.sh >/dev/null
expect_file stage/usr/lib/lv2/TZMDeEsser.lv2/manifest.ttl "LV2 component"
# The staged renderer runs and finds the plug-in beside it through ../lib/vst.
stage/usr/bin/tzm-deess --version | grep -q "^tzm-deess " || fail "the staged renderer does not run"
stage/usr/bin/tzm-deess tests/fixtures/sibilant-speech.wav "$WORK/staged.flac" >staged.log 2>&1 ||
  { cat staged.log; fail "the staged renderer does not render"; }
grep -q "plug-in $PWD/stage/usr/lib/vst/TZMDeEsser.so" staged.log || fail "staged plug-in not used: $(cat staged.log)"

if [ "$(id -u)" -eq 0 ]; then
  echo "== 2. root without a prefix: /usr/local (staged)"
  recipe_file user-install "$WORK/user-install.sh"
  sed -n '1p' "$WORK/user-install.sh" | sed 's#build/release#build/root#' >root-configure.sh
  sh -e root-configure.sh >/dev/null
  cmake --build build/root --target TZMDeEsser -j "$JOBS" >/dev/null
  DESTDIR=$PWD/stage-root cmake --install build/root >/dev/null
  expect_file stage-root/usr/local/lib/vst/TZMDeEsser.so "root without a prefix"
  expect_none "stage-root$HOME" "root without a prefix"
fi

echo "== 3. an ordinary user: ~/.vst, ~/.local/bin, ~/.lv2, ~/.clap, ~/.vst3, the renderer's examples, the demo"
if [ "$(id -u)" -eq 0 ]; then
  TEST_USER="tzm-inst-$$"
  retried useradd --create-home --home-dir "$WORK/home" --shell /bin/sh "$TEST_USER" ||
    fail "useradd could not make a throwaway user (tried for a minute)"
  as_user() { runuser -u "$TEST_USER" -- env -i HOME="$WORK/home" PATH=/usr/bin:/bin LANG=C.UTF-8 sh -c "$1"; }
else
  mkdir -p "$WORK/home"
  as_user() { env HOME="$WORK/home" PATH=/usr/bin:/bin sh -c "$1"; }
fi
copy_source "$WORK/home/src"
for r in user-install lv2-user-install clap-user-install vst3-user-install try-vst try-lv2 try-clap try-vst3 \
  renderer first-steps; do
  recipe_file "$r" "$WORK/home/$r.sh"
done
# The first block's second line is the whole test suite, the one this test is part of: only the
# demo runs here.
grep -v 'scripts/test[.]sh' "$WORK/home/first-steps.sh" >"$WORK/home/first-steps.tmp"
mv "$WORK/home/first-steps.tmp" "$WORK/home/first-steps.sh"
grep -q 'scripts/demo[.]sh' "$WORK/home/first-steps.sh" || fail "the first block does not run the demo"
[ -z "$TEST_USER" ] || chown -R "$TEST_USER" "$WORK/home"
# README: "Installing from source", as a user
as_user "cd ~/src && sh -e ~/user-install.sh" >"$WORK/user-install.log" 2>&1 ||
  { cat "$WORK/user-install.log"; fail "the user recipe"; }
expect_file "$WORK/home/.vst/TZMDeEsser.so" "user install"
expect_file "$WORK/home/.local/bin/tzm-deess" "user install of the renderer"
grep -q "not in PATH" "$WORK/user-install.log" || fail "no hint that ~/.local/bin is not in PATH"
as_user '~/.local/bin/tzm-deess ~/src/tests/fixtures/sibilant-speech.wav ~/out.wav' >"$WORK/user-render.log" 2>&1 ||
  { cat "$WORK/user-render.log"; fail "the installed renderer does not render"; }
grep -q "plug-in $WORK/home/.vst/TZMDeEsser.so" "$WORK/user-render.log" ||
  fail "the installed renderer did not use ~/.vst: $(cat "$WORK/user-render.log")"
expect_file "$WORK/home/out.wav" "render by the installed renderer"
# README: LV2 and CLAP, as the same user on the same build
as_user "cd ~/src && sh -e ~/lv2-user-install.sh && sh -e ~/clap-user-install.sh && sh -e ~/vst3-user-install.sh" \
  >"$WORK/user-formats.log" 2>&1 || { cat "$WORK/user-formats.log"; fail "the LV2, CLAP and VST 3 recipes"; }
expect_file "$WORK/home/.lv2/TZMDeEsser.lv2/manifest.ttl" "LV2 user install"
expect_file "$WORK/home/.lv2/TZMDeEsser.lv2/TZMDeEsser_dsp.so" "LV2 user install"
expect_file "$WORK/home/.clap/TZMDeEsser.clap" "CLAP user install"
expect_file "$WORK/home/.vst3/TZMDeEsser.vst3/Contents/x86_64-linux/TZMDeEsser.so" "VST 3 user install"
expect_file "$WORK/home/.vst3/TZMDeEsser.vst3/Contents/Resources/moduleinfo.json" "VST 3 user install"
# README: trying a build without installing it
paths=$(as_user 'cd ~/src && . ~/try-vst.sh && . ~/try-clap.sh && . ~/try-vst3.sh &&
  echo "$LXVST_PATH|$VST_PATH|$CLAP_PATH|$VST3_PATH"')
case "$paths" in
  "$WORK/home/src/build/release/host:|$WORK/home/src/build/release/host:|$WORK/home/src/build/release/clap|$WORK/home/src/build/release/vst3") ;;
  *) fail "the try-without-installing lines give $paths" ;;
esac
# lv2apply with the bundle of the build, on a stereo file
as_user 'cd ~/src && sox -M tests/fixtures/sibilant-speech.wav tests/fixtures/sibilant-speech.wav in.wav &&
  sh -e ~/try-lv2.sh' >"$WORK/try-lv2.log" 2>&1 || { cat "$WORK/try-lv2.log"; fail "the lv2apply line"; }
expect_file "$WORK/home/src/out.wav" "lv2apply"
# README: the renderer's examples, with ~/.local/bin in PATH as the README says, on files of the
# names they use
as_user 'mkdir -p ~/examples/takes && cd ~/examples && export PATH="$HOME/.local/bin:$PATH" &&
  cp ~/src/tests/fixtures/sibilant-speech.wav vocal.wav &&
  tzm-deess -q vocal.wav mix.flac && tzm-deess -q vocal.wav takes/one.wav --reduction 0 &&
  tzm-deess -q vocal.wav takes/two.wav --reduction 0 &&
  tzm-deess -q vocal.wav podcast.mp3 --reduction 0 --quality 4.5 --bitrate-mode constant &&
  sh -e ~/renderer.sh' >"$WORK/renderer.log" 2>&1 || { cat "$WORK/renderer.log"; fail "the renderer's examples"; }
for f in vocal-deessed.wav vocal-deessed.flac vocal.png mix-deessed.flac deessed/one-ds.wav deessed/two-ds.wav \
  deessed/one.wav reports/one.png reports/two.png removed.wav parallel.wav podcast-deessed.mp3 vocal.opus twice.wav; do
  expect_file "$WORK/home/examples/$f" "the renderer's examples"
done
grep -q "^9  Rock Mastering M only" "$WORK/renderer.log" || fail "--list-presets: $(cat "$WORK/renderer.log")"
grep -q "MP3 at 160 kbit/s to keep the input's bitrate" "$WORK/renderer.log" ||
  fail "the MP3 did not keep its bitrate: $(cat "$WORK/renderer.log")"
# README: "First steps", the demo, last: it builds the rest of build/release
as_user 'cd ~/src && sh -e ~/first-steps.sh' >"$WORK/demo.log" 2>&1 || { cat "$WORK/demo.log"; fail "the demo"; }
expect_file "$WORK/home/src/out/sibilant-speech-deessed.wav" "the demo"
expect_file "$WORK/home/src/out/sibilant-speech-report.png" "the demo"
[ "$(wc -l <"$WORK/demo.log")" -le 16 ] || fail "the demo printed more than its summary: $(cat "$WORK/demo.log")"
tail -n 1 "$WORK/demo.log" | grep -q "report:    out/sibilant-speech-report.png" ||
  fail "the demo does not end with the summary: $(cat "$WORK/demo.log")"
echo "install: 4 passed, 0 failed"
