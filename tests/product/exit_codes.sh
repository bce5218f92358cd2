#!/usr/bin/env bash
# Exit codes as the table of `vak --help` has them, each with a line that
# says why: a password that nobody gives (255, nothing extracted), a wrong
# one (3), encrypted headers (255), files that are no archive (2), a
# corrupt main or file header (3, nothing created under a damaged name),
# a missing archive (6), a destination that cannot be created (9), an
# output not replaced (9), a full disk during create (5, nothing left
# behind), and Ctrl-C or SIGTERM during x and create (255, the unfinished
# file removed).
#
#   exit_codes.sh VAK WORKDIR
set -uo pipefail
vak=$1 work=$2 name=exit_codes
source "$(dirname "$0")/lib.sh"
rm -rf "$work"
mkdir -p "$work/app"
cd "$work"
echo "first" >app/a.txt
seq 1 20000 >app/b.txt
"$vak" create -q -p secret enc.vak app
"$vak" create -q -hp secret henc.vak app
"$vak" create -q plain.vak app
cp plain.vak badmain.vak
printf '\xff' | dd of=badmain.vak bs=1 seek=10 conv=notrunc status=none  # main header flags
# A bit changed in the name of b.txt's header ("app\b.txt" to "app\c.txt"):
# the header fails its check.
python3 -c '
import sys
data = bytearray(open("plain.vak", "rb").read())
at = data.index(b"app\\b.txt") + 4
data[at] ^= 0x01
open("badfile.vak", "wb").write(data)'
echo "just text" >notarc.txt
: >empty.vak
echo "a file" >afile

#      code  stderr                          command
expect 255 "no password"                    "$vak" x enc.vak out1 </dev/null
check "no file extracted without the password" test ! -e out1/app/a.txt
expect 255 "no password"                    "$vak" t enc.vak </dev/null
expect 3   "CRC failed"                     "$vak" t -pwrong enc.vak
# A wrong password fails every encrypted entry alike: one line for the
# first, one that counts the rest.
"$vak" create -q -p secret --no-solid enc5.vak app afile notarc.txt
expect 3   "CRC failed"                     "$vak" t -pwrong enc5.vak
check "a wrong password: one CRC line" test "$(grep -c "CRC failed" err.txt)" -eq 1
check "a wrong password: the rest counted" grep -q "and 3 more encrypted files (wrong password?)" err.txt
expect 0   ""                               "$vak" t -psecret enc.vak
expect 255 "headers are encrypted"          "$vak" list henc.vak </dev/null
expect 255 "headers are encrypted"          "$vak" t henc.vak </dev/null
expect 0   ""                               "$vak" t -p secret henc.vak
expect 2   "not an archive"                 "$vak" t notarc.txt
expect 2   "not an archive"                 "$vak" list notarc.txt
expect 2   "not an archive"                 "$vak" x notarc.txt out2
expect 2   "not an archive"                 "$vak" t empty.vak
expect 3   "archive header is corrupt"      "$vak" t badmain.vak </dev/null
expect 3   "archive header is corrupt"      "$vak" list badmain.vak </dev/null
# A corrupt file header: nothing is created under the name it holds.
expect 3   'file "app.c.txt" header is corrupt' "$vak" x badfile.vak outh
check "corrupt header: no file under its name" test ! -e outh/app/c.txt -a ! -e outh/app/b.txt
check "corrupt header: the other entries extracted" cmp -s outh/app/a.txt app/a.txt
expect 3   'file "app.c.txt" header is corrupt' "$vak" list badfile.vak
expect 6   "Cannot open missing.vak: No such file" "$vak" t missing.vak
expect 9   "Cannot create folder afile/sub" "$vak" x plain.vak afile/sub
expect 1   "no entry of plain.vak matches"  "$vak" t plain.vak nothing.txt
expect 2   "unknown option --bogus"         "$vak" x --bogus plain.vak

# Files kept because they exist (the default) are no warning, whether or
# not the archive holds a folder that is "extracted" meanwhile.
"$vak" create -q files.vak afile notarc.txt
expect 0 ""                                 "$vak" x files.vak keep
expect 0 ""                                 "$vak" x files.vak keep
check "x of existing files: kept, and said so" grep -q "0 files .*2 skipped: they exist" out.txt
check "x of existing files: no warning" test ! -s err.txt

# An existing output stays as it was without -y.
cp plain.vak before.vak
expect 9   "plain.vak exists; -y replaces it" "$vak" create -m0 plain.vak app </dev/null
check "refused archive unchanged" cmp -s plain.vak before.vak

# A full disk (a file size limit gives the same write failure): exit 5,
# and neither the archive nor its temporary file is left.
head -c 3000000 /dev/urandom >big.bin
(trap '' XFSZ; ulimit -f 1000; exec "$vak" create -y -m0 full.vak big.bin) >out.txt 2>err.txt
check "full disk: exit code 5" test $? -eq 5
check "full disk: says why" grep -q "Write error in the file full.vak" err.txt
check "full disk: nothing left behind" test -z "$(ls | grep full)"

# Ctrl-C and SIGTERM: the command is stopped (SIGSTOP) while its output is
# unfinished, the signal is sent, and it goes on just to notice it. The
# extracted entry is PPM-packed so that writing it takes seconds: a stored
# one is copied in a tenth of a second on a fast machine, before the
# watcher below has looked even once.
head -c 200000000 /dev/urandom >huge.bin
seq 1 6000000 >slow.txt
"$vak" create -q -y -mc ppm -m1 slow.vak slow.txt
stop_when() {  # PID FILE-GLOB: stops PID as soon as a file matching the glob exists
  for _ in $(seq 1 1000); do
    compgen -G "$2" >/dev/null && { kill -STOP "$1"; return 0; }
    sleep 0.01
  done
  return 1
}
for sig in INT TERM; do
  rm -rf sigout
  "$vak" x -y slow.vak sigout 2>err.txt & pid=$!
  stop_when $pid "sigout/slow.txt"
  kill -$sig $pid; kill -CONT $pid
  wait $pid
  check "x stopped by SIG$sig: exit code 255" test $? -eq 255
  check "x stopped by SIG$sig: no unfinished file" test ! -e sigout/slow.txt
  check "x stopped by SIG$sig: says why" grep -q "interrupted" err.txt

  "$vak" create -y -m0 sig.vak huge.bin 2>err.txt & pid=$!
  stop_when $pid "sig.vak.tmp*"
  kill -$sig $pid; kill -CONT $pid
  wait $pid
  check "create stopped by SIG$sig: exit code 255" test $? -eq 255
  check "create stopped by SIG$sig: nothing left behind" test -z "$(ls | grep sig.vak)"
done
finish "every command ends with the code of its table and says why"
