#!/usr/bin/env bash
# The README's "Build your first installer" walkthrough as a newcomer runs
# it: every shell block between the walkthrough markers, in order, in an
# empty scratch folder, with vak on PATH and QUOVEX_SRC naming the checkout
# (as step 1 sets them). The steps read README.md's own files only: the
# sample author files docs/walkthrough/app.ico, logo.png and logo@2x.png,
# which step 4 copies in. VAK_MODULE may name the module (each MinGW test
# tree gives its own). The Wine scenario product.walkthrough then runs the
# installer made here.
#
#   walkthrough.sh README VAK_DIR WORKDIR
set -euo pipefail
readme=$1 vakdir=$(cd "$2" && pwd) work=$3
rm -rf "$work"
mkdir -p "$work"
awk '/<!-- walkthrough-begin -->/{on=1; next} /<!-- walkthrough-end -->/{on=0}
     on && /^```sh$/{code=1; next} code && /^```$/{code=0; next} code' "$readme" >"$work/steps.sh"
[ -s "$work/steps.sh" ] || { echo "walkthrough: no steps found in $readme" >&2; exit 1; }
src=$(cd "$(dirname "$readme")" && pwd)
cd "$work"
PATH="$vakdir:$PATH" QUOVEX_SRC="$src" bash -euo pipefail steps.sh
[ -f MyAppSetup.exe ] || { echo "walkthrough: no MyAppSetup.exe made" >&2; exit 1; }
echo "walkthrough: $(grep -c . steps.sh) command lines ran; MyAppSetup.exe made"
