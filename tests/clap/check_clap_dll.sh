#!/bin/sh
# Checks the Windows CLAP module: its export table names only clap_entry, and it imports only DLLs of
# Windows itself (the C and C++ runtimes are linked in statically).
#   check_clap_dll.sh OBJDUMP TZMDeEsser.clap
set -eu
objdump=$1
module=$2
status=0
dump=$("$objdump" -p "$module")
exports=$(printf '%s\n' "$dump" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  awk '/^\t\[/ {print $NF}' | sort | tr '\n' ' ')
if [ "$exports" != "clap_entry " ]; then
    echo "exports: $exports(expected: clap_entry)"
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
