#!/bin/sh
# Builds every package of this version from the committed tree into dist/ and prints what it made:
#   tzm-deesser_<version>_amd64.deb               Debian package (Linux x86_64)
#   tzm-deesser-<version>-linux-x86_64.tar.gz     archive with install.sh (Linux x86_64)
#   tzm-deesser-<version>-linux-aarch64.tar.gz    the same from the aarch64 cross build
#   TZMDeEsser-<version>-win64-setup.exe          Windows installer (mingw-w64 cross build, makensis)
#   SHA256SUMS                                    the checksums of the files above
# Run it in a clean clone (it refuses uncommitted changes, so that the packages are those of a
# commit); as root it installs the Debian packages it needs (scripts/deps.sh release). The builds
# are optimised as the tested ones, without tests, in build/release-linux, build/release-windows, build/release-aarch64.
#   release.sh [--no-aarch64] [--no-windows]
set -eu
cd "$(dirname "$0")/.."
aarch64=1 windows=1
for argument in "$@"; do
  case "$argument" in
    --no-aarch64) aarch64=0 ;;
    --no-windows) windows=0 ;;
    *) echo "usage: release.sh [--no-aarch64] [--no-windows]" >&2; exit 2 ;;
  esac
done
if [ -d .git ] || [ -f .git ]; then
  if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "release.sh: the tree has uncommitted changes; commit them or release from a clean clone" >&2
    exit 1
  fi
fi
./scripts/deps.sh release
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
dist="$(pwd)/dist"
log="$(pwd)/build/release.log"
mkdir -p build
: >"$log"
step() { echo "== $*"; echo "== $*" >>"$log"; }
run() { "$@" >>"$log" 2>&1 || { tail -n 40 "$log"; echo "release.sh: failed: $*" >&2; exit 1; }; }

# Folders under the prefix, as the packages hold them (whoever runs this; typed, so that CMake keeps
# them relative).
FOLDERS="-DCMAKE_INSTALL_PREFIX=/usr -DVST2_INSTALL_DIR:PATH=lib/vst -DLV2_INSTALL_DIR:PATH=lib/lv2 -DCLAP_INSTALL_DIR:PATH=lib/clap
 -DVST3_INSTALL_DIR:PATH=lib/vst3 -DTZM_DEESS_INSTALL_DIR:PATH=bin"
# Optimised as the builds the test suite runs (-O2; the packages strip the debug information).
RELEASE="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF --no-warn-unused-cli"

rm -rf "$dist"
mkdir -p "$dist"

step "Linux x86_64: build, Debian package and archive"
# shellcheck disable=SC2086
run cmake -S . -B build/release-linux $RELEASE $FOLDERS
run cmake --build build/release-linux -j "$JOBS"
rm -rf build/release-linux/packages
run cpack --config build/release-linux/CPackConfig.cmake -B build/release-linux
cp build/release-linux/packages/*.deb build/release-linux/packages/*.tar.gz "$dist/"

if [ "$aarch64" = 1 ]; then
  step "Linux aarch64 (cross build): archive"
  run ./scripts/aarch64-libraries.sh build/aarch64-libraries
  # shellcheck disable=SC2086
  run cmake -S . -B build/release-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake $RELEASE $FOLDERS \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DBUILD_TOOLS=OFF -DTZM_AARCH64_LIBRARIES="$(pwd)/build/aarch64-libraries/root"
  run cmake --build build/release-aarch64 -j "$JOBS"
  rm -rf build/release-aarch64/packages
  run cpack --config build/release-aarch64/CPackConfig.cmake -B build/release-aarch64
  cp build/release-aarch64/packages/*.tar.gz "$dist/"
fi

if [ "$windows" = 1 ]; then
  step "Windows x86_64 (mingw-w64 cross build): installer"
  run cmake -S . -B build/release-windows -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake $RELEASE \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DBUILD_LV2=OFF -DBUILD_TOOLS=OFF
  run cmake --build build/release-windows -j "$JOBS" --target installer
  cp build/release-windows/TZMDeEsser-*-win64-setup.exe "$dist/"
fi

(cd "$dist" && sha256sum -- * >SHA256SUMS)
step "made in dist/ (build output: build/release.log)"
(cd "$dist" && for f in *; do printf '  %10s  %s\n' "$(wc -c <"$f")" "$f"; done)
echo "SHA256SUMS:"
sed 's/^/  /' "$dist/SHA256SUMS"
