#!/bin/sh
# Checks the built VST 3 bundle: the folder layout hosts check (Contents/x86_64-linux/<stem>.so,
# Contents/Resources/moduleinfo.json), the dynamic symbol table defines exactly GetPluginFactory,
# ModuleEntry and ModuleExit, every symbol resolves at load time, and every library it needs comes
# from a Debian package.
set -eu
bundle=$1
status=0
module="$bundle/Contents/x86_64-linux/$(basename "$bundle" .vst3).so"
[ -f "$module" ] || { echo "no module at $module"; exit 1; }
[ -f "$bundle/Contents/Resources/moduleinfo.json" ] || { echo "no Contents/Resources/moduleinfo.json"; status=1; }
symbols=$(nm -D --defined-only "$module" | awk '{print $2 " " $3}' | sort | tr '\n' ' ')
if [ "$symbols" != "T GetPluginFactory T ModuleEntry T ModuleExit " ]; then
    echo "defined dynamic symbols: $symbols (expected: T GetPluginFactory T ModuleEntry T ModuleExit)"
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
