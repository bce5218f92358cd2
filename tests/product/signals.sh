#!/usr/bin/env bash
# Ctrl-C where it races with the work. A preloaded shim (signal_at.c)
# sends SIGINT when a chosen file is opened, closed or removed, so each
# race is met every time:
#   - after the run's last check: the result stands, and the words agree
#     with the exit code (no "interrupted" beside "all OK" and 0);
#   - a second Ctrl-C during the cleanup of the first (two signals, as
#     `timeout` sends to a child in its group): the temporary archive of
#     create, the unfinished file of x are gone all the same;
#   - during the long phases: the coder choice of -mc auto stops at once
#     (a second Ctrl-C finds nothing left to remove), and so does vak sfx
#     after reading the module.
#
#   signals.sh VAK SIGNAL_AT_LIBRARY WORKDIR
set -uo pipefail
vak=$1 shim=$2 work=$3 name=signals
source "$(dirname "$0")/lib.sh"
rm -rf "$work"
mkdir -p "$work/app"
cd "$work"
python3 -c '
import random
random.seed(5)
words = ["alpha", "beta", "gamma", "delta", "window", "match", "entry", "folder"]
with open("choice.txt", "w") as f:
    f.write(" ".join(random.choice(words) + str(random.randint(0, 999)) for _ in range(500000)))'
seq 1 20000 >app/a.txt
head -c 20000000 /dev/urandom >big.bin
seq 1 6000000 >unfinished.txt
"$vak" create -q late.vak app
"$vak" create -q -mc ppm -m1 slow.vak unfinished.txt
fake_module module.bin
at() { LD_PRELOAD="$shim" env "$@"; }
leftovers() { ls -A | grep -E "$1" | tr '\n' ' '; }

# After the last check (the archive is closed when the run is over): the
# run's own result and words.
for cmd in "t late.vak" "x -y late.vak lateout"; do
  expect 0 "" at SIGNAL_AFTER_CLOSE=late.vak "$vak" $cmd
  check "$cmd, Ctrl-C after the run: no claim of an interruption" bash -c "! grep -q interrupted err.txt"
  check "$cmd, Ctrl-C after the run: the summary" grep -qE "^(tested|extracted) 1 file, 1 folder" out.txt
done

# A second Ctrl-C just before the cleanup removes the unfinished output:
# the process ends on it, and the file is gone all the same.
at SIGNAL_AFTER_OPEN=big.vak.tmp SIGNAL_BEFORE_REMOVE=big.vak.tmp "$vak" create -y -m0 big.vak big.bin \
  >out.txt 2>err.txt
check "create, two Ctrl-C: nothing left behind (found: $(leftovers big.vak))" test -z "$(leftovers big.vak)"
at SIGNAL_AFTER_OPEN=unfinished.txt SIGNAL_BEFORE_REMOVE=unfinished.txt "$vak" x -y slow.vak sigout \
  >out.txt 2>err.txt
check "x, two Ctrl-C: no unfinished file" test ! -e sigout/unfinished.txt

# -mc auto: the coder choice reads the input first; Ctrl-C then stops it
# at once (it took many seconds at -m5), and a second Ctrl-C a little
# later finds nothing to leave behind.
LD_PRELOAD="$shim" SIGNAL_AFTER_OPEN=choice.txt "$vak" create -y -m5 -mc auto auto.vak choice.txt \
  >out.txt 2>err.txt &
pid=$!
sleep 5
kill -INT $pid 2>/dev/null
wait $pid
check "-mc auto, Ctrl-C in the choice: exit 255 before a second one" test $? -eq 255
check "-mc auto, Ctrl-C in the choice: says why" grep -q "interrupted; nothing was written" err.txt
check "-mc auto, Ctrl-C in the choice: nothing left (found: $(leftovers auto.vak))" \
  test -z "$(leftovers auto.vak)"

# vak sfx joining a module and an archive: Ctrl-C while the module is read
# stops before anything is written (it used to write the installer).
expect 255 "interrupted; nothing was written" \
  at SIGNAL_AFTER_OPEN=module.bin "$vak" sfx module.bin late.vak joined.exe
check "sfx joining, Ctrl-C: no output (found: $(leftovers joined))" test -z "$(leftovers joined)"
finish "Ctrl-C after the run, twice during cleanup and in the long phases"
