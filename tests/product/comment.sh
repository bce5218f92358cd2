#!/usr/bin/env bash
# The archive comment (the installer's script) as `vak create -z` writes it:
# stored or compressed, ANSI or UTF-16 (-zu), read back by `vak list` through
# the module's own comment reader, with the entries still extracting.
#
#   comment.sh VAK WORKDIR
set -uo pipefail
vak=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work"
fail=0
check() {  # description, then a command that must succeed
  local what=$1; shift
  if ! "$@"; then echo "comment: FAIL: $what" >&2; fail=1; fi
}
printf 'Title=Caf\xc3\xa9 setup\r\nPath=C:\\App\r\nOverwrite=1\r\nText\r\n{\r\nWelcome\r\n' >script.txt
# A text long enough for packing to pay: a short comment is stored.
for i in 1 2 3 4 5 6 7 8; do printf 'This installer puts My App into the folder shown below.\r\n'; done >>script.txt
printf '}\r\n' >>script.txt
echo "payload" >file.txt

for method in -m0 -m3; do
  for form in ansi utf16; do
    name=$form$method.vak
    opt=(-z script.txt)
    [ $form = utf16 ] && opt=(-zu -z script.txt)
    "$vak" create $method "${opt[@]}" "$name" file.txt >/dev/null
    check "$name is created" test $? -eq 0
    "$vak" list "$name" >list.txt
    check "$name: list shows the script" grep -q "^  Path=C:\\\\App$" list.txt
    check "$name: list shows the block text" grep -q "^  Welcome$" list.txt
    if [ $form = utf16 ]; then
      check "$name: UTF-16 comment read back as text" grep -q "^  Title=Café setup$" list.txt
    fi
    if [ $method = -m3 ]; then
      check "$name: comment block is compressed" grep -q "LZ-3 .*\[CMT\]" list.txt
    fi
    rm -rf out && "$vak" x "$name" out >/dev/null 2>&1
    check "$name: entries extract after the comment" cmp -s file.txt out/file.txt
  done
done
exit $fail
