#!/usr/bin/env bash
# vak create and vak sfx read back what they wrote before it takes its
# name. A disk that flips a bit on the way (a preloaded fwrite,
# damage_write.c) stands for any fault between the coder and the file: the
# check finds it, the command ends with the internal-error code 4 and a
# request for a bug report, and neither the output nor a temporary file is
# left. --no-verify keeps such an archive, and vak t then finds the damage.
#
#   verify.sh VAK DAMAGE_WRITE_LIBRARY WORKDIR
set -uo pipefail
vak=$1 shim=$2 work=$3 name=verify
source "$(dirname "$0")/lib.sh"
rm -rf "$work"
mkdir -p "$work/in/sub"
cd "$work"
python3 -c '
import random
random.seed(3)
words = ["alpha", "beta", "gamma", "delta", "window", "match", "entry"]
for name in ["in/a.txt", "in/sub/b.txt"]:
    with open(name, "w") as f:
        f.write(" ".join(random.choice(words) for _ in range(40000)))'
fake_module module.bin

damaged() { DAMAGE_AT=$1 LD_PRELOAD="$shim" "${@:2}"; }

# The byte flipped lies in an entry's packed data, in the main header, in the
# data of an encrypted archive and in a later volume of a set.
while IFS='|' read -r what at output args; do
  [ -z "$what" ] && continue
  rm -f a.vak a.part*
  # shellcheck disable=SC2086
  expect 4 "internal error: .*cannot be read back.*report" damaged "$at" "$vak" create -q $args "$output" in
  check "$what: no output is left" test -z "$(ls -A | grep -v '^in$\|^module.bin$\|^out.txt$\|^err.txt$')"
done <<'CASES'
packed data, -m5|3000|a.vak|-m5
the main header|12|a.vak|-m3
encrypted data and headers|2000|a.vak|-m3 -hp secret
the third volume of a set|90000|a.vak|-m0 -v 40k
CASES

expect 4 "internal error" damaged 6000 "$vak" sfx -q -o setup.exe --module module.bin --script /dev/null in/
check "sfx: no installer is left" test ! -e setup.exe
check "sfx: no temporary file is left" test -z "$(ls setup.exe* 2>/dev/null)"

# Without the check the damage goes unseen until the archive is tested.
expect 0 "" damaged 3000 "$vak" create -q -m5 --no-verify kept.vak in
expect 3 "CRC failed" "$vak" t -q kept.vak

# A name the installer keeps for itself (__vak_...) is stored but never
# extracted, so never read back: a warning, and the archive is kept.
mkdir -p own && echo work >own/__vak_note.txt && echo data >own/data.txt
expect 0 "__vak_note.txt is stored, but no extraction takes it" "$vak" create -q own.vak own
check "the archive with a name of the installer's own is kept" test -s own.vak

# An undamaged archive passes its own check at every level.
for level in 0 1 3 5; do
  expect 0 "" "$vak" create -q -y -m$level good.vak in
done
finish "a damaged archive is never kept: exit 4, nothing left; --no-verify keeps it"
