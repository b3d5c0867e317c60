#!/bin/sh
# Checks the built CLAP module: the dynamic symbol table defines only clap_entry (a data symbol),
# every symbol resolves at load time, and every library it needs comes from a Debian package.
set -eu
module=$1
status=0
symbols=$(nm -D --defined-only "$module" | awk '{print $2 " " $3}' | sort | tr '\n' ' ')
if [ "$symbols" != "D clap_entry " ]; then
    echo "defined dynamic symbols: $symbols (expected: D clap_entry)"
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
[ $status -eq 0 ] && echo "exports: $symbols; libraries: $(ldd "$module" | awk '/=>/ {print $1}' | tr '\n' ' ')"
exit $status
