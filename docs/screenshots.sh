#!/usr/bin/env bash
# Makes the README's screenshots of the start dialog at 96 and 144 DPI:
# the walkthrough's installer (x86_64 module) with the sample author's
# icon and logos (docs/walkthrough/) under Wine's virtual desktop on Xvfb,
# once per DPI (the prefix's LogPixels), cropped to the dialog.
#
#   docs/screenshots.sh VAK MODULE     writes docs/screenshots/walkthrough-{96,144}dpi.png
set -euo pipefail
vak=$(realpath "$1") module=$(realpath "$2")
docs=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'WINEPREFIX="$work/prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
mkdir -p myapp/docs
echo "Hello from My App" >myapp/readme.txt
echo "How to use My App" >myapp/docs/manual.txt
printf 'Path=My App\r\nOverwrite=1\r\n' >setup.txt
cp "$docs"/walkthrough/* .
"$vak" sfx -o MyAppSetup.exe --module "$module" --script setup.txt --title "My App" \
  --icon app.ico --logo logo.png --logo-2x logo@2x.png \
  --version-info ProductName="My App" --version-info FileVersion=1.2.3.4 \
  --execution-level asInvoker myapp/ >/dev/null

export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
wine=/usr/lib/wine/wine64
for dpi in 96 144; do
  xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    set -e
    '"$wine"' wineboot -i >/dev/null 2>&1
    '"$wine"' reg add "HKCU\\Control Panel\\Desktop" /v LogPixels /t REG_DWORD /d '"$dpi"' /f >/dev/null 2>&1
    '"$wine"' reg add "HKLM\\System\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts" /v LogPixels /t REG_DWORD /d '"$dpi"' /f >/dev/null 2>&1
    /usr/lib/wine/wineserver -k; /usr/lib/wine/wineserver -w
    '"$wine"' explorer /desktop=shot,1024x768 MyAppSetup.exe >/dev/null 2>&1 &
    sleep 20
    import -window root full.png
    /usr/lib/wine/wineserver -k || true'
  # The dialog on the desktop background, cropped.
  shot=$docs/screenshots/walkthrough-${dpi}dpi.png
  convert full.png -trim +repage "$shot"
  echo "docs/screenshots/walkthrough-${dpi}dpi.png: $(identify -format '%wx%h' "$shot")"
done
