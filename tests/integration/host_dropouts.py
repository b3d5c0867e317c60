#!/usr/bin/env python3
"""Counts the blocks a host's export lost: 1024-frame blocks that are digital silence in every channel
of the export while the input has signal there (above -80 dBFS).

    host_dropouts.py EXPORT.wav INPUT.wav    prints the count; exit 0

The de-esser only divides its input by a gain it bounds, so it never turns signal into exact zeros:
such a block is the host's (Ardour's export, starved of processor time, delivers silence where its
disk reader had not read the region yet), not the plug-in's. Both files are read through sox as
32-bit floats and must have the same channel count."""
import array
import subprocess
import sys

BLOCK = 1024
SIGNAL = 10 ** (-80 / 20)


def samples(path):
    channels = int(subprocess.run(["soxi", "-c", path], capture_output=True, text=True, check=True).stdout)
    raw = subprocess.run(["sox", path, "-t", "f32", "-"], capture_output=True, check=True).stdout
    data = array.array("f")
    data.frombytes(raw)
    return data, channels


def main():
    exported, channels = samples(sys.argv[1])
    original, original_channels = samples(sys.argv[2])
    if channels != original_channels:
        sys.exit(f"{sys.argv[1]} has {channels} channels, {sys.argv[2]} {original_channels}")
    step = BLOCK * channels
    lost = 0
    for start in range(0, min(len(exported), len(original)), step):
        out = exported[start:start + step]
        into = original[start:start + step]
        if all(v == 0.0 for v in out) and max(abs(v) for v in into) > SIGNAL:
            lost += 1
    print(lost)


main()
