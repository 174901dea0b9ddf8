#!/usr/bin/env bash
# Runs one example program with zelvo-sim ("sim"), with zelvo-sim paced as the simulator view's
# Start runs it ("paced"), or with zelvo-run ("run"), and fails on a non-zero exit, on any message
# beyond the tools' progress lines and the part-off question, and (sim, paced) on a stock the program
# left uncut. A paced run must also end as the fast run does: the same stock, listed element for
# element from the same first one (the examples cut no arcs, whose chords alone a pacing moves), the
# same area to the printed digits and the same messages.
# The main program runs it too, as a script starts it: unattended (/test /exit, the absolute path),
# on the machine ("app") and on the simulated lathe ("appsim"); it must end by itself with exit 0,
# asking nothing but the stops and questions an unattended run answers.
# Usage: run_example.sh sim|paced|run|app|appsim BIN_DIR PROGRAM.kp
set -euo pipefail
mode=$1 bin=$2 program=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [[ $mode == sim ]]; then
  status=0
  "$bin/zelvo-sim" "$program" >"$work/out" 2>"$work/err" || status=$?
elif [[ $mode == paced ]]; then
  # On the simulation thread at a hundred times real time; the fast run is what it must match.
  status=0
  "$bin/zelvo-sim" --paced 100 "$program" >"$work/out" 2>"$work/err" || status=$?
  fast=0
  "$bin/zelvo-sim" "$program" >"$work/fast-out" 2>"$work/fast-err" || fast=$?
  if ((status != fast)) || ! cmp -s "$work/err" "$work/fast-err" || ! cmp -s "$work/out" "$work/fast-out"; then
    echo "$(basename "$program"): the paced run (exit $status) ended unlike the fast run (exit $fast)" >&2
    diff "$work/fast-err" "$work/err" >&2 || true
    diff "$work/fast-out" "$work/out" >&2 || true
    exit 1
  fi
elif [[ $mode == app || $mode == appsim ]]; then
  # Its own settings, data and runtime folders: no other session's programs, no other instance.
  mkdir -p "$work/config" "$work/data" "$work/runtime"
  chmod 700 "$work/runtime"
  args=(/test /exit)
  [[ $mode == appsim ]] && args=(/sim "${args[@]}")
  status=0
  # The bound only ends a run that hangs; a healthy one ends in seconds.
  XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" \
    QT_QPA_PLATFORM=offscreen timeout -k 10 240 "$bin/Zelvo" "${args[@]}" "$(realpath "$program")" \
    >"$work/out" 2>"$work/err" || status=$?
  # Its stops for the tool changes and the part-off question, answered unattended, go to stderr as
  # prompts, every line prefixed; nothing else may (an error, another question, an empty line).
  messages=$(grep -v -E -e '^Zelvo prompt: .*\([0-9]+\): Výměna nástroje$' \
               -e '^Zelvo prompt: Došlo k upíchnutí obrobku\.$' -e '^Zelvo prompt: (Ano|Ne): ' "$work/err" || true)
  if ((status != 0)) || [[ -n $messages ]]; then
    echo "$(basename "$program"): Zelvo ${args[*]} ended with $status" >&2
    cat "$work/err" "$work/out" >&2
    exit 1
  fi
  exit 0
else
  # The machine of the INI file the build ships, as the program runs it in machine mode.
  status=0
  "$bin/zelvo-run" --ini "$bin/Zelvo.INI" "$program" >"$work/out" 2>"$work/err" || status=$?
fi
# Progress lines, and the part-off question the unattended run answers with its default, are
# expected; anything else (an error, a warning, another question) is not.
messages=$(grep -v -E -e '^zelvo-sim: Načítá se ' -e '^zelvo-sim: Probíhá kompilace ' -e '^[[:space:]]*$' \
             -e '^zelvo-sim prompt: Došlo k upíchnutí obrobku\.$' -e '^zelvo-sim prompt: (Ano|Ne): ' "$work/err" || true)
if ((status != 0)) || [[ -n $messages ]]; then
  echo "$(basename "$program"): $mode run ended with $status" >&2
  cat "$work/err" "$work/out" >&2
  exit 1
fi
if [[ $mode != run ]]; then
  # The stock of every example is a bar of 40 mm by 80 mm: a half section of 1600 mm².
  area=$(sed -n 's/^area=//p' "$work/out")
  if [[ -z $area ]] || ! awk -v a="$area" 'BEGIN { exit !(a > 0 && a < 1599) }'; then
    echo "$(basename "$program"): the stock was not cut (area=$area)" >&2
    exit 1
  fi
else
  grep -q '^X=[-0-9.]* Z=[-0-9.]*$' "$work/out" || { echo "no final position" >&2; cat "$work/out" >&2; exit 1; }
fi
