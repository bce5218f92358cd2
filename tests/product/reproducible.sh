#!/usr/bin/env bash
# Reproducible archives and installers: the same inputs and options give
# byte-identical output. The tree is made twice, the second time with other
# (later) modification times and another creation order; SOURCE_DATE_EPOCH
# caps both to the same times. Covers `vak create` (LZ, solid, volumes)
# and `vak sfx` with a script, a title and a catalog.
#
#   reproducible.sh VAK WORKDIR
set -euo pipefail
vak=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
cd "$work"
python3 "$here/fake_module.py" module.bin --checksum   # stands for the module
printf 'Path=MyApp\r\n' >setup.txt
printf '3f75c3f0="Volume suivant"\r\n' >catalog.txt
head -c 70000 /dev/urandom >random.bin

make_tree() {  # $1 folder, $2 reversed creation order
  mkdir -p "$1/app/docs" "$1/app/empty"
  local files=(app/readme.txt app/docs/manual.txt app/docs/random.bin)
  [ "$2" = reversed ] && files=(app/docs/random.bin app/docs/manual.txt app/readme.txt)
  for f in "${files[@]}"; do
    case $f in
      *readme.txt) echo "read me" >"$1/$f" ;;
      *manual.txt) seq 1 5000 >"$1/$f" ;;
      *random.bin) cp random.bin "$1/$f" ;;
    esac
  done
}
make_tree one forward
touch -d "2024-05-06 07:08:09" one/app/readme.txt
make_tree two reversed
touch -d "2030-01-01 00:00:00" two/app/docs/manual.txt

export SOURCE_DATE_EPOCH=1700000000   # 2023-11-14: every file above is later
for t in one two; do
  (cd $t && "$vak" create -m3 --solid -- ../$t.vak app >/dev/null)
  (cd $t && "$vak" create -m2 -v 40k -- ../$t-vol.vak app >/dev/null)
  "$vak" sfx -o $t.exe --module module.bin --script setup.txt --title "Same" \
    --catalog catalog.txt $t/app/ >/dev/null
done
fail=0
for pair in "one.vak two.vak" "one-vol.part1.vak two-vol.part1.vak" "one-vol.part2.vak two-vol.part2.vak" "one.exe two.exe"; do
  set -- $pair
  if ! cmp -s "$1" "$2"; then echo "reproducible: $1 and $2 differ" >&2; fail=1; fi
done
# Without the cap the later times are kept: the archives differ, so the
# comparison above is not vacuous.
unset SOURCE_DATE_EPOCH
(cd one && "$vak" create -m3 --solid -- ../one-free.vak app >/dev/null)
(cd two && "$vak" create -m3 --solid -- ../two-free.vak app >/dev/null)
if cmp -s one-free.vak two-free.vak; then
  echo "reproducible: different modification times gave the same archive" >&2; fail=1
fi
[ $fail -eq 0 ] && echo "reproducible: identical archives, volumes and installers"
exit $fail
