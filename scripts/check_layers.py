#!/usr/bin/env python3
"""Checks that every #include of the sources points down the layers.

    scripts/check_layers.py [ROOT]

The program is built in layers, from the ground up:

    runtime              support/             memory, arrays, strings, code pages, names
    platform             platform/            the only door to the operating system
    pure transforms      crypt/ unpack/       CRC, SHA-1, AES, key derivation; decoders
    files and reporting  io/                  DiskFile, reporter, user hooks, texts
    container            archive/             headers, comment, volumes, packed data
    extraction           extract/             the run, overwrite, metadata, masks
    installer            script/ ui/ app/     script, dialogs, start dialog, run flow
    tools                tools/               vak and the encoders

A file may include its own folder and the folders its layer lists below;
nothing else. The table says more than "lower layers": the runtime stands
on nothing of ours (the system services it needs are declared in
support/system.h and implemented by the platform); the transforms see only
the runtime, so a decoder can be built, tested and fuzzed without files,
reports or windows; and inside the installer, script/ comes before ui/,
which comes before app/. Tests, benchmarks and fuzz targets sit on top and
are not checked.

Prints one line per crossing and exits 1 when there is any, 0 otherwise.
"""
import os
import re
import sys

RUNTIME = {"support"}
PLATFORM = RUNTIME | {"platform"}
TRANSFORMS = RUNTIME | {"crypt", "unpack"}
FILES_AND_REPORTING = PLATFORM | TRANSFORMS | {"io", "resources"}
CONTAINER = FILES_AND_REPORTING | {"archive"}
EXTRACTION = CONTAINER | {"extract"}
SCRIPT = EXTRACTION | {"script"}
UI = SCRIPT | {"ui"}
APP = UI | {"app"}

# folder -> the folders its files may include
ALLOWED = {
    "support": RUNTIME,
    "platform": PLATFORM | {"resources"},
    "crypt": TRANSFORMS,
    "unpack": TRANSFORMS,
    "io": FILES_AND_REPORTING,
    "archive": CONTAINER,
    "extract": EXTRACTION,
    "script": SCRIPT,
    "ui": UI,
    "app": APP,
    "tools": APP | {"tools"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE = re.compile(r"\.(c|cc|cpp|h|hpp|inc|def)$")


def check(root):
    crossings = []
    for folder, allowed in sorted(ALLOWED.items()):
        top = os.path.join(root, folder)
        for base, _, files in os.walk(top):
            for name in sorted(files):
                if not SOURCE.search(name):
                    continue
                path = os.path.join(base, name)
                rel = os.path.relpath(path, root)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = m.group(1)
                        if "/" not in target:
                            continue  # a file of the same folder, or a system header
                        layer = target.split("/", 1)[0]
                        if layer not in allowed:
                            crossings.append(f"{rel}:{number}: includes {target} ({folder}/ may include "
                                             f"{', '.join(sorted(allowed))})")
    return crossings


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    crossings = check(os.path.abspath(root))
    for line in crossings:
        print(line)
    if crossings:
        print(f"check_layers: {len(crossings)} include(s) point up a layer", file=sys.stderr)
        return 1
    print("check_layers: every include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
