#!/bin/sh
# The Windows installer under wine, as a user runs it (WINEPREFIX: a prefix of its own, made by the
# caller; WINE: the wine program, default wine):
#   1. a silent install (/S) puts the VST 2.4 DLL into %PROGRAMFILES%\VSTPlugins, the CLAP plug-in
#      into %COMMONPROGRAMFILES%\CLAP (and the VST 3 bundle into %COMMONPROGRAMFILES%\VST3 when the
#      installer has it) and registers the uninstaller in "Programs and Features";
#   2. our Windows test hosts load the installed modules from there: the VST 2.4, CLAP (and VST 3)
#      renders equal the Linux modules' bit for bit, and the installed DLL carries the version
#      resources;
#   3. the uninstaller (/S) removes every file, folder and registry key the install made;
#   4. a silent install leaving out CLAP and VST 3 (/NOCLAP /NOVST3) into another VST folder (/D=)
#      installs only the DLL, there; its uninstaller removes it.
#   windows_installer_test.sh SETUP.exe WINDOWS_BUILD_DIR INPUT.wav LINUX_VST_RENDER.raw LINUX_CLAP_RENDER.raw
#                             [LINUX_VST3_RENDER.raw]
set -eu
setup=$(readlink -f "$1")
build=$(cd "$2" && pwd)
input=$(readlink -f "$3")
vst_reference=$4 clap_reference=$5 vst3_reference=${6:-}
wine=${WINE:-wine}
[ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX/drive_c" ] || { echo "FAIL: WINEPREFIX names no wine prefix"; exit 1; }
drive_c="$WINEPREFIX/drive_c"
work=$(mktemp -d "${TMPDIR:-/tmp}/tzm-installer-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }
expect_file() { if [ -f "$1" ]; then ok "$2: ${1#"$drive_c"/}"; else fail "$2: ${1#"$drive_c"/} is missing"; fi; }
expect_none() { if [ ! -e "$1" ]; then ok "$2: no ${1#"$drive_c"/}"; else fail "$2: ${1#"$drive_c"/} is still there"; fi; }

vst_dir="$drive_c/Program Files/VSTPlugins"
clap_dir="$drive_c/Program Files/Common Files/CLAP"
vst3_dir="$drive_c/Program Files/Common Files/VST3"
app_dir="$drive_c/Program Files/TZM De-Esser"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TZMDeEsser'
# The installer has the VST 3 bundle when the build staged one for it (target installer).
has_vst3=0
[ -n "$(find "$build/installer-stage/vst3" -name TZMDeEsser.vst3 2>/dev/null)" ] && has_vst3=1

# The uninstaller copies itself to a temporary folder and returns at once: wait until it is done.
wait_for_uninstall() {
  for _ in $(seq 1 120); do
    [ ! -e "$app_dir/uninstall.exe" ] && return 0
    sleep 0.5
  done
  return 1
}
snapshot() { (cd "$drive_c" && find "Program Files" "Program Files (x86)" 2>/dev/null | sort) >"$1"; }

echo "== $(basename "$setup"): $(wc -c <"$setup") bytes"
snapshot "$work/before.txt"

echo "== 1. silent install"
"$wine" "$setup" /S </dev/null >"$work/setup.txt" 2>&1 || fail "setup /S: exit status $? $(cat "$work/setup.txt")"
expect_file "$vst_dir/TZMDeEsser.dll" "VST 2.4"
expect_file "$clap_dir/TZMDeEsser.clap" "CLAP"
[ "$has_vst3" = 0 ] || expect_file "$vst3_dir/TZMDeEsser.vst3/Contents/x86_64-win/TZMDeEsser.vst3" "VST 3"
expect_file "$app_dir/uninstall.exe" "uninstaller"
"$wine" reg query "$uninstall_key" </dev/null >"$work/reg.txt" 2>&1 || true
tr -d '\r' <"$work/reg.txt" >"$work/reg-unix.txt"
version=$(basename "$setup" | sed -n 's/^TZMDeEsser-\(.*\)-win64-setup\.exe$/\1/p')
for value in "DisplayName.*TZM De-Esser" "DisplayVersion.*$version\$" "Publisher.*TZM" "UninstallString.*uninstall.exe" \
  "QuietUninstallString.*uninstall.exe\" /S"; do
  grep -Eq "$value" "$work/reg-unix.txt" && ok "Programs and Features: $value" || fail "the uninstall entry lacks $value: $(cat "$work/reg-unix.txt")"
done

echo "== 2. our Windows test hosts load the installed modules"
"$wine" "$build/tools/vsthost/tzm-vstrender.exe" 'C:\Program Files\VSTPlugins\TZMDeEsser.dll' "$input" "$work/vst.raw" \
  </dev/null >"$work/vst-render.txt" 2>&1 || fail "tzm-vstrender.exe on the installed DLL: $(cat "$work/vst-render.txt")"
if [ -s "$vst_reference" ] && cmp -s "$vst_reference" "$work/vst.raw"; then
  ok "the installed DLL renders the Linux module's $(wc -c <"$work/vst.raw") bytes"
else
  fail "the installed DLL's render differs from the Linux module's ($vst_reference)"
fi
"$wine" "$build/tools/claphost/tzm-claprender.exe" 'C:\Program Files\Common Files\CLAP\TZMDeEsser.clap' "$input" \
  "$work/clap.raw" </dev/null >"$work/clap-render.txt" 2>&1 || fail "tzm-claprender.exe on the installed .clap: $(cat "$work/clap-render.txt")"
if [ -s "$clap_reference" ] && cmp -s "$clap_reference" "$work/clap.raw"; then
  ok "the installed .clap renders the Linux .clap's $(wc -c <"$work/clap.raw") bytes"
else
  fail "the installed .clap's render differs from the Linux one ($clap_reference)"
fi
if [ "$has_vst3" = 1 ]; then
  vst3_render="$build/tools/vst3host/tzm-vst3render.exe"
  if [ -x "$vst3_render" ] && [ -s "$vst3_reference" ]; then
    "$wine" "$vst3_render" 'C:\Program Files\Common Files\VST3\TZMDeEsser.vst3' "$input" "$work/vst3.raw" \
      </dev/null >"$work/vst3-render.txt" 2>&1 || fail "tzm-vst3render.exe on the installed bundle: $(cat "$work/vst3-render.txt")"
    if cmp -s "$vst3_reference" "$work/vst3.raw"; then
      ok "the installed VST 3 bundle renders the Linux bundle's $(wc -c <"$work/vst3.raw") bytes"
    else
      fail "the installed VST 3 bundle's render differs from the Linux one ($vst3_reference)"
    fi
  else
    fail "the installer has VST 3 but there is no tzm-vst3render.exe or Linux VST 3 render to compare with"
  fi
fi
TZM_PLUGIN='C:\Program Files\VSTPlugins\TZMDeEsser.dll' "$wine" "$build/tests/windows/windows_module_tests.exe" \
  --gtest_filter='ModuleVersion.*:ModuleResources.*' --gtest_brief=1 </dev/null >"$work/module.txt" 2>&1 &&
  ok "the installed DLL's version information and resources" || fail "windows_module_tests on the installed DLL: $(cat "$work/module.txt")"

echo "== 3. silent uninstall"
"$wine" "$app_dir/uninstall.exe" /S </dev/null >"$work/uninstall.txt" 2>&1 || fail "uninstall /S: $(cat "$work/uninstall.txt")"
wait_for_uninstall || fail "the uninstaller did not finish within 60 s"
expect_none "$vst_dir/TZMDeEsser.dll" "after the uninstall"
expect_none "$clap_dir/TZMDeEsser.clap" "after the uninstall"
expect_none "$vst3_dir/TZMDeEsser.vst3" "after the uninstall"
expect_none "$app_dir" "after the uninstall"
snapshot "$work/after.txt"
if cmp -s "$work/before.txt" "$work/after.txt"; then
  ok "the program folders are as before the install"
else
  fail "the uninstall left: $(diff "$work/before.txt" "$work/after.txt" | grep '^>' | tr '\n' ' ')"
fi
if "$wine" reg query "$uninstall_key" </dev/null >/dev/null 2>&1; then fail "the uninstall entry is still registered"; else ok "the uninstall entry is gone"; fi
if "$wine" reg query 'HKLM\Software\TZM' </dev/null >/dev/null 2>&1; then fail "HKLM\\Software\\TZM is still there"; else ok "no registry key of ours is left"; fi

echo "== 4. silent install without CLAP and VST 3 into another VST folder"
"$wine" "$setup" /S /NOCLAP /NOVST3 '/D=C:\Audio\VST' </dev/null >"$work/setup2.txt" 2>&1 ||
  fail "setup /S /NOCLAP /NOVST3 /D=: $(cat "$work/setup2.txt")"
expect_file "$drive_c/Audio/VST/TZMDeEsser.dll" "/D=C:\\Audio\\VST"
expect_none "$vst_dir/TZMDeEsser.dll" "/D=C:\\Audio\\VST"
expect_none "$clap_dir/TZMDeEsser.clap" "/NOCLAP"
expect_none "$vst3_dir/TZMDeEsser.vst3" "/NOVST3"
"$wine" "$app_dir/uninstall.exe" /S </dev/null >/dev/null 2>&1 || fail "the second uninstall"
wait_for_uninstall || fail "the second uninstaller did not finish within 60 s"
expect_none "$drive_c/Audio/VST/TZMDeEsser.dll" "after the second uninstall"
rmdir "$drive_c/Audio" 2>/dev/null || true
snapshot "$work/after2.txt"
cmp -s "$work/before.txt" "$work/after2.txt" && ok "the program folders are as before" ||
  fail "the second uninstall left: $(diff "$work/before.txt" "$work/after2.txt" | grep '^>' | tr '\n' ' ')"

echo "installer: $failures failures"
[ "$failures" -eq 0 ]
