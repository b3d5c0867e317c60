#!/bin/sh
# Checks the Windows VST 3 module: its export table names exactly ExitDll, GetPluginFactory and
# InitDll, and it imports only DLLs of Windows itself (the C and C++ runtimes are linked in statically).
#   check_vst3_dll.sh OBJDUMP TZMDeEsser.vst3/Contents/x86_64-win/TZMDeEsser.vst3
set -eu
objdump=$1
module=$2
status=0
dump=$("$objdump" -p "$module")
exports=$(printf '%s\n' "$dump" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  awk '/^\t\[/ {print $NF}' | sort | tr '\n' ' ')
if [ "$exports" != "ExitDll GetPluginFactory InitDll " ]; then
    echo "exports: $exports(expected: ExitDll GetPluginFactory InitDll)"
    status=1
fi
imports=$(printf '%s\n' "$dump" | awk '/DLL Name:/ {print $3}' | tr '[:upper:]' '[:lower:]' | sort | tr '\n' ' ')
for dll in $imports; do
    case "$dll" in
    kernel32.dll | user32.dll | gdi32.dll | gdiplus.dll | ole32.dll | shell32.dll | msvcrt.dll | advapi32.dll) ;;
    *)
        echo "imports $dll, which is not a DLL of Windows"
        status=1
        ;;
    esac
done
[ $status -eq 0 ] && echo "exports: $exports; imports: $imports"
exit $status
