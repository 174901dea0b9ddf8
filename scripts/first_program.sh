#!/usr/bin/env bash
# Prints the program scripts/run.sh opens when it is given none: on a first start (no program left
# open by the last session; Zelvo reopens those itself from [Editor] File<n> of its settings) the
# first example, from a copy of the examples in the user's data folder, so that what the user edits
# there never changes the checkout's examples/. Copies already there are left as the user made them.
# Prints nothing after a session that left a program open.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
settings="${XDG_CONFIG_HOME:-$HOME/.config}/Velkora Applications"
if grep -qsE '^(Permanent)?File[0-9]+=.+' "$settings"/*.conf; then
  exit 0
fi
copies="${XDG_DATA_HOME:-$HOME/.local/share}/Velkora Applications/examples"
mkdir -p "$copies"
for example in "$root"/examples/*.kp "$root"/examples/*.SET; do
  [[ -e $copies/$(basename "$example") ]] || cp -p "$example" "$copies/"
done
echo "$copies/01_turning.kp"
