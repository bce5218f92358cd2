#!/usr/bin/env bash
# Pictures of every dialog of the module, for reviewing its look.
#
#   scripts/screenshots.sh [BUILD_DIR]
#
# BUILD_DIR is a MinGW x86_64 build (default build/mingw64, configured with
# the mingw64 preset when missing); the installers are made with the native
# vak tool its cache names (VAK_TOOL, built with the native preset when
# missing). The module runs under Wine in a virtual desktop on a private
# Xvfb display, driven by the Wine test driver (tests/wine/driver); each
# `snapshot` step of the driver asks this script, through a request file,
# to take the screen with ImageMagick's `import` and cut the dialog's
# rectangle out of it. The pictures land in build/screenshots/*.png:
#
#   start-dialog       the start dialog with the default text
#   license            the licence to accept
#   password           the password prompt, a password typed
#   next-volume        the request for a missing volume
#   replace            the replace question with sizes and dates
#   rename             the rename dialog
#   final-message      the message box after an Install with damaged files
#   close-after-errors the start dialog with the error lines and Close
#
# The Wine prefix is kept in build/screenshots/prefix between runs.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build/mingw64}")
out=$root/build/screenshots
work=$out/work
wine=${VAK_WINE:-/usr/lib/wine/wine64}
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

# ---------------------------------------------------------------------------
# Tools and builds
# ---------------------------------------------------------------------------
if ! command -v import >/dev/null; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends imagemagick >/dev/null
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  [ "$build" = "$root/build/mingw64" ] || { echo "screenshots: $build is not a build folder" >&2; exit 2; }
  (cd "$root" && cmake --preset mingw64 >/dev/null)
fi
vak=$(sed -n 's/^VAK_TOOL:[A-Z]*=//p' "$build/CMakeCache.txt")
if [ -z "$vak" ] || [ ! -x "$vak" ]; then
  vak=$root/build/native/vak
  [ -x "$vak" ] || (cd "$root" && cmake --preset native >/dev/null && cmake --build --preset native --target vak)
fi
cmake --build "$build" --target quovexsfx sfxdriver service_probe -- -j2 >/dev/null
module=$build/quovexsfx.exe
driver=$build/tests/wine/sfxdriver.exe
probe=$build/tests/wine/service_probe.exe

# ---------------------------------------------------------------------------
# Installers
# ---------------------------------------------------------------------------
rm -rf "$work"
mkdir -p "$work/stage" "$work/volumes"
cd "$work/stage"
printf 'read me\r\n' >readme.txt
for i in $(seq 1 335); do printf 'new a\r\n'; done >a.txt
printf 'License=License agreement\r\n{\r\nPlease read the <b>terms of use</b> before you install.\r\n\r\n1. The software is provided as it is.\r\n2. You may install it on any number of computers.\r\n}\r\n' >license.txt
head -c 40000 /dev/urandom | base64 >volume.txt
"$vak" create -y -m0 --sfx="$module" "$work/plain.exe" readme.txt >/dev/null
"$vak" create -y -m0 --sfx="$module" --comment=license.txt "$work/license.exe" readme.txt >/dev/null
"$vak" create -y -m0 --sfx="$module" -p secret "$work/password.exe" readme.txt >/dev/null
"$vak" create -y -m0 --sfx="$module" "$work/overwrite.exe" a.txt >/dev/null
"$vak" create -y -m0 -v 16k "$work/volumes/setup.vak" volume.txt >/dev/null
"$vak" sfx "$module" "$work/volumes/setup.part1.vak" "$work/volumes/setup.part1.exe" >/dev/null
rm "$work/volumes/setup.part2.vak"

# ---------------------------------------------------------------------------
# Display, Wine and the snapshot helper
# ---------------------------------------------------------------------------
pids=()
cleanup() {
  [ -d "$out/prefix" ] && WINEPREFIX=$out/prefix "$wineserver" -k >/dev/null 2>&1 || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" </dev/null >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "screenshots: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(tr -d '\n' <"$work/display")"
export WINEPREFIX=$out/prefix WINEDEBUG=-all
export WINEDLLOVERRIDES="winedbg.exe=d;winemenubuilder.exe=d"
if [ ! -d "$WINEPREFIX" ]; then
  WINEDLLOVERRIDES="$WINEDLLOVERRIDES;mscoree=;mshtml=" "$wine" wineboot -i >"$work/wineboot.log" 2>&1
fi
# Every window inside one virtual desktop that fills the screen.
"$wine" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
"$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1

request=$work/snapshot.request
export VAK_SNAPSHOT="Z:${request//\//\\}"
# Takes each requested picture (x y width height name) and removes the
# request, which lets the driver go on.
(
  while :; do
    if [ -f "$request" ]; then
      read -r x y w h name <"$request"
      # The whole screen first: import's own -crop misplaces the rectangle.
      import -window root "$work/screen.png"
      convert "$work/screen.png" -crop "${w}x${h}+${x}+${y}" +repage "$out/$name.png"
      rm -f "$request"
    fi
    sleep 0.1
  done
) &
pids+=($!)

# shoot NAME STEPS...: the driver's steps in a working folder of their own.
failed=0
shoot() {
  local name=$1
  shift
  mkdir -p "$work/$name"
  if (cd "$work/$name" && "$wine" "$driver" "$@"); then
    echo "screenshots: $name done"
  else
    echo "screenshots: $name FAILED" >&2
    failed=1
  fi
}

# ---------------------------------------------------------------------------
# The dialogs
# ---------------------------------------------------------------------------
caption="Quovex self-extracting archive"
rm -f "$out"/*.png

shoot start start "$work/plain.exe" \
  wait-dialog "$caption" snapshot start-dialog \
  click 2 expect-exit 255

shoot license start "$work/license.exe" \
  wait-dialog "License agreement" snapshot license \
  click 2 expect-exit 255

shoot password start "$work/password.exe" \
  wait-dialog "$caption" click 1 \
  wait-dialog "Enter password" set-text 101 secret snapshot password \
  click 1 expect-exit 0

shoot volume start "$work/volumes/setup.part1.exe" \
  wait-dialog "$caption" click 1 \
  wait-dialog "Next volume is required" snapshot next-volume \
  click 2 wait-gone wait-dialog Error click 1 wait-gone \
  wait-dialog "$caption" click 1 expect-exit 3

shoot replace write-file a.txt "old a" start "$work/overwrite.exe" \
  wait-dialog "$caption" click 1 \
  wait-dialog "Confirm file replace" snapshot replace \
  click 110 wait-gone \
  wait-dialog Rename set-text 102 a-new.txt snapshot rename \
  click 1 expect-exit 0

shoot errors start-with "$probe" " make-damaged Z:$module damaged.exe" expect-exit 0 \
  start damaged.exe wait-dialog "$caption" click 1 \
  wait-dialog Error snapshot final-message \
  click 1 wait-gone \
  wait-dialog "$caption" snapshot close-after-errors \
  click 1 expect-exit 3

ls -1 "$out"/*.png
exit $failed
