#!/usr/bin/env bash
# Selecting entries for vak x, t and list: names after the archive and the
# destination, -i and -x masks (repeatable), under the installer's own
# rules (any case, '/' or '\', a folder selects its contents), and a mask
# without a folder part, with or without wildcards, matching in every
# folder unless a leading '/' anchors it at the top.
#
#   selection.sh VAK WORKDIR
set -uo pipefail
vak=$1 work=$2 name=selection
source "$(dirname "$0")/lib.sh"
rm -rf "$work"
mkdir -p "$work/small/bash" "$work/small/docs" "$work/big"
cd "$work"
echo "rbash" >small/bash/RBASH
echo "bash readme" >small/bash/readme.txt
echo "docs" >small/docs/a.txt
echo "big" >big/b.txt
echo "top" >Top.TXT
"$vak" create -q sel.vak small big Top.TXT

# extract: arguments -> the files written
while IFS='|' read -r args want; do
  rm -rf out
  eval "\"\$vak\" x -q sel.vak out $args" 2>err.txt
  got=$(cd out 2>/dev/null && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')
  check "x $args: got '$got', want '$want'" test "$got" = "$want"
done <<'EOF'
small/bash/RBASH|small/bash/RBASH 
small/bash|small/bash/RBASH small/bash/readme.txt 
SMALL\\BASH\\rbash|small/bash/RBASH 
-i '*.txt'|Top.TXT big/b.txt small/bash/readme.txt small/docs/a.txt 
-x '*.txt'|small/bash/RBASH 
-i 'small/*' -x '*/docs'|small/bash/RBASH small/bash/readme.txt 
small -x small/bash|small/docs/a.txt 
big Top.TXT|Top.TXT big/b.txt 
-i readme.txt|small/bash/readme.txt 
-x rbash|Top.TXT big/b.txt small/bash/readme.txt small/docs/a.txt 
-x docs -x b.txt|Top.TXT small/bash/RBASH small/bash/readme.txt 
-i bash|small/bash/RBASH small/bash/readme.txt 
-i /Top.txt -i /readme.txt|Top.TXT 
-x ./bash -x /b.txt|Top.TXT big/b.txt small/bash/RBASH small/bash/readme.txt small/docs/a.txt 
b.txt|
EOF

# -o DIR: every argument after the archive is a name.
rm -rf out
"$vak" x -q -o out sel.vak big/b.txt Top.TXT
check "x -o DIR NAME NAME" test "$(cd out && find . -type f | sort | tr '\n' ' ')" = "./Top.TXT ./big/b.txt "

# test and list select alike.
expect 0 "" "$vak" t sel.vak small/docs
check "t NAME tests that entry alone" grep -q "^tested 1 file" out.txt
"$vak" list --json -x '*.txt' -x 'small/bash/*' sel.vak >list.json
check "list -x" python3 -c '
import json, sys
names = [e["name"] for e in json.load(open("list.json"))["entries"] if e["type"] == "file"]
sys.exit(names != [])'
"$vak" list --json sel.vak -i 'small/bash/*' >list.json
check "list -i" python3 -c '
import json, sys
names = sorted(e["name"] for e in json.load(open("list.json"))["entries"] if e["type"] == "file")
sys.exit(names != ["small\\bash\\RBASH", "small\\bash\\readme.txt"])'

# Nothing selected: a warning, exit code 1.
expect 1 "no entry of sel.vak matches" "$vak" x sel.vak out nothing.here
expect 1 "no entry of sel.vak matches" "$vak" list sel.vak -i '*.none'
expect 2 "-x needs a mask" "$vak" x sel.vak out -x
finish "names, -i and -x select the same entries in x, t and list"
