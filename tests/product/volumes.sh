#!/usr/bin/env bash
# Volume sets as a user meets them: x and t of a later volume point to the
# first one instead of decoding from the middle; a missing volume is named;
# an installer split into volumes is named by its first volume in the
# summary (and a test of the name given says where the set begins); the
# joining form makes an installer that finds the rest of the set.
#
#   volumes.sh VAK WORKDIR
set -uo pipefail
vak=$1 work=$2 name=volumes
source "$(dirname "$0")/lib.sh"
rm -rf "$work"
mkdir -p "$work/app"
cd "$work"
# The module in front of an installer; any file does for these checks.
module=module.bin
fake_module "$module"
seq 1 200000 >app/a.txt
head -c 150000 /dev/urandom >app/r.bin
seq 7 150000 >app/c.txt
"$vak" create -q -v 100k set.vak app
"$vak" create -q -v 100k --no-solid ns.vak app
"$vak" create -q -v 100k --old-numbering old.vak app

# A later volume: one line naming the first, nothing extracted.
while IFS='|' read -r cmd first; do
  rm -rf out
  expect 2 "is not the first volume of its set: start from $first" "$vak" $cmd
  check "$cmd: one line" test "$(wc -l <err.txt)" -eq 1
  check "$cmd: nothing extracted" test ! -e out
done <<'EOF2'
x set.part2.vak out|set.part1.vak
t set.part3.vak|set.part1.vak
x ns.part2.vak out|ns.part1.vak
t old.v00|old.vak
EOF2

# A missing volume is named.
mv set.part3.vak moved.bin
expect 3 "The required volume is absent: .*set.part3.vak" "$vak" t set.part1.vak
mv moved.bin set.part3.vak

# An installer in volumes: the summary names the file written.
expect 0 "" "$vak" sfx -v 100k -o Setup.exe --module "$module" --script /dev/null app/
check "the summary names the first volume" grep -Eq "^Setup.part1.exe: .* in [0-9]+ volumes" out.txt
check "no Setup.exe is claimed" test ! -e Setup.exe
expect 6 "Cannot open Setup.exe: .*the set begins with Setup.part1.exe" "$vak" t Setup.exe
expect 0 "" "$vak" t Setup.part1.exe

# The joining form: the installer must be named so that the module finds
# the next volume from its own name (set.part1.exe -> set.part2.vak).
expect 2 "set.exe would look for its next volume as .*name it set.part1.exe" "$vak" sfx "$module" set.part1.vak set.exe
check "no installer under a name that loses the set" test ! -e set.exe
expect 2 "set.part2.vak is not the first volume" "$vak" sfx "$module" set.part2.vak set2.exe
expect 0 "" "$vak" sfx "$module" set.part1.vak set.part1.exe
expect 0 "" "$vak" t set.part1.exe
expect 0 "" "$vak" sfx "$module" old.vak old.exe
expect 0 "" "$vak" t old.exe
finish "later volumes, missing volumes and split installers point to the right file"
