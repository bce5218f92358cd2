#!/usr/bin/env bash
# Peak memory of vak create and vak sfx is bounded by the method, not by the
# payload: a 1 GiB file (sparse, so the test stays quick) stored, and packed
# with LZ by create and by sfx; incompressible data (packed, found not to
# shrink, stored); text at the best LZ level and under the PPM model.
# Each create reads its archive back before keeping it; that pass counts.
# Measured with GNU time, each archive checked afterwards.
#
#   memory.sh VAK WORKDIR
set -uo pipefail
vak=$1 work=$2 name=memory
source "$(dirname "$0")/lib.sh"
if [ ! -x /usr/bin/time ]; then
  echo "memory: /usr/bin/time (GNU time) is missing; scripts/setup.sh installs it"; exit 77
fi
rm -rf "$work"
mkdir -p "$work/huge" "$work/random" "$work/text"
cd "$work"
truncate -s 1G huge/zero.bin
head -c 64000000 /dev/urandom >random/r.bin
python3 - <<'PY'
import random
random.seed(7)
words = [''.join(random.choice('etaoinshrdlucmfwypvbgkjqxz') for _ in range(random.randint(2, 9))) for _ in range(20000)]
with open('text/t.txt', 'w') as f:
    size = 0
    while size < 24_000_000:
        line = ' '.join(random.choice(words) for _ in range(12)) + '\n'
        f.write(line)
        size += len(line)
PY
fake_module module.bin

peak() {  # LIMIT_MIB DESCRIPTION COMMAND...: runs it, checks exit 0 and the peak
  local limit=$1 what=$2; shift 2
  /usr/bin/time -v "$@" >/dev/null 2>time.txt
  local rc=$? kib
  kib=$(sed -n 's/.*Maximum resident set size (kbytes): //p' time.txt)
  check "$what: exit code 0 (got $rc)" test $rc -eq 0
  check "$what: peak $((kib / 1024)) MiB, below $limit MiB" test "$kib" -lt $((limit * 1024))
  echo "memory: $what: $((kib / 1024)) MiB"
}
peak 16 "create -m0, 1 GiB" "$vak" create -q -m0 stored.vak huge
peak 64 "create -m1 (LZ), 1 GiB" "$vak" create -q -m1 lz.vak huge
peak 64 "sfx (solid LZ -m3), 1 GiB" "$vak" sfx -q -o setup.exe --module module.bin --script /dev/null huge/
peak 64 "create -m5, incompressible 64 MB" "$vak" create -q -m5 random.vak random
peak 64 "create -m5 (LZ, best level), text" "$vak" create -q -m5 text5.vak text
# PPM: the model while packing; reading the archive back (as the installer
# reads it) takes the model again with the decoder's 8 MiB window ring.
peak $((16 + 16)) "create -mc ppm --ppm-mem=16, text" "$vak" create -q -mc ppm --ppm-mem=16 ppm.vak text
for a in stored.vak lz.vak setup.exe random.vak text5.vak ppm.vak; do
  check "$a tests OK" "$vak" t -q $a
done
check "the 1 GiB entry keeps its size" python3 -c '
import json, subprocess, sys
d = json.loads(subprocess.run([sys.argv[1], "list", "--json", "lz.vak"], capture_output=True).stdout)
sys.exit([e["size"] for e in d["entries"] if e["type"] == "file"] != [1 << 30])' "$vak"
finish "peak memory stays within the method's bound whatever the payload"
