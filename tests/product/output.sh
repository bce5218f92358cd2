#!/usr/bin/env bash
# What the commands print: on a terminal a progress bar with bytes, rate
# and time left (create, sfx, x, t), in a pipe none; one summary line; -v a
# line per entry ("Skipping" for a file kept as existing); the summary
# counting only what is on disk; -q nothing but problems; names in UTF-8,
# also those the installer's code page lacks; `vak list --json` as one
# JSON document with every documented field; and the first volume of a set
# listing the whole set.
#
#   output.sh VAK WORKDIR
set -uo pipefail
vak=$1 work=$2 name=output
source "$(dirname "$0")/lib.sh"
rm -rf "$work"
mkdir -p "$work/app"
cd "$work"
seq 1 1000000 >app/big.txt
echo "café" >"app/café.txt"
echo "japanese" >"app/日本.txt"
fake_module module.bin
printf 'Path=App\r\nOverwrite=1\r\n' >setup.txt

# A terminal (script(1) provides one): the bar shows, then the summary.
if command -v script >/dev/null; then
  for cmd in "create -y tty.vak app" "sfx -y -o tty.exe --module module.bin --script setup.txt app/" \
             "x -y tty.vak ttyout" "t tty.vak"; do
    script -qc "'$vak' $cmd" /dev/null >tty.txt 2>&1
    # The rate and the time left show once there is a rate to tell (the
    # quick runs of x and t may end before).
    pattern='[0-9]+% \[[#.]+\] [0-9.]+ [KMG]?i?B / [0-9.]+ [KMG]?i?B'
    case $cmd in create* | sfx*) pattern="$pattern .*B/s .* left" ;; esac
    check "vak $cmd: progress with bytes (rate, time left)" grep -aqE "$pattern" tty.txt
    check "vak $cmd: a summary line after the bar" \
      grep -aqE $'\e\\[K(tty|extracted|tested).* in [0-9.:]+( s)?' tty.txt
  done
fi

# A pipe: no bar, and stdout holds only the summary.
expect 0 "" "$vak" create -y pipe.vak app
check "no progress in a pipe" bash -c "! grep -q \$'\\r' err.txt"
check "create: one summary line" bash -c "[ \$(wc -l <out.txt) -eq 1 ] && grep -q '^pipe.vak: 3 files, 1 folder' out.txt"
expect 0 "" "$vak" x -y pipe.vak pipeout
check "x: one summary line" grep -qx "extracted 3 files, 1 folder (.*) in .*" out.txt
check "no progress in a pipe (x)" bash -c "! grep -q \$'\\r' err.txt"

# -q: nothing on success; -v: a line per entry, in UTF-8.
expect 0 "" "$vak" x -q -y pipe.vak quiet
check "-q prints nothing" bash -c "[ ! -s out.txt ] && [ ! -s err.txt ]"
expect 0 "" "$vak" x -v -y pipe.vak verbose
check "-v names each entry" grep -qx 'app\\big.txt' out.txt
check "-v shows a name in UTF-8" grep -qx 'app\\café.txt' out.txt
check "-v shows a name the ANSI code page lacks" grep -qx 'app\\日本.txt' out.txt
expect 0 "" "$vak" x -v pipe.vak verbose
check "a file kept says Skipping" grep -qx 'Skipping app\\big.txt (exists)' out.txt
check "the summary counts it as skipped" grep -q "3 skipped" out.txt

# The summary counts what is on disk: not a file that failed its CRC (it
# is deleted), nor files and folders that could not be created (a file
# named app is in the way of the folder).
"$vak" create -q -m0 stored.vak app
python3 -c '
data = bytearray(open("stored.vak", "rb").read())
data[data.index(b"\n5000\n") + 1] ^= 0x01
open("damaged.vak", "wb").write(data)'
expect 3 "CRC failed in app.big.txt" "$vak" x -y damaged.vak damagedout
check "a file that failed its CRC is not counted" grep -q "^extracted 2 files, 1 folder (15 B)" out.txt
mkdir -p blocked && echo "in the way" >blocked/app
expect 9 "Cannot create folder app" "$vak" x stored.vak blocked
check "what could not be created is not counted" grep -q "^extracted 0 files (0 B)" out.txt
expect 0 "" "$vak" list pipe.vak
check "list shows UTF-8 names" grep -q 'app\\日本.txt$' out.txt

# list --json: every documented field, for an installer with a comment and
# for PPM, encrypted and volume-spanning entries.
mkdir -p set/app && cp app/café.txt app/日本.txt set/app/
seq 1 100000 >set/app/big.txt
(cd set && "$vak" create -q -y -mc ppm -p secret -v 100k --sfx=../module.bin -z ../setup.txt ../set.exe app)
expect 0 "" "$vak" list --json -psecret set.part1.exe
cp out.txt set.json
check "list --json of a first volume: the whole set, every field" python3 - <<'EOF'
import json, os, re, sys
d = json.load(open("set.json"))
assert d["moduleSize"] == os.path.getsize("module.bin"), d["moduleSize"]
assert len(d["volumes"]) > 1 and d["volumes"][0] == "set.part1.exe", d["volumes"]
assert d["flags"]["volume"] and d["flags"]["firstVolume"] and d["flags"]["solid"]
assert d["comment"].startswith("Path=App"), d["comment"]
assert d["complete"] is True
names = {e["name"]: e for e in d["entries"]}
assert set(names) == {"app", "app\\big.txt", "app\\café.txt", "app\\日本.txt"}, names.keys()
big = names["app\\big.txt"]
for key in ("size", "packedSize", "method", "level", "coder", "attributes", "attrib",
            "modified", "crc32", "encrypted", "solid", "volumes", "type"):
    assert key in big, key
assert big["coder"] == "PPM" and big["method"] == "compressed" and big["encrypted"] is True, big
assert big["volumes"] > 1, big
assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{7})?", big["modified"]), big["modified"]
assert re.fullmatch(r"[0-9A-F]{8}", big["crc32"])
assert names["app"]["type"] == "folder"
EOF
expect 0 "" "$vak" list --json set.part1.exe </dev/null
cp out.txt nopass.json
check "without the password the coder of an encrypted entry is unknown" python3 -c '
import json, sys
e = [e for e in json.load(open("nopass.json"))["entries"] if e["name"] == "app\\big.txt"][0]
sys.exit(e["coder"] is not None)'
expect 0 "" "$vak" list -psecret set.part1.exe
check "a text listing of the set shows the spanning entry once" \
  bash -c "[ \$(grep -c 'big.txt' out.txt) -eq 1 ] && grep -q 'PPM .*volumes.*big.txt' out.txt"
finish "progress, summary, -v, -q, UTF-8 names and list --json as documented"
