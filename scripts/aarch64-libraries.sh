#!/bin/sh
# Unpacks Debian's arm64 packages of the libraries that the editor links (cairo, X11, libpng,
# fontconfig, zlib), with everything they depend on, into DIR/root for the aarch64 cross build
# (cmake/aarch64-linux-gnu.cmake, -DTZM_AARCH64_LIBRARIES=DIR/root). apt-get resolves and downloads
# them with its usual signature and checksum checks, from the machine's package sources but in a
# package state of its own inside DIR: the machine's installed packages and architectures stay as
# they are (installing the arm64 packages through multiarch would instead move the machine's own
# amd64 packages of the same names, libc6 among them, to the archive's current versions). The C and
# C++ runtime are the cross compiler's and are left out. A finished DIR is kept and reused.
#   aarch64-libraries.sh DIR
set -eu
dir=${1:?usage: aarch64-libraries.sh DIR}
[ -f "$dir/complete" ] && exit 0
PACKAGES="libcairo2-dev libx11-dev libxtst-dev libpng-dev zlib1g-dev libfontconfig-dev"

rm -rf "$dir"
mkdir -p "$dir/apt/lists/partial" "$dir/apt/cache/archives/partial" "$dir/root.part"
dir=$(cd "$dir" && pwd)
: >"$dir/apt/status"
set -- -o Dir::State::Lists="$dir/apt/lists" -o Dir::Cache="$dir/apt/cache" \
  -o Dir::State::status="$dir/apt/status" -o APT::Architecture=arm64 -o APT::Architectures::=arm64 \
  -o Debug::NoLocking=1
# As root apt-get downloads as the user _apt, who may not write into DIR.
[ "$(id -u)" -eq 0 ] && set -- "$@" -o APT::Sandbox::User=root
apt-get "$@" -qq update
apt-get "$@" -qq install -y --download-only --no-install-recommends $PACKAGES >/dev/null

for deb in "$dir"/apt/cache/archives/*.deb; do
  case "$(dpkg-deb -f "$deb" Package)" in
    libc6 | libc6-dev | libc-dev-bin | linux-libc-dev | libgcc-s1 | libstdc++6 | libcrypt1 | libcrypt-dev) ;;
    *) dpkg-deb -x "$deb" "$dir/root.part" ;;
  esac
done
# Absolute symbolic links of the packages (libz.so -> /lib/...) point into the folder instead.
find "$dir/root.part" -type l -lname '/*' | while read -r link; do
  target=$(readlink "$link")
  ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$dir/root.part$target")" "$link"
done
mv "$dir/root.part" "$dir/root"
rm -rf "$dir/apt/cache"
touch "$dir/complete"
