#!/usr/bin/env bash
# Installs what is missing, builds a Release build in build-release/ and starts the main program
# Zelvo, opening the given part program in its editor. Without the program (a build that lacks it)
# it falls back to the developer tools: zelvo-run runs the program through every plug-in, or
# zelvo-compile prints its listing or errors. Without arguments it opens the first example unless
# the last session left programs open: the user's own copy of it in the data folder
# (~/.local/share/Velkora Applications/examples/01_turning.kp), made on the first start.
# Usage: scripts/run.sh [program.kp] [Zelvo switches such as /sim /test /debug]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DZELVO_BUILD_TESTS=OFF -DZELVO_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build-release" -j "$(nproc)"

bin="$root/build-release/bin"
if [[ $# -eq 0 ]]; then
  first=$("$root/scripts/first_program.sh")
  if [[ -n $first ]]; then
    set -- "$first"
  fi
fi
if [[ -x "$bin/Zelvo" ]]; then
  exec "$bin/Zelvo" "$@"
elif [[ -x "$bin/zelvo-run" && -f "$bin/Zelvo_SMath.so" && -f "$bin/Merkan_DV.so" && -f "$bin/Zelvo_PCDrv2.so" ]]; then
  if [[ $# -lt 1 ]]; then
    echo "usage: scripts/run.sh program.kp" >&2
    exit 2
  fi
  exec "$bin/zelvo-run" "$@"
elif [[ -x "$bin/zelvo-compile" ]]; then
  if [[ $# -lt 1 ]]; then
    echo "usage: scripts/run.sh program.kp" >&2
    exit 2
  fi
  exec "$bin/zelvo-compile" --listing "$1"
else
  echo "Built in $bin; the part-program compiler is not built yet, so there is nothing to run." >&2
  exit 0
fi
