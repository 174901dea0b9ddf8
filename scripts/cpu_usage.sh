#!/usr/bin/env bash
# Measures how much of one core the main program Zelvo takes, idle in each work mode and during a
# real-time simulation run, under a private Xvfb display. Prints, per phase, the CPU share (user +
# system time over wall time, from /proc) and the wake-ups per second (voluntary and involuntary
# context switches of all its threads).
# Usage: scripts/cpu_usage.sh [build-dir] [program.kp] [seconds per phase]
#   build-dir  a Release build holding bin/Zelvo (default: build-release, as scripts/run.sh makes)
#   program    the part program the simulation runs (default: tests/data/sim/shaft.kp)
#   seconds    length of each measurement (default: 20)
# Needs Xvfb and xdotool. Keys: Ctrl+G simulation, Ctrl+E editor, Ctrl+N continuous (CNC),
# Ctrl+R manual, F9 start of the simulation, Shift+F5 its stop.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-release}" && pwd)
program=$(realpath "${2:-$root/tests/data/sim/shaft.kp}")
seconds=${3:-20}
zelvo="$build/bin/Zelvo"
[[ -x $zelvo ]] || { echo "no $zelvo: build it first (Release)" >&2; exit 2; }
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "needs Xvfb and xdotool" >&2; exit 2; }

scratch=$(mktemp -d /tmp/zelvo-cpu.XXXXXX)
chmod 700 "$scratch"
mkdir -p "$scratch/config" "$scratch/runtime" "$scratch/home"
chmod 700 "$scratch/runtime"
cp "$program" "$scratch/home/"
work_program="$scratch/home/$(basename "$program")"
# The simulation's settings file, when the program has one beside it.
settings_file="${program%.*}.SET"
[[ -f $settings_file ]] && cp "$settings_file" "$scratch/home/"

display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
zelvo_pid=
cleanup() {
  [[ -n $zelvo_pid ]] && kill "$zelvo_pid" 2>/dev/null && wait "$zelvo_pid" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
sleep 1

export DISPLAY=$display XDG_CONFIG_HOME=$scratch/config XDG_RUNTIME_DIR=$scratch/runtime HOME=$scratch/home
export QT_QPA_PLATFORM=xcb
(cd "$scratch/home" && exec "$zelvo" "$work_program") >"$scratch/zelvo.log" 2>&1 &
zelvo_pid=$!

window=
for _ in $(seq 1 100); do
  # The main frame: the visible window with a title (the splash window has none).
  window=$(xdotool search --pid "$zelvo_pid" --onlyvisible --name '.+' 2>/dev/null | tail -n 1 || true)
  [[ -n $window ]] && break
  sleep 0.2
done
[[ -n $window ]] || { echo "Zelvo showed no window" >&2; cat "$scratch/zelvo.log" >&2; exit 1; }
sleep 3

ticks=$(getconf CLK_TCK)
cpu_ticks() {  # utime + stime of the whole process
  awk '{print $14 + $15}' "/proc/$zelvo_pid/stat"
}
switches() {  # context switches of every thread
  cat /proc/"$zelvo_pid"/task/*/status 2>/dev/null |
    awk '/^(non)?voluntary_ctxt_switches/ {n += $2} END {print n + 0}'
}
key() {  # Xvfb has no window manager: focus the frame, then type into it
  xdotool windowfocus "$window"
  xdotool key "$@"
  sleep 2
}
measure() {  # label
  local c0 s0 t0 c1 s1 t1
  c0=$(cpu_ticks); s0=$(switches); t0=$(date +%s.%N)
  sleep "$seconds"
  c1=$(cpu_ticks); s1=$(switches); t1=$(date +%s.%N)
  awk -v l="$1" -v c="$((c1 - c0))" -v s="$((s1 - s0))" -v t0="$t0" -v t1="$t1" -v hz="$ticks" \
    'BEGIN {w = t1 - t0; printf "%-28s %6.2f %% of a core  %8.0f wake-ups/s\n", l, 100 * c / hz / w, s / w}'
}

key ctrl+g
measure "simulation mode, idle"
key ctrl+e
measure "editor mode, idle"
key ctrl+n
measure "continuous (CNC) mode, idle"
key ctrl+r
measure "manual mode, idle"
key ctrl+g
key F9
measure "real-time simulation run"
key shift+F5
