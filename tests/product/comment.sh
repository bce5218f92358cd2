#!/usr/bin/env bash
# The archive comment (the installer's script) as `vak create -z` writes it:
# stored or compressed, ANSI or UTF-16 (-zu), read back by `vak list` through
# the module's own comment reader, with the entries still extracting.
#
#   comment.sh VAK WORKDIR
set -uo pipefail
vak=$1 work=$2 name=comment
source "$(dirname "$0")/lib.sh"
rm -rf "$work"
mkdir -p "$work"
cd "$work"
printf 'Title=Caf\xc3\xa9 setup\r\nPath=C:\\App\r\nOverwrite=1\r\nText\r\n{\r\nWelcome\r\n' >script.txt
# A text long enough for packing to pay: a short comment is stored.
for i in 1 2 3 4 5 6 7 8; do printf 'This installer puts My App into the folder shown below.\r\n'; done >>script.txt
printf '}\r\n' >>script.txt
echo "payload" >file.txt

for method in -m0 -m3; do
  for form in ansi utf16; do
    arc=$form$method.vak
    opt=(-z script.txt)
    [ $form = utf16 ] && opt=(-zu -z script.txt)
    "$vak" create $method "${opt[@]}" "$arc" file.txt >/dev/null
    check "$arc is created" test $? -eq 0
    "$vak" list "$arc" >list.txt
    check "$arc: list shows the script" grep -q "^  Path=C:\\\\App$" list.txt
    check "$arc: list shows the block text" grep -q "^  Welcome$" list.txt
    if [ $form = utf16 ]; then
      check "$arc: UTF-16 comment read back as text" grep -q "^  Title=Café setup$" list.txt
    fi
    if [ $method = -m3 ]; then
      check "$arc: comment block is compressed" grep -q "LZ-3 .*\[CMT\]" list.txt
    fi
    rm -rf out && "$vak" x "$arc" out >/dev/null 2>&1
    check "$arc: entries extract after the comment" cmp -s file.txt out/file.txt
  done
done

# The script's encoding. Editors on Windows begin a file with a byte order
# mark: a UTF-8 one is not text (it would hide the first line from the
# installer), a UTF-16 one says how to read the rest. Text beyond ASCII is
# stored as UTF-16 (Attrib bit 0 of the CMT block), which the installer
# turns into the code page of the machine it runs on; bytes that are no
# UTF-8 (a file saved in a legacy code page) are stored as they are.
fake_module module.bin
comment_of() { "$vak" list --json "$1" | python3 -c 'import json, sys; print(json.load(sys.stdin)["comment"], end="")'; }
# The stored CMT block of a -m0 archive: its Attrib (bit 0: UTF-16) and data.
cmt_block() { python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
main = data.find(b"Vak!\x1a\x07\x00") + 7
block = main + struct.unpack_from("<H", data, main + 5)[0]  # the block after the main header
assert data[block + 2] == 0x7a, "no service block after the main header"
size, packed = struct.unpack_from("<HI", data, block + 5)
attrib, = struct.unpack_from("<I", data, block + 28)
print(attrib & 1, data[block + size:block + size + packed].hex())
PY
}
printf '\xef\xbb\xbfPath=My App\r\nOverwrite=1\r\n' >bom8.txt
printf '\xff\xfeP\0a\0t\0h\0=\0M\0y\0 \0A\0p\0p\0\r\0\n\0O\0v\0e\0r\0w\0r\0i\0t\0e\0=\x001\0\r\0\n\0' >bom16le.txt
printf '\xfe\xff\0P\0a\0t\0h\0=\0M\0y\0 \0A\0p\0p\0\r\0\n\0O\0v\0e\0r\0w\0r\0i\0t\0e\0=\x001\0\r\0\n' >bom16be.txt
for f in bom8 bom16le bom16be; do
  expect 0 "" "$vak" sfx -m0 -o $f.exe --module module.bin --script $f.txt file.txt
  check "$f: no warning" test ! -s err.txt
  check "$f: the script is stored without its byte order mark" \
    test "$(cmt_block $f.exe)" = "0 $(printf 'Path=My App\r\nOverwrite=1\r\n' | xxd -p | tr -d '\n')"
done
expect 0 "" "$vak" create -m0 -z bom8.txt bom8.vak file.txt
check "create -z: the byte order mark is not stored" test "$(comment_of bom8.vak | head -c 5)" = "Path="

# "Title=Café" with é = U+00E9: the UTF-16 units 54 00 69 00 ... E9 00.
printf 'Path=App\r\nOverwrite=1\r\n' >ascii.txt
expect 0 "" "$vak" sfx -m0 -o title.exe --module module.bin --script ascii.txt --title "Café" file.txt
check "--title Café: no warning about UTF-8" test ! -s err.txt
check "--title Café: stored as UTF-16" \
  test "$(cmt_block title.exe)" = "1 $(printf 'Path=App\r\nOverwrite=1\r\nTitle=Caf\xc3\xa9\r\n' | iconv -f UTF-8 -t UTF-16LE | xxd -p | tr -d '\n')"
check "--title Café: listed as written" bash -c "'$vak' list title.exe | grep -qx '  Title=Café'"
printf 'Text=\xe6\x97\xa5\xe6\x9c\xac\r\nOverwrite=1\r\n' >cjk.txt
expect 0 "" "$vak" create -zu -z cjk.txt cjk.vak file.txt
"$vak" list cjk.vak >list.txt
check "a -zu comment the ANSI code page lacks is listed in UTF-8" grep -qx '  Text=日本' list.txt
# Legacy bytes: 'Caf' E9 (Windows-1252) is no UTF-8; stored as it is.
printf 'Title=Caf\xe9\r\nOverwrite=1\r\n' >legacy.txt
expect 0 "is not UTF-8" "$vak" sfx -m0 -o legacy.exe --module module.bin --script legacy.txt file.txt
check "legacy bytes are stored as they are" test "$(cmt_block legacy.exe)" = "0 $(xxd -p legacy.txt | tr -d '\n')"
expect 2 "legacy.txt:1: .*not UTF-8" "$vak" create -zu -z legacy.txt legacy.vak file.txt

# A plain archive's comment is text, not a script; it is checked when the
# archive becomes an installer (create --sfx, or the joining form of sfx).
printf 'Pth=x\r\nOverwrite=1\r\n' >typo.txt
expect 0 "" "$vak" create --comment-text "Backup of my files" plain.vak file.txt
check "--comment-text on a plain archive: no script warning" test ! -s err.txt
expect 0 "" "$vak" create --comment-text "Pth=x" plain2.vak file.txt
expect 0 "" "$vak" create -z typo.txt typo.vak file.txt
check "-z on a plain archive: not checked as a script" test ! -s err.txt
expect 2 "typo.vak's comment:1: unknown keyword \"Pth\"" "$vak" sfx module.bin typo.vak typo.exe
check "no installer from an archive whose script has errors" test ! -e typo.exe
expect 2 "unknown keyword \"Pth\"" "$vak" create --sfx=module.bin --comment-text "Pth=x" typo2.exe file.txt
expect 0 "no Overwrite line" "$vak" sfx module.bin plain.vak plain.exe
finish "comments stored and shown in their encoding; scripts checked when they become installers"
