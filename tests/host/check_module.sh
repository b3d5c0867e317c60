#!/bin/sh
# Checks a built plug-in module: the dynamic symbol table defines only VSTPluginMain and main, and
# every library it needs resolves to a file that a Debian package installed.
set -eu
module=$1
status=0
symbols=$(nm -D --defined-only "$module" | awk '{print $NF}' | sort | tr '\n' ' ')
if [ "$symbols" != "VSTPluginMain main " ]; then
    echo "defined dynamic symbols: $symbols (expected: VSTPluginMain main)"
    status=1
fi
if undefined=$(ldd -r "$module" 2>&1 | grep -i 'undefined symbol'); then
    echo "unresolved: $undefined"
    status=1
fi
for lib in $(ldd "$module" | awk '/=>/ {print $3}'); do
    real=$(readlink -f "$lib")
    if ! dpkg -S "$real" >/dev/null 2>&1 && ! dpkg -S "$lib" >/dev/null 2>&1; then
        echo "not from a Debian package: $lib ($real)"
        status=1
    fi
done
if ldd "$module" | grep -q 'not found'; then
    ldd "$module"
    status=1
fi
[ $status -eq 0 ] && echo "exports: $symbols; libraries: $(ldd "$module" | awk '/=>/ {print $1}' | tr '\n' ' ')"
exit $status
