#!/usr/bin/env bash
# Prints the size of a built module; the size of the release (i686) module
# is a tracked figure.
set -euo pipefail
f=${1:-build/mingw32/quovexsfx.exe}
size=$(stat -c %s "$f")
echo "module size: $size bytes ($f)"
