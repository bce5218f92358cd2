#!/usr/bin/env bash
# Runs the Wine scenarios' shared set-up, one scenario, or the clean-up.
#
#   run_scenario.sh [--module FILE] setup    fresh Wine prefix + one Xvfb display
#   run_scenario.sh [--module FILE] run NAME DRIVER STEPS...
#   run_scenario.sh [--module FILE] cleanup  stops the display and the Wine server
#
# --module names the module under test; its PE header decides how Windows
# programs run. An x86_64 module (and no --module) runs under the 64-bit
# Wine. An i686 module runs under 32-bit Wine, whose code this kernel can
# only emulate: every command then runs inside i386_namespace.sh with the
# emulator VAK_QEMU_I386 (default build/emulator/qemu-i386, made by
# scripts/setup_i686.sh), all in one namespace that `cleanup` ends. The
# prefix is a 64-bit one with its 32-bit part, as on 64-bit Windows, and
# its services stay native.
#
# VAK_WINE_STATE names the folder that holds the prefix, the display number,
# the Xvfb process id and one working folder per scenario (ctest sets it to a
# folder of the build tree). A ctest run does `setup` first and `cleanup`
# last (test fixtures), so every run starts from a new prefix. A scenario
# started by hand sets the shared state up itself when it is missing; a lock
# keeps parallel scenarios from doing that twice.
#
# A scenario runs the test driver (a Win32 console program) under Wine in
# its own working folder; the driver starts the module and checks it. The
# driver's status 3 means the module ended before its dialog ever appeared,
# which a brand-new prefix occasionally does once: that scenario is retried
# once. Any other failure is final.
set -uo pipefail

state=${VAK_WINE_STATE:?VAK_WINE_STATE must name the scenario state folder}

# The machine field of the module's PE header: 8664 (x86_64) or 014c (i386).
pe_machine() {
  local at
  at=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  od -An -tx2 -j"$at" -N6 "$1" | awk '{ print $3 }'
}

# wine runs the driver; boot_wine makes the prefix (a 64-bit one either way).
wine=${VAK_WINE:-/usr/lib/wine/wine64}
boot_wine=$wine
if [ "${1:-}" = "--module" ]; then
  module=${2:?--module needs the module file}
  shift 2
  [ -f "$module" ] || { echo "run_scenario: no module $module" >&2; exit 1; }
  case $(pe_machine "$module") in
    8664) ;;
    014c)
      wine=${VAK_WINE:-/usr/lib/wine/wine}
      if [ -z "${VAK_I386_NAMESPACE:-}" ]; then
        # One namespace for the whole run, kept between the commands: the
        # Wine server reaches into its clients' memory only within one.
        here=$(cd "$(dirname "$0")" && pwd)
        qemu=${VAK_QEMU_I386:-$here/../../build/emulator/qemu-i386}
        mkdir -p "$state"
        namespace=(--keep "$state/namespace.pid" "$qemu" "$0" --module "$module")
        if [ "${1:-}" = "cleanup" ]; then
          "$here/i386_namespace.sh" "${namespace[@]}" cleanup
          exec "$here/i386_namespace.sh" --release "$state/namespace.pid"
        fi
        exec "$here/i386_namespace.sh" "${namespace[@]}" "$@"
      fi
      ;;
    *) echo "run_scenario: $module is neither an x86_64 nor an i686 Windows program" >&2; exit 1 ;;
  esac
fi
wineserver=${VAK_WINESERVER:-$(dirname "$wine")/wineserver}
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
mkdir -p "$state"
export WINEPREFIX="$state/prefix"
export WINEDEBUG=-all
# A crashing program ends at once instead of waiting in the crash debugger.
# Shell links saved in the prefix's menus and desktop are not exported to
# the Linux desktop (winemenubuilder).
# The prefix has the browser control but no engine behind it: the HTML view
# would wait its full ten seconds for a document before falling back to
# plain text. Without the control the fallback is immediate; the scenario
# catalog.script_text clears this override to keep the waiting path covered.
export WINEDLLOVERRIDES="winedbg.exe=d;winemenubuilder.exe=d;ieframe=d"

display_alive() {
  [ -s "$state/display" ] && [ -s "$state/xvfb.pid" ] && kill -0 "$(cat "$state/xvfb.pid")" 2>/dev/null
}

start_display() {
  rm -f "$state/display" "$state/xvfb.pid"
  # -displayfd: Xvfb picks a free display number and writes it to fd 3.
  setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp \
    3>"$state/display" </dev/null >"$state/xvfb.log" 2>&1 &
  echo $! >"$state/xvfb.pid"
  for _ in $(seq 1 100); do
    [ -s "$state/display" ] && break
    sleep 0.1
  done
  if ! [ -s "$state/display" ]; then
    echo "run_scenario: Xvfb did not start (see $state/xvfb.log)" >&2
    return 1
  fi
}

stop_all() {
  if [ -d "$WINEPREFIX" ]; then "$wineserver" -k >/dev/null 2>&1 || true; fi
  if [ -s "$state/xvfb.pid" ]; then
    pid=$(cat "$state/xvfb.pid")
    kill "$pid" 2>/dev/null || true
  fi
  rm -f "$state/display" "$state/xvfb.pid" "$state/ready"
}

# A new prefix whose services run on our display. wineboot's output (and so
# that of the Wine server and desktop process it leaves running) goes to a
# log file: ctest waits for every process holding its pipes.
setup() {
  stop_all
  rm -rf "$WINEPREFIX" "$state/work" "$state/ready"
  start_display || return 1
  export DISPLAY=":$(tr -d '\n' <"$state/display")"
  # A server that stays a minute after its last client keeps the prefix's
  # services up between scenarios instead of restarting them each time, and
  # still goes away by itself should the clean-up never run. It needs the
  # prefix folder to exist; wineboot then fills it.
  mkdir -p "$WINEPREFIX"
  "$wineserver" -p60 >"$state/wineboot.log" 2>&1 </dev/null
  # No prompts to install the .NET and browser add-ons during start-up.
  WINEDLLOVERRIDES="$WINEDLLOVERRIDES;mscoree=;mshtml=" "$boot_wine" wineboot -i >>"$state/wineboot.log" 2>&1 </dev/null
  touch "$state/ready"
  echo "run_scenario: prefix $WINEPREFIX on display $DISPLAY"
}

with_lock() {
  exec 9>"$state/lock"
  flock 9
  "$@"
  local rc=$?
  flock -u 9
  return $rc
}

ensure_setup() {
  if ! display_alive || ! [ -f "$state/ready" ]; then
    setup || return 1
  fi
}

run() {
  local name=$1 driver=$2
  shift 2
  with_lock ensure_setup || { echo "run_scenario: set-up failed" >&2; return 1; }
  export DISPLAY=":$(tr -d '\n' <"$state/display")"
  local work="$state/work/$name"
  rm -rf "$work"
  mkdir -p "$work"
  cd "$work" || return 1
  local rc
  for attempt in 1 2; do
    "$wine" "$driver" "$@"
    rc=$?
    [ $rc -eq 3 ] && [ $attempt -eq 1 ] && { echo "run_scenario: retrying once"; continue; }
    break
  done
  return $rc
}

case "${1:-}" in
  setup) with_lock setup ;;
  cleanup) with_lock stop_all ;;
  run) shift; run "$@" ;;
  *) echo "usage: $0 [--module FILE] setup | cleanup | run NAME DRIVER STEPS..." >&2; exit 2 ;;
esac
