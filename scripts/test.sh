#!/usr/bin/env bash
# Runs every test on this machine: installs what is missing (32-bit Wine and
# the emulator for the i686 module included), builds the native tree (tools
# and unit tests) and runs its tests, checks that the README's "run alone"
# filters select tests, runs the unit tests again under AddressSanitizer and
# UBSan (the crash-only tests over hostile inputs mean something only
# there), a short fuzz run, the MinGW x86_64 module and the i686 release
# module with their Wine scenarios: every scenario, the signing, walkthrough
# and packaging tests against the i686 module, which runs under 32-bit Wine
# in the user-mode emulator (this kernel executes no 32-bit code), and the
# smoke set against the x86_64 one. Ends with one summary line.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/setup.sh
scripts/setup_i686.sh >/dev/null

jobs=$(nproc 2>/dev/null || echo 2)
# Wine scenarios wait more than they compute: four at a time (below).
wine_jobs=4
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
ctest --preset native --no-tests=error -j "$jobs" 2>&1 | tee "$logdir/native.log"
native_rc=${PIPESTATUS[0]}
set -e

# The README's commands for running one part alone must select the tests
# they name: each of its native `ctest -R` filters must list some.
step "README run-alone filters"
filters_rc=0
while IFS= read -r regex; do
  n=$(ctest --preset native -N -R "$regex" | sed -n 's/^Total Tests: //p')
  if [ "${n:-0}" -gt 0 ]; then
    echo "README filter '$regex': $n tests"
  else
    echo "README filter '$regex' selects no test"
    filters_rc=1
  fi
done < <(grep -o "ctest --preset native -R '[^']*'" README.md | sed "s/.*-R '\(.*\)'/\1/; s/\\\\|/|/g" |
         grep -v '<')

# The unit tests again with AddressSanitizer and UBSan (the tool's product
# scripts, already run above, are left out).
step "sanitizer build and unit tests"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
set +e
ctest --preset sanitize --no-tests=error -j "$jobs" -E '^vak\.' 2>&1 | tee "$logdir/sanitize.log"
sanitize_rc=${PIPESTATUS[0]}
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
step "MinGW i686 build (the release module and its scenarios)"
cmake --preset mingw32 >/dev/null
cmake --build --preset mingw32 -j "$jobs"
scripts/module_size.sh build/mingw32/quovexsfx.exe

# Both modules through every scenario do not fit into CI's time: the one
# users ship gets them all, the x86_64 one the smoke set (label "smoke").
# Scenarios run four at a time: each has its own working folder, the
# driver finds only its own module's windows, and a scenario spends most
# of its time waiting (program starts under Wine and the emulator), not
# on a core. The few that share a place in the prefix hold a lock.
step "Wine scenarios of the x86_64 module: the smoke set"
set +e
ctest --preset mingw64 --no-tests=error -j "$wine_jobs" -L smoke 2>&1 | tee "$logdir/wine.log"
wine_rc=${PIPESTATUS[0]}
set -e

step "Wine scenarios of the i686 release module under the emulator, signing, README walkthrough and packaging"
set +e
ctest --preset mingw32 --no-tests=error -j "$wine_jobs" 2>&1 | tee "$logdir/wine32.log"
wine32_rc=${PIPESTATUS[0]}
set -e

# One closing line over the four ctest runs, the filter check and the fuzz
# run.
count() { sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1 \2/p' "$1" | tail -1; }
read -r nf nt _ <<<"$(count "$logdir/native.log") 0 0"
read -r sf st _ <<<"$(count "$logdir/sanitize.log") 0 0"
read -r wf wt _ <<<"$(count "$logdir/wine.log") 0 0"
read -r vf vt _ <<<"$(count "$logdir/wine32.log") 0 0"
failed=$(( ${nf:-0} + ${sf:-0} + ${wf:-0} + ${vf:-0} + (filters_rc != 0) + (fuzz_rc != 0) ))
total=$(( ${nt:-0} + ${st:-0} + ${wt:-0} + ${vt:-0} + 2 ))
echo
echo "tests: $(( total - failed )) passed, $failed failed"
[ "$native_rc" -eq 0 ] && [ "$sanitize_rc" -eq 0 ] && [ "$wine_rc" -eq 0 ] && [ "$wine32_rc" -eq 0 ] &&
  [ "$filters_rc" -eq 0 ] && [ "$fuzz_rc" -eq 0 ] && [ "$failed" -eq 0 ]
