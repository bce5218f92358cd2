#!/usr/bin/env bash
# Bash completion (tools/vak/vak.bash-completion, installed by the
# package): the commands, every option that `vak COMMAND --help` lists for
# that command, and the values of options that take a word from a set;
# `vak --version` names the formats the tool writes.
#
#   completion.sh VAK COMPLETION_FILE WORKDIR
set -uo pipefail
vak=$1 script=$2 work=$3 name=completion
source "$(dirname "$0")/lib.sh"
rm -rf "$work"
mkdir -p "$work"
cd "$work"
complete_words() {  # the words offered for the command line given
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _vak; printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$script" "$@"
}
check "commands" test "$(complete_words vak '' | sort | tr '\n' ' ')" = \
  "--help --version catalog-template create extract help list sfx t test x "
check "a command from its start" test "$(complete_words vak ex)" = extract
check "-mc values" test "$(complete_words vak create -mc '' | tr '\n' ' ')" = "lz ppm auto "
check "--names= values" test "$(complete_words vak create --names=u)" = utf8
for c in create sfx x t list; do
  offered=$(complete_words vak $c -)
  "$vak" $c --help | sed -n '/^options:/,$p' | grep -E '^  -' | sed 's/^ *//; s/  .*//' |
    grep -oE -- '--?[a-zA-Z0-9+][a-zA-Z0-9+-]*=?' | sed 's/PASSWORD$//' | sort -u >options.txt
  check "vak $c --help lists options" test -s options.txt
  while read -r option; do
    [ "$option" = -m5 ] && continue  # -m0 .. -m5: the completion lists each
    check "vak $c: '$option' is completed" grep -qxF -- "$option" <<<"$offered"
  done <options.txt
done

"$vak" --version >version.txt
check "--version: the tool's version" grep -qE '^vak [0-9]+\.[0-9]+\.[0-9]+$' <(head -1 version.txt)
check "--version: the unpack versions it writes" grep -q "unpack version 29" version.txt
check "--version: the encryption version" grep -q "AES-128, unpack version 36" version.txt
finish "commands, every option and the option values complete; --version names the formats"
