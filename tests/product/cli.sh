#!/usr/bin/env bash
# The vak tool's command line as a user meets it: help and exit codes,
# one-line errors, -y and -o, `--` before names that begin with '-', the
# one-command installer with a script and a title, progress shown on a
# terminal but never in a pipe, and -mc auto.
#
#   cli.sh VAK WORKDIR
set -uo pipefail
vak=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work/app/sub"
cd "$work"
fail=0
check() {  # description, then a command that must succeed
  local what=$1; shift
  if ! "$@"; then echo "cli: FAIL: $what" >&2; fail=1; fi
}
echo "first" >app/a.txt
echo "second" >app/sub/b.txt
echo "dash" >./-dash.txt
python3 "$here/fake_module.py" module.bin
head -c 4096 /dev/urandom >random.bin
printf 'Path=C:\\Old\r\nTitle=Old title\r\n' >setup.txt

"$vak" --help >help.txt; check "vak --help exits 0" test $? -eq 0
check "vak --help documents the exit codes" grep -q "^  9    create error" help.txt
"$vak" sfx --help >sfxhelp.txt; check "vak sfx --help exits 0" test $? -eq 0
check "vak sfx --help names -y" grep -q -- "-y, --yes" sfxhelp.txt
"$vak" --version | grep -q "^vak [0-9]"; check "vak --version" test $? -eq 0

# Errors: the right code and a single line on stderr.
for args in "create" "sfx -o x.exe --bogus app" "extract" "nocommand" "list missing.vak"; do
  "$vak" $args >/dev/null 2>err.txt
  rc=$?
  check "vak $args fails" test $rc -ne 0
  check "vak $args: one error line (got $(wc -l <err.txt))" test "$(wc -l <err.txt)" -eq 1
done

# The one-command installer: script with its Title replaced by --title.
"$vak" sfx -o setup.exe --module module.bin --script setup.txt --title "New title" app/ >out.txt 2>err.txt
check "vak sfx makes setup.exe" test $? -eq 0
check "setup.exe begins with the module" cmp -s -n "$(stat -c %s module.bin)" module.bin setup.exe
"$vak" x -o out setup.exe >/dev/null 2>&1
check "vak x -o DIR extracts the folder's contents" cmp -s app/sub/b.txt out/sub/b.txt
"$vak" list setup.exe >list.txt 2>&1
check "no folder entry for app/ itself" bash -c '! grep -q " app$" list.txt'
# vak list shows the script as the module reads it (the comment is compressed).
check "the script's Title line is replaced, not added" \
  bash -c "grep -q '^  Title=New title' list.txt && ! grep -q 'Old title' list.txt"

# An existing output is kept without -y, replaced with it.
cp setup.exe before.exe
"$vak" sfx -o setup.exe --module module.bin -m0 app/ </dev/null >/dev/null 2>err.txt
check "existing output refused without -y (code 9)" test $? -eq 9
check "refused output unchanged" cmp -s setup.exe before.exe
"$vak" sfx -y -o setup.exe --module module.bin -m0 app/ >/dev/null 2>&1
check "-y replaces the output" bash -c '! cmp -s setup.exe before.exe'

# `--` ends the options: a file named -dash.txt is added.
"$vak" create -m0 dash.vak -- -dash.txt >/dev/null 2>&1
check "create -- -dash.txt" test $? -eq 0
"$vak" x -y -o dashout -- dash.vak >/dev/null 2>&1
check "extract -- ARCHIVE" cmp -s ./-dash.txt dashout/-dash.txt

# Progress: none in a pipe; on a terminal (script(1) gives one) it shows.
seq 1 400000 >app/big.txt
"$vak" x -y -o piped setup.exe 2>piped.txt >/dev/null
check "no progress in a pipe" bash -c "! grep -q \$'\\r' piped.txt"
"$vak" sfx -y -o big.exe --module module.bin app/ >/dev/null 2>&1
if command -v script >/dev/null; then
  script -qc "'$vak' x -y -o tty big.exe" /dev/null >tty.txt 2>&1
  check "progress on a terminal" grep -q "%" tty.txt
fi
# -mc auto: per entry (text and random data in one archive) and once for
# a solid group; every entry tests clean.
"$vak" create -m5 -mc auto auto.vak app/a.txt app/sub random.bin >/dev/null 2>&1 && "$vak" t auto.vak >/dev/null 2>&1
check "create -mc auto, entries test clean" test $? -eq 0
"$vak" create -m5 -mc auto --solid autos.vak app/a.txt app/sub random.bin >/dev/null 2>&1 && "$vak" t autos.vak >/dev/null 2>&1
check "create -mc auto --solid, entries test clean" test $? -eq 0
[ $fail -eq 0 ] && echo "cli: help, errors, -y, -o, --, title, progress and -mc auto as documented"
exit $fail
