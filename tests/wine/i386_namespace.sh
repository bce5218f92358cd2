#!/usr/bin/env bash
# Runs a command in which 32-bit x86 programs run under the user-mode
# emulator, as this kernel executes no 32-bit code itself.
#
#   i386_namespace.sh [--keep PIDFILE] QEMU_I386 COMMAND [ARGUMENTS...]
#   i386_namespace.sh --release PIDFILE
#
# The command runs in a private user and mount namespace (the caller's user
# appears as root there). The namespace mounts its own binfmt_misc (a
# kernel of 6.7 or later gives every user namespace its own) and registers
# QEMU_I386 for i386 ELF programs there, so the routing ends with the
# namespace: no other program on the machine, no other Wine, ever starts
# its 32-bit parts under the emulator. The emulator comes from
# scripts/setup_i686.sh.
#
# Without --keep the namespace lasts as long as the command. With --keep,
# a holder process keeps it and PIDFILE names the holder; later calls with
# the same PIDFILE join that namespace instead of making a new one, and
# --release ends the holder. The Wine scenarios need this: the Wine server
# reads and writes the memory of its clients, which the kernel allows only
# within one user namespace, so the server and every program of a run
# must share one.
#
# Exit status: the command's, or 125 when the namespace cannot be made.
set -euo pipefail

usage() { echo "usage: $0 [--keep PIDFILE] QEMU_I386 COMMAND [ARGUMENTS...] | --release PIDFILE" >&2; exit 2; }

# The holder named by a pid file, if it is still the one that was started
# there (pids are reused): a `sleep infinity` in another user namespace.
holder() {
  local pid
  pid=$(cat "$1" 2>/dev/null) || return 1
  [ -n "$pid" ] && [ "$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)" = "sleep infinity " ] &&
    [ "$(readlink "/proc/$pid/ns/user")" != "$(readlink /proc/self/ns/user)" ] && echo "$pid"
}

if [ "${1:-}" = "--release" ]; then
  [ $# -eq 2 ] || usage
  if pid=$(holder "$2"); then kill "$pid"; fi
  rm -f "$2"
  exit 0
fi

keep=""
if [ "${1:-}" = "--keep" ]; then
  [ $# -ge 2 ] || usage
  keep=$2
  shift 2
fi
[ $# -ge 2 ] || usage
qemu=$(readlink -f "$1")
shift
[ -x "$qemu" ] || { echo "i386_namespace: no emulator $qemu (run scripts/setup_i686.sh)" >&2; exit 125; }

# Inside a new namespace: register the emulator, then run the command.
if [ "${VAK_I386_NAMESPACE:-}" = "new:$qemu" ]; then
  # The i386 ELF header (class 32-bit, little endian, executable or shared
  # object, machine 3), masked as the kernel's own i386 entry is; the
  # kernel reads the \x escapes itself. F: the emulator is opened now, so
  # the entry does not depend on the path later; P: the program keeps its
  # argv[0].
  magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  # The namespace's own instance, at the usual place; the mount is private
  # to the namespace, and the entry lasts as long as the mount.
  mnt=/proc/sys/fs/binfmt_misc
  if ! mount -t binfmt_misc binfmt_misc "$mnt"; then
    echo "i386_namespace: cannot mount binfmt_misc in a user namespace (a kernel of 6.7 or later is needed)" >&2
    exit 125
  fi
  printf '%s' ":qemu-i386:M::$magic:$mask:$qemu:FP" >"$mnt/register"
  export VAK_I386_NAMESPACE=$qemu
  exec "$@"
fi

if [ -z "$keep" ]; then
  VAK_I386_NAMESPACE="new:$qemu" exec unshare --user --map-root-user --mount --fork -- "$0" "$qemu" "$@"
fi

# A kept namespace: made once (under a lock, for commands started in
# parallel), joined by every command.
exec 8>"$keep.lock"
flock 8
if ! pid=$(holder "$keep"); then
  rm -f "$keep"
  # The holder leaves the caller's output alone: test runners wait for
  # every process that holds their pipes.
  VAK_I386_NAMESPACE="new:$qemu" setsid unshare --user --map-root-user --mount --fork -- \
    "$0" "$qemu" bash -c 'echo $$ >"$1.new" && mv "$1.new" "$1" && exec sleep infinity' _ "$keep" \
    </dev/null >/dev/null 2>&1 &
  for _ in $(seq 1 100); do
    pid=$(holder "$keep") && break
    sleep 0.05
  done
  [ -n "${pid:-}" ] || { echo "i386_namespace: the namespace did not come up" >&2; exit 125; }
fi
flock -u 8
exec 8>&-
# Entering the mount namespace would start the command in its root folder.
VAK_I386_NAMESPACE=$qemu exec nsenter --target "$pid" --user --mount --wd="$PWD" -- "$@"
