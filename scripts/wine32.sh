#!/usr/bin/env bash
# Runs a 32-bit Windows program, such as an installer made by `vak sfx`
# with the release module, under 32-bit Wine on a 64-bit Linux whose kernel
# runs no 32-bit code: the way the tests run the release module (README,
# "The release module under emulation"). scripts/setup_i686.sh provides the
# 32-bit Wine and the emulator, once.
#
#   scripts/wine32.sh PROGRAM [ARGUMENTS...]
#
# The prefix is WINEPREFIX, by default ~/.wine-quovexsfx: a 64-bit prefix
# with its 32-bit part, as on 64-bit Windows, made on first use. Both the
# making of the prefix (whose 32-bit part is set up by 32-bit programs) and
# the program run inside one private user namespace whose binfmt_misc
# sends i386 programs to the emulator (tests/wine/i386_namespace.sh), with
# a Wine server of its own; nothing else on the machine goes through the
# emulator. The exit status is the program's (125 when the namespace
# cannot be made).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] || { echo "usage: $0 PROGRAM [ARGUMENTS...]" >&2; exit 2; }
qemu=${VAK_QEMU_I386:-$root/build/emulator/qemu-i386}
wine32=/usr/lib/wine/wine
wine64=/usr/lib/wine/wine64
for need in "$qemu" "$wine32" "$wine64"; do
  [ -x "$need" ] || { echo "wine32: no $need (run scripts/setup_i686.sh once)" >&2; exit 1; }
done
export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-quovexsfx}
export WINEDEBUG=${WINEDEBUG:--all}
# Wine's menu entries and file associations stay out of the Linux desktop.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-winemenubuilder.exe=d}
if [ -n "${VAK_I386_NAMESPACE:-}" ]; then
  # Inside the namespace.
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "wine32: making the Wine prefix $WINEPREFIX (once; a few minutes under the emulator)" >&2
    WINEDLLOVERRIDES="$WINEDLLOVERRIDES;mscoree=;mshtml=" "$wine64" wineboot -i >/dev/null 2>&1 </dev/null
  fi
  exec "$wine32" "$@"
fi
exec "$root/tests/wine/i386_namespace.sh" "$qemu" "$0" "$@"
