#!/usr/bin/env bash
# Signing after building: makes an installer with `vak sfx`, signs it with a
# throw-away self-signed certificate (osslsigncode), verifies the signature,
# and shows that one byte changed after signing makes verification fail.
# The Wine scenario product.signed then runs the signed installer.
#
#   sign.sh VAK MODULE OUTDIR     leaves OUTDIR/signed.exe
set -euo pipefail
vak=$1 module=$2 out=$3
rm -rf "$out"
mkdir -p "$out/payload/docs"
cd "$out"
echo "signed payload" >payload/readme.txt
seq 1 20000 >payload/docs/numbers.txt
printf 'Overwrite=1\r\n' >setup.txt
"$vak" sfx -o installer.exe --module "$module" --script setup.txt --title "Signed installer" payload/

openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 \
  -subj "/CN=Quovex SFX test signer" 2>/dev/null
osslsigncode sign -certs cert.pem -key key.pem -n "Quovex SFX test" \
  -in installer.exe -out signed.exe >/dev/null
osslsigncode verify -CAfile cert.pem signed.exe >verify.log 2>&1 ||
  { cat verify.log; echo "sign: the signature of signed.exe does not verify" >&2; exit 1; }
# The certificate table goes after the archive: the archive reads the same.
"$vak" test signed.exe >/dev/null 2>&1 || { echo "sign: vak test fails on signed.exe" >&2; exit 1; }

# A byte of the archive changed after signing: the signature no longer holds.
cp signed.exe tampered.exe
offset=$(( $(stat -c %s installer.exe) - 20 ))
printf '\x5a' | dd of=tampered.exe bs=1 seek="$offset" conv=notrunc status=none
if osslsigncode verify -CAfile cert.pem tampered.exe >tampered.log 2>&1; then
  echo "sign: a changed byte went unnoticed by the signature check" >&2
  exit 1
fi
echo "sign: signed.exe verifies; a changed byte fails verification"
