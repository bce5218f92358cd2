#!/usr/bin/env bash
# Round trips on real trees: a fixed slice of this machine's /usr/include
# (12 MiB) and of /usr/share/doc (24 MiB), the first files in sorted order,
# so the same machine gives the same slice, packed at -m1, -m3, -m5, -m5
# --no-solid, -mc auto and -mc ppm, then tested (vak t), extracted and
# compared with diff -r. The documentation slice holds compressed files
# that a solid stream stores and takes back, after more than a window of
# text: the path on which -m4/-m5 once wrote archives they could not give
# back.
#
#   roundtrip.sh VAK WORKDIR
set -uo pipefail
vak=$1 work=$2 name=roundtrip
source "$(dirname "$0")/lib.sh"
rm -rf "$work"
mkdir -p "$work"
cd "$work"

# Copies regular files of SRC in sorted path order into DST until BYTES.
python3 - <<'PY'
import os, shutil
def take(src, dst, budget):
    total = 0
    for base, dirs, names in os.walk(src):
        dirs.sort()
        for n in sorted(names):
            path = os.path.join(base, n)
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            size = os.path.getsize(path)
            if total + size > budget:
                continue
            out = os.path.join(dst, os.path.relpath(path, src))
            os.makedirs(os.path.dirname(out), exist_ok=True)
            try:
                shutil.copyfile(path, out)
            except OSError:
                continue
            total += size
            if total > budget * 0.98:
                return
take("/usr/include", "include", 12 << 20)
take("/usr/share/doc", "doc", 24 << 20)
PY

for tree in include doc; do
  if [ -z "$(ls -A "$tree" 2>/dev/null)" ]; then
    echo "roundtrip: /usr/$tree has no files to take"; fail=1; continue
  fi
  while read -r label options; do
    archive="$tree-$label.vak"
    # shellcheck disable=SC2086
    expect 0 "" "$vak" create -q --allow-case-clash $options "$archive" "$tree/"
    expect 0 "" "$vak" t -q "$archive"
    rm -rf out
    expect 0 "" "$vak" x -q "$archive" out
    check "$tree $label: the extracted tree equals the input" diff -r "$tree" out
    echo "roundtrip: $tree $label: $(stat -c %s "$archive") bytes"
  done <<'LEVELS'
m1 -m1
m3 -m3
m5 -m5
m5-no-solid -m5 --no-solid
auto -mc auto
ppm -mc ppm
LEVELS
done
finish "real trees come back byte for byte at every level and coder"
