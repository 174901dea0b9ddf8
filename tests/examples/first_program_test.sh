#!/usr/bin/env bash
# scripts/first_program.sh: on a first start and after a session that closed every program, the
# first example from the user's copy of the examples (made once, edits kept, the checkout's examples
# never touched); nothing after a session that left a program open.
# Usage: first_program_test.sh SCRIPT EXAMPLES_FOLDER
set -euo pipefail
script=$1 examples=$2
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data
copy="$home/data/Velkora Applications/examples/01_turning.kp"
check() {  # description, expected output
  local got
  got=$("$script")
  [[ $got == "$2" ]] || { echo "$1: got '$got', expected '$2'" >&2; exit 1; }
}
check "no settings yet" "$copy"
cmp "$copy" "$examples/01_turning.kp"
cmp "${copy%.kp}.SET" "$examples/01_turning.SET"
[[ -f "$home/data/Velkora Applications/examples/05_partoff.kp" ]] || { echo "05_partoff.kp not copied" >&2; exit 1; }
[[ ! -e "$home/data/Velkora Applications/examples/CMakeLists.txt" ]] || { echo "build file copied" >&2; exit 1; }
# The user edits the copy: the next first start opens it as edited.
echo "G00 X99" >>"$copy"
mkdir -p "$home/config/Velkora Applications"
printf '[Editor]\nItems=0\nActiveFile=-1\n' >"$home/config/Velkora Applications/Zelvo.conf"
check "nothing left open" "$copy"
[[ $(tail -n 1 "$copy") == "G00 X99" ]] || { echo "the edited copy was replaced" >&2; exit 1; }
! cmp -s "$copy" "$examples/01_turning.kp" || { echo "the edit reached the checkout" >&2; exit 1; }
printf '[Editor]\nFile0=/home/u/shaft.kp\nItems=1\n' >"$home/config/Velkora Applications/Zelvo.conf"
check "a program left open" ""
