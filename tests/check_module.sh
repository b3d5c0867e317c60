#!/bin/sh
# Checks what a built plug-in module exports and imports, for an ELF module (Linux, any processor)
# or a Windows DLL (told apart by the file's first bytes):
#   check_module.sh [--objdump PROGRAM] MODULE SYMBOL[:data]...
# - exports: exactly the SYMBOLs (in any order); SYMBOL:data must be a data symbol (ELF: an object
#   in a data or bss section; a DLL's export table does not tell, so there the name is enough);
# - ELF: every symbol resolves at load time and every library it needs is a file of a Debian package;
# - DLL: it imports only DLLs of Windows itself (the C and C++ runtimes are linked in statically).
# PROGRAM is the objdump that reads the DLL (the cross toolchain's); ELF modules need nm and ldd.
# Each failed check prints a line saying which and why; the exit status is 1 then.
set -eu
objdump=objdump
if [ "${1:-}" = --objdump ]; then
    objdump=$2
    shift 2
fi
[ $# -ge 2 ] || { echo "usage: $0 [--objdump PROGRAM] MODULE SYMBOL[:data]..." >&2; exit 2; }
module=$1
shift
[ -f "$module" ] || { echo "no module at $module" >&2; exit 1; }
status=0
fail() {
    echo "FAIL: $*"
    status=1
}
# The expected names, sorted, on one line.
expected=$(for s in "$@"; do echo "${s%:data}"; done | sort | tr '\n' ' ')

if [ "$(head -c 2 "$module")" = MZ ]; then
    dump=$("$objdump" -p "$module")
    exports=$(printf '%s\n' "$dump" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
        awk '/^\t\[/ {print $NF}' | sort | tr '\n' ' ')
    [ "$exports" = "$expected" ] || fail "exports: ${exports:-nothing }(expected: $expected)"
    imports=$(printf '%s\n' "$dump" | awk '/DLL Name:/ {print $3}' | tr '[:upper:]' '[:lower:]' | sort | tr '\n' ' ')
    for dll in $imports; do
        case "$dll" in
        kernel32.dll | user32.dll | gdi32.dll | gdiplus.dll | ole32.dll | shell32.dll | msvcrt.dll | advapi32.dll) ;;
        *) fail "imports $dll, which is not a DLL of Windows" ;;
        esac
    done
    [ $status -eq 0 ] && echo "exports: $exports; imports: $imports"
    exit $status
fi

symbols=$(nm -D --defined-only "$module" | awk '{print $NF}' | sort | tr '\n' ' ')
[ "$symbols" = "$expected" ] || fail "defined dynamic symbols: ${symbols:-none }(expected: $expected)"
for s in "$@"; do
    case "$s" in
    *:data)
        name=${s%:data}
        kind=$(nm -D --defined-only "$module" | awk -v n="$name" '$NF == n {print $(NF - 1)}')
        case "$kind" in
        D | B | R | d | b | r) ;;
        *) fail "$name is not a data symbol (nm type: ${kind:-missing})" ;;
        esac
        ;;
    esac
done
if undefined=$(ldd -r "$module" 2>&1 | grep -i 'undefined symbol'); then
    fail "unresolved at load time: $undefined"
fi
if ldd "$module" | grep -q 'not found'; then
    fail "a library it needs is missing: $(ldd "$module" | grep 'not found' | tr '\n' ' ')"
fi
for lib in $(ldd "$module" | awk '/=>/ && $3 ~ /^\// {print $3}'); do
    real=$(readlink -f "$lib")
    if ! dpkg -S "$real" >/dev/null 2>&1 && ! dpkg -S "$lib" >/dev/null 2>&1; then
        fail "needs $lib ($real), which no Debian package installed"
    fi
done
[ $status -eq 0 ] && echo "exports: $symbols; libraries: $(ldd "$module" | awk '/=>/ {print $1}' | tr '\n' ' ')"
exit $status
