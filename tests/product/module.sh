#!/usr/bin/env bash
# The files `vak sfx` takes besides its inputs: the module (--module,
# VAK_MODULE, and `vak create --sfx`) and the look files (--icon, --logo).
# A file that is not a module of ours, an installer named as the module, a
# malformed image, icon or logo is refused with an error line and its exit
# code (2; 6 when it cannot be opened), within a time limit, and leaves no
# output, in both forms of vak sfx. And an installer whose module carries
# a PE checksum carries that of the whole file (the first volume of a set).
#
#   module.sh VAK WORKDIR
set -uo pipefail
vak=$1 work=$2 name=module
source "$(dirname "$0")/lib.sh"
rm -rf "$work"
mkdir -p "$work/app"
cd "$work"
echo "payload" >app/readme.txt
printf 'Overwrite=1\r\n' >setup.txt
echo "not a program" >text.txt
python3 "$product_dir/look_files.py" files
fake_module module.exe
fake_module sum.exe --checksum
damaged=(header-after-sections headers-beyond-file shared-subtables no-start-dialog)
for kind in "${damaged[@]}"; do fake_module "$kind.exe" --damage "$kind"; done
"$vak" create -q plain.vak app/
"$vak" sfx -q -o installer.exe --module module.exe --script setup.txt app/
check "the fake module is taken" test -s installer.exe

# refused CODE PATTERN MODULE [LOOK OPTIONS]: the one-command form and the
# joining form (and without look options `create --sfx`) all refuse the
# module, and no output appears.
refused() {
  local code=$1 pattern=$2 module=$3
  shift 3
  rm -f out.exe
  expect "$code" "$pattern" timeout 60 "$vak" sfx -o out.exe --module "$module" --script setup.txt "$@" app/
  check "$module $*: no output from the one-command form" test ! -e out.exe
  expect "$code" "$pattern" timeout 60 "$vak" sfx "$@" "$module" plain.vak out.exe
  check "$module $*: no output from the joining form" test ! -e out.exe
  if [ $# -eq 0 ]; then
    expect "$code" "$pattern" timeout 60 "$vak" create --sfx="$module" out.exe app/
    check "$module: no output from create --sfx" test ! -e out.exe
  fi
}
refused 2 "ls: not a self-extractor module" /bin/ls
refused 2 "text.txt: not a self-extractor module" text.txt
refused 2 "installer.exe: an installer already" installer.exe
refused 2 "larger than a module can be" /dev/zero
refused 6 "Cannot open missing.exe" missing.exe
refused 2 "section table outside the headers" header-after-sections.exe
refused 2 "section table outside the headers" header-after-sections.exe --icon files/app.ico
refused 2 "headers larger than the file" headers-beyond-file.exe
refused 2 "reached twice" shared-subtables.exe --execution-level asInvoker
refused 2 "no start dialog" no-start-dialog.exe
rm -f out.exe
VAK_MODULE=$PWD/text.txt expect 2 "not a self-extractor module" "$vak" sfx -o out.exe --script setup.txt app/
check "VAK_MODULE=text.txt: no output" test ! -e out.exe

# Look files, on the good module: malformed ones are refused.
python3 - <<'EOF'
import struct
# 62 bytes: an icon directory and a bitmap header claiming 256x256x32.
head = struct.pack("<IiiHHIIiiII", 40, 256, 512, 1, 32, 0, 0, 0, 0, 0, 0)
open("header-only.ico", "wb").write(struct.pack("<HHHBBBBHHII", 0, 1, 1, 0, 0, 0, 0, 1, 32, 40, 22) + head)
# A 2x2 BMP whose height is the lowest 32-bit number.
dib = struct.pack("<IiiHHIIiiII", 40, 2, -2**31, 1, 24, 0, 16, 0, 0, 0, 0)
open("lowest.bmp", "wb").write(b"BM" + struct.pack("<IHHI", 14 + 40 + 16, 0, 0, 54) + dib + bytes(16))
EOF
refused 2 "icon image 1: a bitmap of 40 bytes" module.exe --icon header-only.ico
refused 2 "lowest.bmp: a logo of 2x-2147483648" module.exe --logo lowest.bmp
refused 2 "larger than an icon or logo can be" module.exe --icon /dev/zero
refused 6 "Cannot open missing.png" module.exe --logo missing.png
# The script too is read with a bound.
expect 2 "longer than a script or comment can be" timeout 60 "$vak" sfx -o out.exe --module module.exe --script /dev/zero app/
check "--script /dev/zero: no output" test ! -e out.exe

# Every look option on the fake module: the archive is still found.
expect 0 "" "$vak" sfx -q -o look.exe --module sum.exe --script setup.txt --icon files/app.ico \
  --logo files/logo.png --logo-2x files/logo@2x.png --execution-level asInvoker --version-info ProductName=Look app/
expect 0 "" "$vak" t look.exe

# The PE checksum: that of the whole installer where the module has one
# (computed here independently of vak), none where it has none.
whole() {  # FILE: its checksum field holds the whole file's checksum
  python3 "$product_dir/pe_check.py" whole "$1"
}
head -c 60000 /dev/urandom >app/random.bin
"$vak" sfx -q -o one.exe --module sum.exe --script setup.txt app/
check "one-command form: the whole file's checksum" whole one.exe
check "with the look options: the whole file's checksum" whole look.exe
"$vak" sfx sum.exe plain.vak joined.exe >/dev/null
check "joining form: the whole file's checksum" whole joined.exe
"$vak" create -q --sfx=sum.exe created.exe app/
check "create --sfx: the whole file's checksum" whole created.exe
"$vak" sfx -q -m0 -v 30k -o set.exe --module sum.exe --script setup.txt app/
check "a set of volumes: the first volume's checksum" whole set.part1.exe
"$vak" t set.part1.exe >/dev/null 2>&1
check "the set still tests clean" test $? -eq 0
check "no checksum where the module has none" python3 "$product_dir/pe_check.py" none installer.exe

finish "the module and look files refused cleanly; installers carry their whole checksum"
