#!/usr/bin/env bash
# What `vak create` and `vak sfx` make of their inputs, and their defaults:
# links stored as what they point to; a dangling link, a link loop, a pipe
# (and, for a user who cannot read it, an unreadable file) skipped with the
# reason and exit code 1, fatal with --strict; -x leaves things out; names
# that collide on Windows refused; FOLDER/ stores the folder's contents;
# a compressed solid archive by default, entries that do not shrink
# stored; the same archive from create and from sfx.
#
#   inputs.sh VAK WORKDIR
set -uo pipefail
vak=$1 work=$2 name=inputs
source "$(dirname "$0")/lib.sh"
rm -rf "$work"
mkdir -p "$work/app/sub" "$work/app/build" "$work/app/sub/build"
cd "$work"
echo "first" >app/a.txt
seq 1 30000 >app/sub/b.txt
echo "object" >app/sub/x.o
echo "top build" >app/build/out.txt
echo "deep build" >app/sub/build/out.txt
head -c 200000 /dev/urandom >app/random.bin
ln -s a.txt app/link-to-a
ln -s sub app/link-to-sub
ln -s nowhere app/dangling
ln -s .. app/sub/loop
mkfifo app/pipe
names() { "$vak" list --json "$1" | python3 -c '
import json, sys
for e in json.load(sys.stdin)["entries"]: print(e["name"])'; }

# Skipped with the reason, the rest stored, exit code 1.
expect 1 "skipping app/dangling: dangling symbolic link \(to nowhere\)" "$vak" create all.vak app
check "a link loop is skipped" grep -q "skipping app/sub/loop: symbolic link loop" err.txt
check "a pipe is skipped" grep -q "skipping app/pipe: not a file or folder" err.txt
names all.vak >names.txt
check "a link to a file is stored as the file" grep -qx 'app\\link-to-a' names.txt
check "a link to a folder is stored as the folder" grep -qx 'app\\link-to-sub\\b.txt' names.txt
"$vak" x -q all.vak out
check "the link's data is the target's" cmp -s app/a.txt out/app/link-to-a
expect 6 "--strict" "$vak" create --strict strict.vak app
check "--strict leaves no archive" test ! -e strict.vak
if [ "$(id -u)" -ne 0 ]; then  # root reads everything
  mkdir locked && echo secret >locked/file && chmod 000 locked/file
  expect 1 "skipping locked/file: Permission denied" "$vak" create locked.vak locked
fi
rm app/dangling app/sub/loop app/pipe

# -x: a mask without a folder part matches in every folder (as in vak x),
# a leading '/' anchors it at the top, a mask with a folder part starts
# at the top.
expect 0 "" "$vak" create -x '*.o' -x /build -x sub/b.txt x.vak app/
names x.vak >names.txt
check "-x *.o" bash -c '! grep -q "x\.o$" names.txt'
check "-x /build: the top folder" bash -c '! grep -q "^build" names.txt && grep -qx "sub.build.out.txt" names.txt'
check "-x sub/b.txt" bash -c '! grep -qx "sub.b\.txt" names.txt && grep -qx "link-to-sub.b\.txt" names.txt'
expect 0 "" "$vak" create -x '*/build' x2.vak app/
names x2.vak >names.txt
check "-x */build: the folders of that name below the top" bash -c '! grep -q "sub.build" names.txt && grep -qx build names.txt'
expect 0 "" "$vak" create -x build -x x.o x3.vak app/
names x3.vak >names.txt
check "-x build: every folder of that name" bash -c '! grep -q "build" names.txt && grep -qx "sub.b.txt" names.txt'
check "-x x.o: the file in a folder below" bash -c '! grep -q "x\.o$" names.txt'

# Names that collide.
mkdir -p cc && echo 1 >cc/Index.html && echo 2 >cc/index.html
expect 2 "differ only in case" "$vak" create cc.vak cc
check "no archive for names that differ in case" test ! -e cc.vak
expect 0 "" "$vak" create --allow-case-clash cc.vak cc
expect 2 "stored twice" "$vak" create twice.vak app/a.txt app/a.txt

# Names Windows cannot hold are stored, each with a warning that says what
# the installer will make of it (exit code 1); --strict refuses them.
mkdir -p win/sub
printf 'x' | tee 'win/back\slash.txt' 'win/colon:star*q?.txt' 'win/trailing dot.' 'win/trailing space ' \
  win/NUL.txt win/sub/com1 $'win/bad\xffutf8.txt' $'win/tab\there.txt' 'win/a.b.c .txt' >/dev/null
expect 1 "" "$vak" create win.vak win
while IFS='|' read -r shown why; do
  check "warns about $shown" grep -qF "warning: $shown: $why" err.txt
done <<'EOF2'
win/back\slash.txt|'\' separates folders on Windows
win/colon:star*q?.txt|Windows does not allow ':' '*' '?' in a name
win/tab\x09here.txt|Windows does not allow 0x09 in a name
win/trailing dot.|the name ends in a dot
win/trailing space |the name ends in a space
win/NUL.txt|the name is a device on Windows
win/sub/com1|the name is a device on Windows
win/bad\xFFutf8.txt|the name is not UTF-8
EOF2
check "a name Windows holds gets no warning" bash -c '! grep -q "a\.b\.c" err.txt'
check "the summary counts them" grep -q "; 8 names Windows cannot hold" out.txt
expect 2 "--strict" "$vak" create --strict winstrict.vak win
check "--strict: no archive with such names" test ! -e winstrict.vak
rm -rf win

# FOLDER/: the folder's contents, in create and in sfx alike.
fake_module module.bin
expect 0 "" "$vak" create contents.vak app/
names contents.vak >names.txt
check "FOLDER/ stores no folder name" bash -c "grep -qx a.txt names.txt && ! grep -q '^app' names.txt"

# Defaults: solid and compressed; what does not shrink is stored; no entry
# grows in any mode. The text is longer than the first stretch on which a
# long entry is judged.
seq 1 400000 >text.txt
cp app/random.bin random.bin
for opts in "" "--no-solid" "-mc ppm" "-p secret" "-m5 -v 100k"; do
  rm -f def*.vak
  "$vak" create -q $opts def.vak text.txt random.bin app/a.txt
  first=def.vak; [ -e def.part1.vak ] && first=def.part1.vak
  "$vak" list --json -psecret $first >list.json
  check "[$opts] no entry larger than its data" python3 -c '
import json, sys
entries = json.load(open("list.json"))["entries"]
sys.exit(any(e["packedSize"] > (e["size"] + 15) // 16 * 16 for e in entries))'
  check "[$opts] the random file is stored" python3 -c '
import json, sys
e = [e for e in json.load(open("list.json"))["entries"] if e["name"] == "random.bin"][0]
sys.exit(e["method"] != "store")'
  check "[$opts] text is compressed" python3 -c '
import json, sys
e = [e for e in json.load(open("list.json"))["entries"] if e["name"] == "text.txt"][0]
sys.exit(e["method"] != "compressed")'
  rm -rf defout && "$vak" x -q -psecret $first defout
  check "[$opts] extracts as it was" bash -c "cmp -s text.txt defout/text.txt && cmp -s random.bin defout/random.bin"
done
"$vak" create -q -y def.vak text.txt
check "the default archive is solid" python3 -c '
import json, subprocess, sys
d = json.loads(subprocess.run([sys.argv[1], "list", "--json", "def.vak"], capture_output=True).stdout)
sys.exit(not d["flags"]["solid"] or d["entries"][0]["level"] != 3)' "$vak"

# create and sfx build the same archive from the same options.
printf 'Path=App\r\nOverwrite=1\r\n' >setup.txt
export SOURCE_DATE_EPOCH=1700000000
for opts in "" "-m5 --no-solid -x *.o" "-mc ppm"; do
  rm -f c.exe s.exe
  "$vak" create -q $opts --sfx=module.bin -z setup.txt c.exe app/
  "$vak" sfx -q $opts --module module.bin --script setup.txt -o s.exe app/
  check "[$opts] vak create --sfx and vak sfx give the same installer" cmp -s c.exe s.exe
done
# The order of a solid archive: folders first, then the files by
# extension, then name; identical files next to each other, the copy of
# an incompressible file a few bytes (it is not stored, which would take
# the first one out of the window). A non-solid archive keeps the order
# given.
mkdir -p order/a order/z
head -c 150000 /dev/urandom >order/a/one.bin
cp order/a/one.bin order/z/same.bin
echo text >order/a/b.txt
echo text2 >order/z/a.txt
echo data >order/m.dat
"$vak" create -q -m3 ordered.vak order
names ordered.vak >order.txt
check "solid: folders first, then by extension and name, copies together" diff - order.txt <<'ORDER'
order
order\a
order\z
order\a\one.bin
order\z\same.bin
order\m.dat
order\z\a.txt
order\a\b.txt
ORDER
check "solid: the identical copy costs a few bytes" test "$(stat -c %s ordered.vak)" -lt 153000
"$vak" x -q ordered.vak ordered-out
check "solid: both copies come back" cmp -s order/a/one.bin ordered-out/order/z/same.bin
"$vak" create -q -m3 --no-solid unordered.vak order
check "not solid: the order given" test "$(names unordered.vak | sed -n 3p)" = 'order\a\b.txt'

finish "links, skipped inputs, -x, colliding names, FOLDER/, the solid order and the defaults as documented"
