#!/bin/sh
# Installs the Debian 12 packages a step needs (skipping those present). As root it runs apt-get
# itself; as another user it prints the one apt-get line to run first and fails.
#   deps.sh build   - compiler, CMake and the libraries of the plug-in and its tools (lv2-dev: the LV2
#                     headers of the LV2 bundle; libsoxr-dev: the renderer's resampler for Opus)
#   deps.sh test    - build, plus the test tools, a virtual X server, the real hosts, the LV2
#                     tools (lilv, sord_validate with lv2-dev's schemas, jalv) and the Windows cross
#                     build with its tests (mingw-w64 with posix threads, wine), and what the
#                     packages' tests need (help2man for the manual page, lintian, nsis)
#   deps.sh release - build, plus what scripts/release.sh needs: help2man, the cross compilers
#                     (aarch64, mingw-w64) and nsis
set -eu
BUILD="build-essential cmake pkg-config libpng-dev zlib1g-dev libcairo2-dev libx11-dev libxtst-dev
 libsndfile1-dev libfontconfig-dev fonts-liberation fonts-dejavu-core libgtest-dev libgmock-dev
 libbenchmark-dev clang-format lv2-dev libsoxr-dev"
TEST="clang-14 libclang-rt-14-dev xvfb xdotool x11-utils imagemagick sox python3 gcc libc6-dev
 ardour qtractor g++-aarch64-linux-gnu binutils-aarch64-linux-gnu qemu-user googletest
 liblilv-dev lilv-utils sordi serdi jalv jackd2 libsuil-0-0 libsuil-dev
 g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev wine wine64 help2man lintian nsis file"
RELEASE="help2man nsis file g++-aarch64-linux-gnu binutils-aarch64-linux-gnu g++-mingw-w64-x86-64-posix
 binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev"
case "${1:-build}" in
  build) want="$BUILD" ;;
  test) want="$BUILD $TEST" ;;
  release) want="$BUILD $RELEASE" ;;
  *) echo "usage: deps.sh build|test|release" >&2; exit 2 ;;
esac
missing=""
for p in $want; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "Some Debian packages are missing. Run this first, then try again:" >&2
  echo "  sudo apt-get install -y --no-install-recommends$missing" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# Another apt-get on this machine (another run installing its packages) holds dpkg's lock for a
# while: wait for it (up to 10 minutes) instead of failing at once.
apt-get -o DPkg::Lock::Timeout=600 update -qq
apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends $missing
