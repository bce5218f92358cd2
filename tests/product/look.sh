#!/usr/bin/env bash
# The installer's look on the Linux side: makes one installer per option
# set of `vak sfx` (each look option alone, all together, all together and
# signed) for the Wine scenarios look.* to read back and run, and checks
# what needs no Windows: the errors and exit codes of bad look options,
# the same bytes from the same inputs, signing with osslsigncode after
# building, and `vak list`/`vak test` finding the archive.
#
#   look.sh VAK MODULE OUTDIR     leaves OUTDIR/<set>.exe
set -euo pipefail
vak=$1 module=$2 out=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$out"
mkdir -p "$out/app"
cd "$out"
python3 "$here/look_files.py" files
echo "look payload" >app/readme.txt
export SOURCE_DATE_EPOCH=1700000000
fail=0
problem() { echo "look: $*" >&2; fail=1; }

sfx() {  # $1 set name, then the look options
  local name=$1
  shift
  "$vak" sfx -y -o "$name.exe" --module "$module" "$@" app/ >"$name.log" 2>&1 ||
    { cat "$name.log" >&2; problem "vak sfx failed for $name"; }
}
all=(--icon files/app.ico --version-info "ProductName=My App" --version-info FileVersion=1.2.3.4
     --version-info CompanyName=Quovex --version-info LegalCopyright="(c) 2024 Quovex"
     --logo files/logo.png --logo-2x files/logo@2x.png --execution-level asInvoker)
sfx none
sfx icon --icon files/app.ico
sfx version --version-info "ProductName=My App" --version-info FileVersion=1.2.3.4 \
  --version-info "FileDescription=My App installer" --version-info ProductVersion=1.2
sfx logo --logo files/logo.bmp
sfx logo2x --logo files/logo.png --logo-2x files/logo@2x.png
sfx level --execution-level requireAdministrator
sfx all "${all[@]}"
sfx again "${all[@]}"

# Same inputs, same bytes; the look changes the module only (and the
# checksum field, which holds the whole installer's).
cmp -s all.exe again.exe || problem "the same look options gave different installers"
python3 "$here/pe_check.py" begins "$module" none.exe ||
  problem "without look options the module is not copied unchanged"
# The PE checksum field holds the whole installer's (or 0, if the module has none).
python3 "$here/pe_check.py" agrees none.exe all.exe ||
  problem "an installer's PE checksum is not that of the whole file"

# The archive is found in the changed image.
"$vak" list all.exe >list.log 2>&1 && grep -q readme.txt list.log || problem "vak list does not find the archive in all.exe"
"$vak" test all.exe >/dev/null 2>&1 || problem "vak test fails on all.exe"
mkdir -p x && (cd x && "$vak" x -y ../all.exe >/dev/null 2>&1) && cmp -s x/readme.txt app/readme.txt ||
  problem "vak x does not give the payload back from all.exe"

# Signed after building: the signature verifies and the archive still reads.
openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 \
  -subj "/CN=Quovex SFX test signer" 2>/dev/null
osslsigncode sign -certs cert.pem -key key.pem -n "My App" -in all.exe -out all-signed.exe >/dev/null
osslsigncode verify -CAfile cert.pem all-signed.exe >verify.log 2>&1 || { cat verify.log >&2; problem "all-signed.exe does not verify"; }
"$vak" test all-signed.exe >/dev/null 2>&1 || problem "vak test fails on all-signed.exe"

# Bad look options: one line on stderr, the documented exit code, no output file.
expect_error() {  # $1 exit code, $2 text of the message, then the options
  local code=$1 text=$2
  shift 2
  rm -f bad.exe
  set +e
  "$vak" sfx -o bad.exe --module "$module" "$@" app/ >bad.out 2>bad.err
  local rc=$?
  set -e
  [ $rc -eq "$code" ] || problem "$* exited with $rc, not $code: $(cat bad.err)"
  grep -q -- "$text" bad.err || problem "$*: no \"$text\" in: $(cat bad.err)"
  [ ! -e bad.exe ] || problem "$*: an output file was written"
}
expect_error 2 "unknown version key Vendor" --version-info Vendor=X
expect_error 2 "FileVersion must begin with numbers" --version-info FileVersion=latest
expect_error 2 "needs KEY=VALUE" --version-info ProductName
expect_error 2 "--logo-2x goes with --logo" --logo-2x files/logo@2x.png
expect_error 2 "--execution-level needs" --execution-level root
expect_error 6 "Cannot open missing.ico" --icon missing.ico
expect_error 2 "broken.ico: icon image 1 lies outside the file" --icon files/broken.ico
expect_error 2 "files/app.ico: a logo must be a .bmp or .png" --logo files/app.ico
# A logo of the wrong size is used, with a warning.
sfx wrong-size --logo files/logo@2x.png
grep -q "warning: files/logo@2x.png is 184x604 pixels; the logo's place is 92x302" wrong-size.log ||
  problem "no warning for a logo of the wrong size"

[ $fail -eq 0 ] && echo "look: 8 installers made; errors, reproducibility, signing and listing hold"
exit $fail
