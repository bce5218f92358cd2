#!/usr/bin/env bash
# Runs every test on this machine: installs what is missing, builds the
# native tree (tools and unit tests), the MinGW x86_64 module and the i686
# release module (built and size-checked only: this kernel cannot execute
# 32-bit code), a short fuzz run, then the Wine scenarios with the signing,
# walkthrough and packaging tests. Ends with one summary line.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)
logdir="$root/build/test-logs"
mkdir -p "$logdir"

step() { printf '\n==== %s\n' "$*"; }

# Every #include points down the layers (HACKING.md); a crossing fails at once.
step "layer check"
python3 scripts/check_layers.py

step "native build"
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"

step "native unit tests"
set +e
ctest --preset native -j "$jobs" 2>&1 | tee "$logdir/native.log"
native_rc=${PIPESTATUS[0]}
set -e

# A few seconds per fuzz target over the seed corpus: the decoders, the
# archive walk, the script, catalog, HTML and name routines under ASan/UBSan.
step "fuzz smoke run"
set +e
fuzz/run --smoke 2>&1 | tee "$logdir/fuzz.log"
fuzz_rc=${PIPESTATUS[0]}
set -e

step "MinGW x86_64 build (the module run under Wine)"
cmake --preset mingw64 >/dev/null
cmake --build --preset mingw64 -j "$jobs"

# Built before the scenarios: the packaging test puts it in the .deb.
step "MinGW i686 build (the release module)"
cmake --preset mingw32 >/dev/null
cmake --build --preset mingw32 -j "$jobs"
scripts/module_size.sh build/mingw32/quovexsfx.exe

step "Wine scenarios, signing, README walkthrough and packaging"
set +e
ctest --preset mingw64 2>&1 | tee "$logdir/wine.log"
wine_rc=${PIPESTATUS[0]}
set -e

# One closing line over both ctest runs.
count() { sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1 \2/p' "$1" | tail -1; }
read -r nf nt _ <<<"$(count "$logdir/native.log") 0 0"
read -r wf wt _ <<<"$(count "$logdir/wine.log") 0 0"
failed=$(( ${nf:-0} + ${wf:-0} + (fuzz_rc != 0) ))
total=$(( ${nt:-0} + ${wt:-0} + 1 ))
echo
echo "tests: $(( total - failed )) passed, $failed failed"
[ "$native_rc" -eq 0 ] && [ "$wine_rc" -eq 0 ] && [ "$fuzz_rc" -eq 0 ] && [ "$failed" -eq 0 ]
