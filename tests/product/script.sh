#!/usr/bin/env bash
# The installer script is checked before anything is built (vak sfx and
# vak create -z): errors with their line numbers stop the build, warnings
# do not; a catalog that is no catalog is refused. The reference pages
# cover the language and the tool: every keyword in docs/script.md and in
# the man page, every option of every command's --help in the man page,
# and the exit codes of `vak --help` in both.
#
#   script.sh VAK WORKDIR DOCS_DIR
set -uo pipefail
vak=$1 work=$2 docs=$(cd "$3" && pwd) name=script
source "$(dirname "$0")/lib.sh"
rm -rf "$work"
mkdir -p "$work/app"
cd "$work"
echo "payload" >app/readme.txt
fake_module module.bin

# script (printf format) | exit code | stderr pattern
while IFS='|' read -r script code pattern; do
  printf "$script" >s.txt
  for how in sfx create; do
    rm -f out.exe
    if [ $how = sfx ]; then
      expect "$code" "$pattern" "$vak" sfx -o out.exe --module module.bin --script s.txt app/
    else
      expect "$code" "$pattern" "$vak" create --sfx=module.bin -z s.txt out.exe app/
    fi
    if [ "$code" -ne 0 ]; then check "$how [$script]: nothing built" test ! -e out.exe; fi
  done
done <<'EOF'
Pth=My App\r\nOverwrite=1\r\n|2|s.txt:1: unknown keyword "Pth" \(did you mean Path\?\)
Overwrite=1\r\nSilnet\r\n|2|s.txt:2: unknown keyword "Silnet" \(did you mean Silent\?\)
Overwrite=1\r\nPath = C:\\\\App\r\n|2|s.txt:2: spaces around "Path"
Overwrite=1\r\nTitle My App\r\n|2|s.txt:2: "Title My App" has no '='
Overwrite=1\r\nSilent=x\r\n|2|s.txt:2: Silent takes a digit
Overwrite=5\r\n|2|s.txt:1: Overwrite takes 0 \(ask\), 1 \(replace\) or 2
Overwrite=1\r\nShortcut=Q,app.exe\r\n|2|s.txt:2: a Shortcut's first part says where
Overwrite=1\r\nShortcut=D\r\n|2|s.txt:2: a Shortcut needs a target
Overwrite=1\r\nSetup=\r\n|2|s.txt:2: Setup needs a program
Overwrite=1\r\nDelete=..\\\\x\r\n|2|s.txt:2: Delete takes a name or mask inside
Overwrite=1\r\nSilent=10\r\n|2|s.txt:2: Silent takes a digit .*not "10" \(the installer reads Silent=1\)
Overwrite=12\r\n|2|s.txt:1: Overwrite takes 0 \(ask\), 1 \(replace\) or 2 .*not "12"
Overwrite=\r\n|0|warning: s.txt:1: "Overwrite=" has nothing after the '=': it replaces existing files
Overwrite=1\r\nSilent=\r\n|0|warning: s.txt:2: "Silent=" has nothing after the '='
Overwrite=1\r\nPath=A\r\nTitle=x\r\npath=B\r\n|0|warning: s.txt:4: Path is given again \(first on line 2\): the last one counts
Overwrite=1\r\nOverwrite=2\r\n|0|warning: s.txt:2: Overwrite is given again \(first on line 1\)
Path=My App\r\n|0|warning: s.txt: no Overwrite line: a silent run \(/s\) still asks
Overwrite=1\r\nText\r\n{\r\nPath=C:\\\\x\r\n}\r\n|0|warning: s.txt:4: "Path=C:.*x" lies in the text block of line 2
Overwrite=1\r\nLicense\r\n{\r\nAll yours.\r\n|0|warning: s.txt:2: the text block has no closing
Overwrite=1\r\nWelcome to my app\r\n|0|warning: s.txt:2: .* is no command
; remark\r\n# remark\r\nOverwrite=2\r\nPath=.\\\\App\r\nsilent=1\r\nShortcut=P,app.exe,My App,,App\r\n|0|
EOF
check "a clean script gives no warning" test ! -s err.txt

# Catalogs.
printf 'this is\nno catalog\n' >junk.txt
printf '; French\r\n3f75c3f0="Volume suivant"\r\n' >fr.cat
"$vak" create -q -m0 plain.vak app
expect 2 "junk.txt is not a message catalog" "$vak" sfx --catalog junk.txt -o c.exe --module module.bin app/
check "no installer with a junk catalog" test ! -e c.exe
expect 2 "junk.txt:1: not a catalog line" "$vak" sfx --catalog junk.txt module.bin plain.vak c.exe
expect 0 "" "$vak" sfx -q --catalog fr.cat -o c.exe --module module.bin --script /dev/null app/
# The template says what --catalog does with a line that is no
# translation, and passes the check itself. A module image with a resource
# directory and no dialog gives the message texts alone.
python3 - <<'PY'
import struct
image = bytearray(0x400)
image[0:2] = b"MZ"
struct.pack_into("<I", image, 0x3C, 0x40)
image[0x40:0x44] = b"PE\0\0"
struct.pack_into("<HHIIIHH", image, 0x44, 0x14C, 1, 0, 0, 0, 0xE0, 0x102)  # one section
struct.pack_into("<H", image, 0x58, 0x10B)                                  # PE32
struct.pack_into("<II", image, 0x58 + 96 + 16, 0x1000, 16)                 # resource directory
struct.pack_into("<8sIIII", image, 0x58 + 0xE0, b".rsrc", 0x200, 0x1000, 0x200, 0x200)
open("resources.exe", "wb").write(image)
PY
expect 0 "" "$vak" catalog-template resources.exe template.cat
check "the template says --catalog refuses other lines" \
  bash -c "grep -q 'refused by vak sfx --catalog' template.cat && ! grep -qi 'ignored' template.cat"
expect 0 "" "$vak" sfx -q --catalog template.cat -o t.exe --module module.bin --script /dev/null app/
expect 6 "Cannot open missing.exe: No such file" "$vak" catalog-template missing.exe out.cat

# The reference pages.
man=$docs/vak.1
page() { sed 's/\\-/-/g; s/\\e/\\/g; s/\\f[BIRP]//g' "$man"; }
page >man.txt
for keyword in Delete Text Title Path Silent Overwrite Setup TempMode License Presetup ExtSign Shortcut SavePath; do
  check "docs/script.md describes $keyword" grep -q "^### $keyword$" "$docs/script.md"
  check "the man page describes $keyword" grep -Eq "^\.(B|BI|BR) $keyword" man.txt
done
for c in create sfx x t list catalog-template; do
  "$vak" $c --help | sed -n '/^options:/,$p' | grep -E '^  -' | sed 's/^ *//; s/  .*//' |
    grep -oE -- '--?[a-zA-Z0-9+][a-zA-Z0-9+-]*' | sort -u >options.txt
  while read -r option; do
    check "the man page names '$option' of vak $c" grep -qF -- "$option" man.txt
  done <options.txt
done
"$vak" --help | sed -n '/^exit codes/,$p' | grep -oE '^  [0-9]+' | tr -d ' ' >codes.txt
check "vak --help lists ten exit codes" test "$(wc -l <codes.txt)" -eq 10
while read -r code; do
  check "the man page explains exit code $code" grep -qx "\.B $code" man.txt
  check "docs/script.md lists exit code $code" grep -q "^| $code |" "$docs/script.md"
done <codes.txt
finish "scripts and catalogs are checked before building; the reference pages cover every keyword, option and code"
