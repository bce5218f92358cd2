#!/usr/bin/env bash
# Installs the peers bench/run compares against (idempotent): gzip,
# libdeflate's gunzip and library, zstd, xz, 7-Zip (only for its own PPMd
# archives of the corpus), OpenSSL's library (AES and SHA-1 figures) and
# GNU time (peak memory). Benchmark-only packages stay out of
# scripts/setup.sh.
set -euo pipefail
pkgs=(gzip libdeflate-tools libdeflate-dev zstd xz-utils 7zip libssl-dev time tar)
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
