#!/usr/bin/env bash
# Packaging: cpack makes the .deb of the native tree; it is unpacked into a
# scratch root (dpkg-deb -x, as dpkg -i would lay it out) and checked: the
# tool, both modules, the man page and the bash completion; the installed
# `vak sfx`, given no module, puts the installed i686 module in front of
# its archive (its bytes, but for the checksum field, which holds the whole
# installer's).
#
#   package.sh NATIVE_BUILD_DIR WORKDIR
set -euo pipefail
build=$(cd "$1" && pwd) work=$2
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -f "$build/CPackConfig.cmake" ]; then
  echo "package: $build has no CPackConfig.cmake (configure it again); skipped"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work"
cd "$work"
cpack --config "$build/CPackConfig.cmake" -B "$work/cpack" >cpack.log 2>&1 ||
  { cat cpack.log; echo "package: cpack failed" >&2; exit 1; }
deb=$(find "$work/cpack" -maxdepth 1 -name 'quovexsfx_*.deb' | head -1)
[ -n "$deb" ] || { cat cpack.log; echo "package: no .deb made" >&2; exit 1; }
[ "$(dpkg-deb --field "$deb" Package)" = quovexsfx ] || { echo "package: bad control data" >&2; exit 1; }
dpkg-deb -x "$deb" root
for f in usr/bin/vak usr/share/quovexsfx/i686/quovexsfx.exe \
         usr/share/quovexsfx/x86_64/quovexsfx.exe usr/share/man/man1/vak.1 \
         usr/share/bash-completion/completions/vak; do
  [ -f "root/$f" ] || { echo "package: $f missing from $(basename "$deb")" >&2; exit 1; }
done
# The i686 module is a 32-bit PE image, the x86_64 one a 64-bit image.
pe_machine() { od -An -tx2 -j $(( $(od -An -tu4 -j 60 -N4 "$1") + 4 )) -N2 "$1" | tr -d ' '; }
[ "$(pe_machine root/usr/share/quovexsfx/i686/quovexsfx.exe)" = 014c ] ||
  { echo "package: the i686 module is no i386 image" >&2; exit 1; }
[ "$(pe_machine root/usr/share/quovexsfx/x86_64/quovexsfx.exe)" = 8664 ] ||
  { echo "package: the x86_64 module is no x86-64 image" >&2; exit 1; }

mkdir -p files
echo "packaged" >files/hello.txt
env -u VAK_MODULE root/usr/bin/vak sfx -o setup.exe files/ >sfx.log 2>&1 ||
  { cat sfx.log; echo "package: the installed vak sfx failed" >&2; exit 1; }
module=root/usr/share/quovexsfx/i686/quovexsfx.exe
python3 "$here/pe_check.py" begins "$module" setup.exe ||
  { echo "package: setup.exe does not begin with the installed i686 module" >&2; exit 1; }
env -u VAK_MODULE root/usr/bin/vak sfx --module x86_64 -o setup64.exe files/ >/dev/null 2>&1
module=root/usr/share/quovexsfx/x86_64/quovexsfx.exe
python3 "$here/pe_check.py" begins "$module" setup64.exe ||
  { echo "package: --module x86_64 did not take the installed x86_64 module" >&2; exit 1; }
root/usr/bin/vak test setup.exe >/dev/null 2>&1 || { echo "package: setup.exe does not test" >&2; exit 1; }
# The installed completion offers the commands.
words=$(bash -c "source root/usr/share/bash-completion/completions/vak; COMP_WORDS=(vak cr); COMP_CWORD=1; _vak; echo \"\${COMPREPLY[*]}\"")
[ "$words" = create ] || { echo "package: the installed completion offers '$words' for 'vak cr'" >&2; exit 1; }
echo "package: $(basename "$deb") installs vak, both modules, the man page and the bash completion; vak sfx finds the modules"
