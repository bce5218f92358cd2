#!/usr/bin/env bash
# The vak tool's command line as a user meets it: help and exit codes,
# one-line errors, -y and -o, `--` before names that begin with '-', the
# one-command installer with a script and a title, progress shown on a
# terminal but never in a pipe, and -mc auto.
#
#   cli.sh VAK WORKDIR
set -uo pipefail
vak=$1 work=$2 name=cli
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
rm -rf "$work"
mkdir -p "$work/app/sub"
cd "$work"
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
"$vak" t --help >thelp.txt
check "vak t --help: NAME tests, it does not extract" \
  bash -c 'grep -q "NAME\.\.\. *test only these entries" thelp.txt && ! grep -qi "extract only" thelp.txt'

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
check "the summary's packed size is the archive's, the module apart" \
  grep -qE -- "-> $(($(stat -c %s setup.exe) - $(stat -c %s module.bin))) B \+ [0-9.]+ (B|KiB) module in" out.txt
"$vak" x -o out setup.exe >/dev/null 2>&1
check "vak x -o DIR extracts the folder's contents" cmp -s app/sub/b.txt out/sub/b.txt
"$vak" list setup.exe >list.txt 2>&1
check "no folder entry for app/ itself" bash -c '! grep -q " app$" list.txt'
# vak list shows the script as the module reads it (the comment is compressed).
check "the script's Title line is replaced, not added" \
  bash -c "grep -q '^  Title=New title' list.txt && ! grep -q 'Old title' list.txt"

# A version text that goes on after its numbers: said while the options
# are read (whatever the module makes of the rest).
for version in FileVersion=1.2.x ProductVersion=2.0.1.7.9; do
  "$vak" sfx -o v.exe --module module.bin --version-info $version app/ >/dev/null 2>err.txt
  check "--version-info $version: a warning names the numeric version" \
    grep -Eq "warning: --version-info $version: the numeric version is (1.2.0.0|2.0.1.7)" err.txt
done
"$vak" sfx -o v.exe --module module.bin --version-info FileVersion=1.2.3.4 app/ >/dev/null 2>err.txt
check "--version-info FileVersion=1.2.3.4: no warning" bash -c '! grep -q "numeric version" err.txt'
rm -f v.exe

# A look file that cannot be read says why.
expect 6 "Cannot open missing.ico: No such file or directory" \
  "$vak" sfx -o look.exe --module module.bin --icon missing.ico app/

# An existing output is kept without -y, replaced with it.
cp setup.exe before.exe
"$vak" sfx -o setup.exe --module module.bin -m0 app/ </dev/null >/dev/null 2>err.txt
check "existing output refused without -y (code 9)" test $? -eq 9
check "refused output unchanged" cmp -s setup.exe before.exe
"$vak" sfx -y -o setup.exe --module module.bin -m0 app/ >/dev/null 2>&1
check "-y replaces the output" bash -c '! cmp -s setup.exe before.exe'

# Option spellings a user tries: a method as -m N, a level out of range,
# switches run together; '-' where vak needs a file (standard input is
# read only for a script or comment).
while IFS='|' read -r code pattern args; do
  rm -f m.vak
  expect "$code" "$pattern" "$vak" $args
done <<'EOF2'
0||create -m 1 m.vak app
2|-m takes 0 \(store\) to 5 \(best\), not "9"|create -m9 m.vak app
2|-m takes 0 \(store\) to 5 \(best\), not "9"|create -m 9 m.vak app
2|-m takes 0 \(store\) to 5 \(best\), not "x"|sfx -mx -o m.exe --module module.bin app
2|unknown option -yq \(single-letter options do not combine: -y -q\)|create -yq m.vak app
2|unknown option -yq \(single-letter options do not combine: -y -q\)|x -yq m.vak out
2|'-' cannot be the archive|create - app
2|'-' cannot be an input|create m.vak -
2|'-' cannot be the archive|sfx -o - --module module.bin app/
2|'-' cannot be the archive|x - out
2|'-' cannot be the archive|t -
2|'-' cannot be the archive|list -
2|'-' cannot be the archive|sfx module.bin - m.exe
EOF2
seq 1 1000 >m.txt
"$vak" create -q -m 1 m.vak m.txt && "$vak" list --json m.vak >m.json
check "-m 1 is -m1" python3 -c 'import json; assert all(e["level"] == 1 for e in json.load(open("m.json"))["entries"] if e["type"] == "file")'
check "no file named - was made" test ! -e ./-
printf 'Path=From stdin\r\nOverwrite=1\r\n' | "$vak" sfx -q -o stdin.exe --module module.bin --script - app/
check "--script - reads standard input" bash -c "'$vak' list stdin.exe | grep -q '^  Path=From stdin'"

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
