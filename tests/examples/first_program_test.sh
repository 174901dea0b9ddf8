#!/usr/bin/env bash
# scripts/first_program.sh: the first example on a first start and after a session that closed every
# program; nothing after a session that left a program open.
# Usage: first_program_test.sh SCRIPT EXPECTED_PROGRAM
set -euo pipefail
script=$1 expected=$2
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
check() {  # description, expected output
  local got
  got=$(XDG_CONFIG_HOME="$config" "$script")
  [[ $got == "$2" ]] || { echo "$1: got '$got', expected '$2'" >&2; exit 1; }
}
check "no settings yet" "$expected"
mkdir -p "$config/Velkora Applications"
printf '[Editor]\nItems=0\nActiveFile=-1\n' >"$config/Velkora Applications/Zelvo.conf"
check "nothing left open" "$expected"
printf '[Editor]\nFile0=/home/u/shaft.kp\nItems=1\n' >"$config/Velkora Applications/Zelvo.conf"
check "a program left open" ""
