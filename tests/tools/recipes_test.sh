#!/bin/sh
# The command blocks of docs/DEVELOPING.md. Each carries the mark of what runs it:
#   claphost, vst3host, aarch64  run here as written (taken from the file itself) on a copy of the
#                            source tree: the test hosts on a dev build of the CLAP and VST 3
#                            modules, and the whole aarch64 cross build with its tests under
#                            qemu-user;
#   build-and-test, windows-build, windows-tests, soak, fuzz
#                            the same builds and runs are stages of scripts/test.sh (the suite this
#                            test is part of, with warnings as errors and shorter soak and fuzz
#                            runs); running them again here would double the suite, so the test
#                            checks that the stage is there.
# A block with no mark, or with a mark this test does not know, fails it.
#   recipes_test.sh SOURCE_DIR
set -eu
SOURCE=$(cd "$1" && pwd)
DOC="$SOURCE/docs/DEVELOPING.md"
. "$SOURCE/tests/tools/recipes.sh"
JOBS=4
WORK=$(mktemp -d "${TMPDIR:-/tmp}/tzm-recipes-test.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

echo "== every command block of docs/DEVELOPING.md is a recipe this test knows"
check_marks "$DOC" build-and-test claphost vst3host aarch64 windows-build windows-tests soak fuzz
# -j without a number means every core; a test shares the machine.
recipe_file() { recipe "$DOC" "$1" | sed "s/ -j\$/ -j $JOBS/; s/ -j \([^0-9]\)/ -j $JOBS \1/g" >"$2"; }

echo "== stages of scripts/test.sh"
for stage in "build (warnings are errors)" "tests" "AddressSanitizer + UndefinedBehaviorSanitizer build" \
  "Windows cross build (mingw-w64), tests under wine" "soak, AddressSanitizer" "libFuzzer"; do
  grep -qF "step \"$stage" "$SOURCE/scripts/test.sh" || fail "scripts/test.sh has no stage \"$stage\""
done

mkdir -p "$WORK/src"
tar -C "$SOURCE" --exclude='./build*' --exclude=./.git --exclude=./out -cf - . | tar -C "$WORK/src" -xf -
cd "$WORK/src"

echo "== claphost on a dev build"
cmake --preset dev >"$WORK/dev.log" 2>&1 &&
  cmake --build build/dev -j "$JOBS" --target claphost TZMDeEsserClap vst3host TZMDeEsserVst3 >>"$WORK/dev.log" 2>&1 ||
  { cat "$WORK/dev.log"; fail "the dev build of the CLAP and VST 3 test hosts and modules"; }
cp tests/fixtures/sibilant-speech.wav in.wav
recipe_file claphost claphost.sh
sh -e claphost.sh >"$WORK/claphost.log" 2>&1 || { cat "$WORK/claphost.log"; fail "the claphost lines"; }
grep -q "tzm.deesser.stereo" "$WORK/claphost.log" || fail "claphost info: $(cat "$WORK/claphost.log")"
[ -s out.wav ] || fail "claphost render wrote no out.wav"
rm -f out.wav
recipe_file vst3host vst3host.sh
sh -e vst3host.sh >"$WORK/vst3host.log" 2>&1 || { cat "$WORK/vst3host.log"; fail "the vst3host lines"; }
grep -q "TZM De-Esser" "$WORK/vst3host.log" || fail "vst3host info: $(cat "$WORK/vst3host.log")"
[ -s out.wav ] || fail "vst3host render wrote no out.wav"

echo "== aarch64 cross build, tests under qemu-user"
recipe_file aarch64 aarch64.sh
sh -e aarch64.sh >"$WORK/aarch64.log" 2>&1 || { tail -n 80 "$WORK/aarch64.log"; fail "the aarch64 recipe"; }
grep -q "100% tests passed" "$WORK/aarch64.log" || { tail -n 40 "$WORK/aarch64.log"; fail "the aarch64 tests"; }
grep "tests passed" "$WORK/aarch64.log"
echo "recipes: 4 passed, 0 failed"
