#!/usr/bin/env bash
# Prints the program scripts/run.sh opens when it is given none: the first example, unless the last
# session left programs open (Zelvo reopens those itself from [Editor] File<n> of its settings).
# Prints nothing then.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
settings="${XDG_CONFIG_HOME:-$HOME/.config}/Velkora Applications"
if ! grep -qsE '^(Permanent)?File[0-9]+=.+' "$settings"/*.conf; then
  echo "$root/examples/01_turning.kp"
fi
