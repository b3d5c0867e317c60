#!/bin/sh
# The README's install recipes, run as written on a copy of the source tree:
#   1. a packager's system install staged with DESTDIR, first after building only the plug-in (the
#      renderer is skipped, the install succeeds), then after the full build, then one component;
#   2. root without a prefix: the system folders under /usr/local (staged with DESTDIR here);
#   3. an ordinary user without a prefix: ~/.vst and ~/.local/bin, no privileges needed, and the
#      installed renderer finds the installed plug-in.
# Run as root (as in CI) the user install runs as a throwaway user made with useradd and removed at
# the end; run as another user it runs as that user with a scratch HOME.
#   install_test.sh SOURCE_DIR
set -eu
SOURCE=$(cd "$1" && pwd)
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

# A copy of the sources without build folders or outputs, as a fresh clone has them.
copy_source() {
  mkdir -p "$1"
  tar -C "$SOURCE" --exclude='./build*' --exclude=./.git --exclude=./out --exclude=./stage -cf - . | tar -C "$1" -xf -
}

echo "== 1. packager: system install into a staging folder"
copy_source "$WORK/pkg-src"
cd "$WORK/pkg-src"
# README: "Packagers choose the folders and stage with DESTDIR"
cmake -S . -B build/pkg -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr -DVST2_INSTALL_DIR=/usr/lib/vst >/dev/null
cmake --build build/pkg --target TZMDeEsser -j "$JOBS" >/dev/null
DESTDIR=$PWD/stage cmake --install build/pkg >install.log 2>&1 || { cat install.log; fail "install after a plug-in-only build"; }
expect_file stage/usr/lib/vst/TZMDeEsser.so "plug-in-only build"
expect_none stage/usr/bin/tzm-deess "plug-in-only build"
grep -q "Skipping tzm-deess" install.log || fail "the skipped renderer is not mentioned: $(cat install.log)"
cmake --build build/pkg -j "$JOBS" >/dev/null
DESTDIR=$PWD/stage cmake --install build/pkg >/dev/null
expect_file stage/usr/bin/tzm-deess "full build"
[ -x stage/usr/bin/tzm-deess ] || fail "the staged renderer is not executable"
DESTDIR=$PWD/stage-vst cmake --install build/pkg --component plugin >/dev/null
expect_file stage-vst/usr/lib/vst/TZMDeEsser.so "component plugin"
expect_none stage-vst/usr/bin "component plugin"
DESTDIR=$PWD/stage-renderer cmake --install build/pkg --component renderer >/dev/null
expect_file stage-renderer/usr/bin/tzm-deess "component renderer"
expect_none stage-renderer/usr/lib "component renderer"
# The staged renderer runs and finds the plug-in beside it through ../lib/vst.
stage/usr/bin/tzm-deess --version | grep -q "^tzm-deess " || fail "the staged renderer does not run"
stage/usr/bin/tzm-deess tests/fixtures/sibilant-speech.wav "$WORK/staged.flac" >staged.log 2>&1 ||
  { cat staged.log; fail "the staged renderer does not render"; }
grep -q "plug-in $PWD/stage/usr/lib/vst/TZMDeEsser.so" staged.log || fail "staged plug-in not used: $(cat staged.log)"

if [ "$(id -u)" -eq 0 ]; then
  echo "== 2. root without a prefix: /usr/local (staged)"
  cmake -S . -B build/root -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF >/dev/null
  cmake --build build/root --target TZMDeEsser -j "$JOBS" >/dev/null
  DESTDIR=$PWD/stage-root cmake --install build/root >/dev/null
  expect_file stage-root/usr/local/lib/vst/TZMDeEsser.so "root without a prefix"
  expect_none "stage-root$HOME" "root without a prefix"
fi

echo "== 3. an ordinary user: ~/.vst and ~/.local/bin"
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
[ -z "$TEST_USER" ] || chown -R "$TEST_USER" "$WORK/home"
# README: "Installing and loading the plug-in", as a user
as_user "cd ~/src && cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF >/dev/null &&
  cmake --build build/release --target TZMDeEsser -j $JOBS >/dev/null &&
  cmake --install build/release" >"$WORK/user-install.log" 2>&1 ||
  { cat "$WORK/user-install.log"; fail "user install after a plug-in-only build"; }
expect_file "$WORK/home/.vst/TZMDeEsser.so" "user install"
expect_none "$WORK/home/.local/bin/tzm-deess" "user install of the plug-in only"
as_user "cd ~/src && cmake --build build/release --target tzm-deess -j $JOBS >/dev/null &&
  cmake --install build/release --component renderer" >"$WORK/user-renderer.log" 2>&1 ||
  { cat "$WORK/user-renderer.log"; fail "user install of the renderer"; }
expect_file "$WORK/home/.local/bin/tzm-deess" "user install of the renderer"
grep -q "not in PATH" "$WORK/user-renderer.log" || fail "no hint that ~/.local/bin is not in PATH"
as_user '~/.local/bin/tzm-deess ~/src/tests/fixtures/sibilant-speech.wav ~/out.wav' >"$WORK/user-render.log" 2>&1 ||
  { cat "$WORK/user-render.log"; fail "the installed renderer does not render"; }
grep -q "plug-in $WORK/home/.vst/TZMDeEsser.so" "$WORK/user-render.log" ||
  fail "the installed renderer did not use ~/.vst: $(cat "$WORK/user-render.log")"
expect_file "$WORK/home/out.wav" "render by the installed renderer"
echo "install: 3 passed, 0 failed"
