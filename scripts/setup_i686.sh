#!/usr/bin/env bash
# Prepares this machine to run the i686 release module: 32-bit Wine beside
# the 64-bit one, and the user-mode emulator that runs its 32-bit code.
#
#   scripts/setup_i686.sh [EMULATOR_DIR]      default build/emulator
#
# The kernels of these machines execute no 32-bit code, so the 32-bit Wine
# loader runs under qemu-i386, reached only from inside a private user
# namespace (tests/wine/i386_namespace.sh): nothing else on the machine is
# routed through the emulator.
#
# - The i386 architecture and wine32:i386 come from the machine's own apt
#   sources. Installing them upgrades a few amd64 libraries (libc6 and the
#   like) to the matching point release; the sources are not touched.
# - The emulator comes from bookworm-backports (qemu-user 10): bookworm's
#   7.2 answers Wine's address reservations elsewhere and spends about a
#   minute per 32-bit process start. The package is fetched through a
#   private apt state (its own sources file, lists and cache under
#   EMULATOR_DIR) and only its static qemu-i386 is taken out into
#   EMULATOR_DIR; nothing from backports is installed.
#
# Idempotent: what is already there is checked and kept. Prints the
# emulator's path last.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/emulator}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

# The version checked on these machines; a newer one from the same suite
# is taken when the mirror no longer has it.
qemu_version='1:10.0.2+ds-2+deb13u1~bpo12+1'

SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# 32-bit Wine: the loader /usr/lib/wine/wine beside wine64.
if ! dpkg --print-foreign-architectures | grep -qx i386 || ! installed wine32:i386 || ! installed wine64; then
  $SUDO dpkg --add-architecture i386
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends wine32:i386 wine64 >/dev/null
fi
[ -x /usr/lib/wine/wine ] || { echo "setup_i686: no /usr/lib/wine/wine after installing wine32" >&2; exit 1; }

# The emulator, kept with the version it came from.
qemu="$dir/qemu-i386"
if ! [ -x "$qemu" ] || ! [ -s "$dir/qemu-version" ]; then
  # The mirror of the machine's own bookworm sources.
  mirror=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 2>/dev/null |
           awk '$2 == "bookworm" { print $1; exit }')
  [ -n "$mirror" ] || mirror=http://deb.debian.org/debian/
  apt_state="$dir/apt"
  mkdir -p "$apt_state/lists/partial" "$apt_state/cache/archives/partial" "$apt_state/empty"
  cat >"$apt_state/backports.sources" <<EOF
Types: deb
URIs: $mirror
Suites: bookworm-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  apt_private=(-o "Dir::Etc::sourcelist=$apt_state/backports.sources" -o "Dir::Etc::sourceparts=$apt_state/empty"
               -o "Dir::State::lists=$apt_state/lists" -o "Dir::Cache=$apt_state/cache"
               -o "Dir::Etc::preferencesparts=$apt_state/empty" -o Dir::State::status=/dev/null
               -o APT::Architectures::=amd64 -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
  apt-get "${apt_private[@]}" update -qq
  version=$qemu_version
  if ! apt-cache "${apt_private[@]}" show "qemu-user=$version" >/dev/null 2>&1; then
    version=$(apt-cache "${apt_private[@]}" policy qemu-user | awk '/Candidate:/ { print $2 }')
    echo "setup_i686: qemu-user $qemu_version is gone from the mirror; taking $version" >&2
  fi
  [ -n "$version" ] && [ "$version" != "(none)" ] || { echo "setup_i686: no qemu-user in bookworm-backports" >&2; exit 1; }
  rm -f "$apt_state"/qemu-user_*.deb
  (cd "$apt_state" && apt-get "${apt_private[@]}" download -qq "qemu-user=$version")
  rm -rf "$apt_state/unpacked"
  dpkg-deb -x "$apt_state"/qemu-user_*.deb "$apt_state/unpacked"
  install -m 755 "$apt_state/unpacked/usr/bin/qemu-i386" "$qemu"
  echo "$version" >"$dir/qemu-version"
  rm -rf "$apt_state/unpacked" "$apt_state"/qemu-user_*.deb "$apt_state/cache"
fi
echo "$qemu"
