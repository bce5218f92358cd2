#!/usr/bin/env bash
# The main job, end to end: builds the tools and the module, makes a demo
# self-extracting installer (an installer script in the archive comment, a
# solid compressed payload with folders and a non-ASCII name), runs it under
# Wine the way a user would (the start dialog appears, Install is pressed)
# and compares what landed on the Windows side with the payload.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)
echo "==== building the vak tool (native) and the module (x86_64 for Wine, i686 for release)"
cmake --preset native >/dev/null && cmake --build --preset native -j "$jobs" --target vak
cmake --preset mingw64 >/dev/null && cmake --build --preset mingw64 -j "$jobs" --target quovexsfx sfxdriver
cmake --preset mingw32 >/dev/null && cmake --build --preset mingw32 -j "$jobs" --target quovexsfx
scripts/module_size.sh build/mingw32/quovexsfx.exe

demo="$root/build/demo"
rm -rf "$demo"
mkdir -p "$demo/payload/Docs" "$demo/payload/Bin" "$demo/payload/Données"
payload="$demo/payload"
{
  echo "Quovex SFX demo payload"
  echo "Installed by a self-extracting archive made with the vak tool."
} >"$payload/README.txt"
for i in $(seq 1 400); do echo "Line $i of the manual: the quick brown fox jumps over the lazy dog."; done >"$payload/Docs/manual.txt"
head -c 300000 /dev/urandom >"$payload/Bin/random.bin"
seq 1 50000 >"$payload/Bin/numbers.txt"
echo "Accents and other letters stay intact: é à ü ß" >"$payload/Données/notes.txt"

cat >"$demo/script.txt" <<'SCRIPT'
Title=Quovex SFX demo
Text
{
<h3>Quovex SFX demo</h3>
This installer was made by the <b>vak</b> tool: an archive in the Vak
block format appended to the Quovex self-extractor module.
}
Path=C:\QuovexDemo
Overwrite=1
SCRIPT

installer="$demo/QuovexDemoSetup.exe"
echo "==== making $installer"
(cd "$payload" && "$root/build/native/vak" create -y --sfx="$root/build/mingw64/quovexsfx.exe" \
   --solid -m3 --comment="$demo/script.txt" "$installer" README.txt Docs Bin Données)
"$root/build/native/vak" list "$installer"

echo "==== running the installer under Wine: start dialog, Install"
export VAK_WINE_STATE="$demo/wine"
driver=$(find "$root/build/mingw64" -name sfxdriver.exe | head -1)
runner="$root/tests/wine/run_scenario.sh"
trap '"$runner" cleanup >/dev/null 2>&1 || true' EXIT
"$runner" setup
"$runner" run demo "$driver" \
  start "$installer" "" \
  wait-dialog "Quovex SFX demo" \
  dump \
  expect-text 101 'C:\QuovexDemo' \
  click 1 \
  expect-exit 0

echo "==== comparing the installed files with the payload"
installed="$VAK_WINE_STATE/prefix/drive_c/QuovexDemo"
if diff -r "$payload" "$installed"; then
  echo "demo: installed $(find "$installed" -type f | wc -l) files into C:\\QuovexDemo, identical to the payload"
else
  echo "demo: the installed files differ from the payload" >&2
  exit 1
fi
