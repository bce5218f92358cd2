#!/usr/bin/env bash
# The README's "Build your first installer" walkthrough as a newcomer runs
# it: every shell block between the walkthrough markers, in order, in a
# folder holding only the sample author files of docs/walkthrough/ (icon
# and logos, which an author brings), with vak on PATH. VAK_MODULE may name
# the module (each MinGW test tree gives its own). The Wine scenario
# product.walkthrough then runs the installer made here.
#
#   walkthrough.sh README VAK_DIR WORKDIR
set -euo pipefail
readme=$1 vakdir=$(cd "$2" && pwd) work=$3
rm -rf "$work"
mkdir -p "$work"
awk '/<!-- walkthrough-begin -->/{on=1; next} /<!-- walkthrough-end -->/{on=0}
     on && /^```sh$/{code=1; next} code && /^```$/{code=0; next} code' "$readme" >"$work/steps.sh"
[ -s "$work/steps.sh" ] || { echo "walkthrough: no steps found in $readme" >&2; exit 1; }
cp "$(dirname "$readme")"/docs/walkthrough/* "$work"/
cd "$work"
PATH="$vakdir:$PATH" bash -euo pipefail steps.sh
[ -f MyAppSetup.exe ] || { echo "walkthrough: no MyAppSetup.exe made" >&2; exit 1; }
echo "walkthrough: $(grep -c . steps.sh) command lines ran; MyAppSetup.exe made"
