#!/bin/sh
# Installs TZM De-Esser from this archive, or removes it again.
#   ./install.sh                     for you alone: ~/.vst, ~/.lv2, ~/.clap, ~/.vst3, ~/.local/bin
#   ./install.sh --system            for every user (as root): /usr/local/lib/{vst,lv2,clap,vst3},
#                                    /usr/local/bin, /usr/local/share/man
#   ./install.sh --system --prefix DIR   the same under DIR instead of /usr/local
#   ./install.sh --uninstall [--system [--prefix DIR]]   removes what the same install put there
# Only the products this archive holds are installed, and an uninstall removes only files of this
# product (by name), and of the folders only those left empty.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
system=0 uninstall=0 prefix=/usr/local
usage() { sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; }
while [ $# -gt 0 ]; do
  case "$1" in
    --system) system=1 ;;
    --uninstall) uninstall=1 ;;
    --prefix) [ $# -ge 2 ] || { echo "install.sh: --prefix needs a folder" >&2; exit 2; }; prefix=$2; system=1; shift ;;
    --prefix=*) prefix=${1#--prefix=}; system=1 ;;
    -h|--help) usage; exit 0 ;;
    *) echo "install.sh: unknown option \"$1\"" >&2; usage >&2; exit 2 ;;
  esac
  shift
done

if [ "$system" = 1 ]; then
  vst="$prefix/lib/vst" lv2="$prefix/lib/lv2" clap="$prefix/lib/clap" vst3="$prefix/lib/vst3"
  bin="$prefix/bin" man="$prefix/share/man/man1" doc="$prefix/share/doc/tzm-deesser"
else
  [ -n "${HOME:-}" ] || { echo "install.sh: HOME is not set (or use --system)" >&2; exit 2; }
  vst="$HOME/.vst" lv2="$HOME/.lv2" clap="$HOME/.clap" vst3="$HOME/.vst3"
  bin="$HOME/.local/bin" man="" doc=""
fi

# source in this archive | destination folder | name
products="lib/vst|$vst|TZMDeEsser.so
lib/lv2|$lv2|TZMDeEsser.lv2
lib/clap|$clap|TZMDeEsser.clap
lib/vst3|$vst3|TZMDeEsser.vst3
bin|$bin|tzm-deess"
[ -z "$man" ] || products="$products
share/man/man1|$man|tzm-deess.1.gz"
[ -z "$doc" ] || products="$products
share/doc|$(dirname "$doc")|tzm-deesser"

if [ "$uninstall" = 1 ]; then
  echo "$products" | while IFS='|' read -r source folder name; do
    if [ -e "$folder/$name" ] || [ -L "$folder/$name" ]; then
      rm -rf "${folder:?}/$name"
      echo "removed $folder/$name"
      # Folders that held only this product go too: in the home folder up to (not including) the
      # home folder itself; under a prefix only the plug-in folders (bin, lib and share stay).
      if [ "$system" = 0 ]; then
        while [ "$folder" != "$HOME" ] && [ "${folder#"$HOME"/}" != "$folder" ] && rmdir "$folder" 2>/dev/null; do
          folder=$(dirname "$folder")
        done
      else
        case "$folder" in "$vst" | "$lv2" | "$clap" | "$vst3") rmdir "$folder" 2>/dev/null || true ;; esac
      fi
    fi
  done
  exit 0
fi

echo "$products" | while IFS='|' read -r source folder name; do
  [ -e "$here/$source/$name" ] || continue
  mkdir -p "$folder" || { echo "install.sh: cannot make $folder (for every user run it as root with --system)" >&2; exit 1; }
  # Into a temporary name first, then renamed: a host never sees half a plug-in.
  tmp="$folder/.$name.install-$$"
  rm -rf "$tmp"
  cp -R "$here/$source/$name" "$tmp"
  chmod -R u+rwX,go+rX,go-w "$tmp"
  rm -rf "${folder:?}/$name"
  mv "$tmp" "$folder/$name"
  echo "installed $folder/$name"
done || exit 1

if [ "$system" = 0 ] && [ -e "$here/bin/tzm-deess" ]; then
  case ":${PATH:-}:" in
    *":$bin:"*|*":$bin/:"*) ;;
    *) echo "Note: $bin is not in PATH; add it (for example in ~/.profile) to run tzm-deess by name" ;;
  esac
fi
echo "The renderer needs libsndfile, libsoxr, cairo and fontconfig; the plug-ins' panel needs cairo, X11 and libpng."
