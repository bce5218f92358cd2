#!/usr/bin/env bash
# Installs the peers bench/run compares against (idempotent): gzip,
# libdeflate's gunzip and library, zstd, xz, 7-Zip (only for its own PPMd
# archives of the corpus), OpenSSL's library (AES and SHA-1 figures), GNU
# time (peak memory) and NSIS (makensis: the installer builder
# bench/installer compares against), then the 32-bit Wine and emulator
# the installer row runs in (scripts/setup_i686.sh). Benchmark-only
# packages stay out of scripts/setup.sh.
set -euo pipefail
pkgs=(gzip libdeflate-tools libdeflate-dev zstd xz-utils 7zip libssl-dev time tar nsis xvfb)
missing=()
for p in "${pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
"$(dirname "$0")/../scripts/setup_i686.sh" >/dev/null
