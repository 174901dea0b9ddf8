#!/usr/bin/env bash
# Runs the finishing pass of a dome through the main program, offscreen and unattended
# (`Zelvo /sim /test /exit`), and prints for each run its wall, user and system time, its voluntary
# waits (context switches), the frames the simulator window drew, the paced pauses the simulator
# took and the seconds they lasted, and the share of a core the program took over the first and
# over the last tenth of the run and their ratio (sampled from /proc), and the same for its main
# thread alone (the window's frames; the simulation thread's moves are not in it).
# The dome: 45 degrees of a sphere of radius 25 on the end of a bar of diameter 50 (L=100, zero at
# its end), collision check on, written as N chords G1 X<50 cos a> Z<-25 sin a> F0.1.
# With a nose radius the run cuts with the examples' roughing tool (T1 of their tools table, its
# drawing from the build's System/Tools) rounded to that radius, collision check off (the insert's
# edge meets the uncut bar late in the dome: a true collision); without one, with the sharp point.
# Usage: [DOME_CPU=n] [DOME_KEEP=1] scripts/sim_dome_run.sh [build-dir] [runs...]
#   build-dir  a Release build holding bin/Zelvo and the plug-ins (default: build-rel)
#   runs       chords:speed or chords:speed:nose, speed 1000 being Max (fast) and 1 real time, nose
#              the tool's nose radius in mm (default: 2800:1000 28000:1000 2800:1)
#   DOME_CPU   the core to pin the program to (taskset), none by default
#   DOME_DISPLAY  an X display (say :57, an Xvfb with a window manager) to run on instead of offscreen
#   DOME_KEEP  keep the runs' folders (program, settings, output, CPU samples) under /tmp
# Several runs print the mean of their ratios at the end: scripts/sim_dome_run.sh build-rel
# 28000:1:0.4 28000:1:0.4 28000:1:0.4 with DOME_CPU set is the frame's measure at speed 1 (the last
# tenth's share of a core against the first's).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-rel}" && pwd)
shift || true
runs=("$@")
[[ ${#runs[@]} -gt 0 ]] || runs=(2800:1000 28000:1000 2800:1)
zelvo="$build/bin/Zelvo"
[[ -x $zelvo ]] || { echo "no $zelvo: build it first (Release)" >&2; exit 2; }

scratch=$(mktemp -d /tmp/zelvo-dome.XXXXXX)
chmod 700 "$scratch"
[[ -n ${DOME_KEEP:-} ]] || trap 'rm -rf "$scratch"' EXIT

platform=offscreen
[[ -z ${DOME_DISPLAY:-} ]] || platform=xcb
pin=()
[[ -z ${DOME_CPU:-} ]] || pin=(taskset -c "$DOME_CPU")

printf '%8s %6s %5s %9s %8s %8s %9s %8s %8s %9s %5s %9s %8s %6s %9s %8s %6s\n' chords speed nose wall_s user_s sys_s \
  waits frames pauses paused_s exit cpu_first cpu_last ratio gui_first gui_last ratio
ratios=()
gratios=()
for run in "${runs[@]}"; do
  IFS=: read -r chords speed nose <<<"$run"
  nose=${nose:-}
  home="$scratch/$chords-$speed-${nose:-sharp}"
  mkdir -p "$home/config" "$home/runtime"
  chmod 700 "$home/runtime"
  awk -v n="$chords" 'BEGIN {
    print "G90 G95 S1200 M3"; print "G0 X52 Z1"; print "G0 X50 Z0"
    pi = atan2(0, -1)
    for (i = 1; i <= n; ++i) {
      a = pi / 4 * i / n
      printf "G1 X%.4f Z%.4f F0.1\n", 50 * cos(a), -25 * sin(a)
    }
    print "G0 X60"; print "M30"
  }' >"$home/dome.kp"
  {
    printf '[Solid]\nD=50\nL=100\n[Positions]\nZeroX=0\nZeroZ=100\nX=60\nZ=20\n[Horse]\nVisible=0\n'
    printf '[SimParams]\nCheckColision=%s\nSimStep=%s\n' "$([[ -n $nose ]] && echo 0 || echo 1)" "$speed"
    [[ -z $nose ]] || printf '[ActiveTool]\nTool=1\n[Tools]\nNItems=1\nTool1=Uberaci,0,0,0,0,%s,9,0,0\n' "$nose"
  } >"$home/dome.SET"
  code=0
  (cd "$home" && HOME=$home XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/runtime \
    QT_QPA_PLATFORM=$platform DISPLAY=${DOME_DISPLAY:-${DISPLAY:-}} ZELVO_SIM_FRAMES=1 \
    exec "${pin[@]}" /usr/bin/time -f 'TIME %e %U %S %w' "$zelvo" /sim /test /exit dome.kp) >"$home/out.log" 2>&1 &
  timer=$!
  # The main program's CPU time (user + system clock ticks) against the wall clock, sampled while
  # it runs: the share of a core over the first and the last tenth of the run.
  : >"$home/cpu.log"
  program=
  while kill -0 "$timer" 2>/dev/null; do
    [[ -n $program ]] || program=$(cat "/proc/$timer/task/$timer/children" 2>/dev/null | awk '{print $1}')
    if [[ -n $program && -r /proc/$program/stat ]]; then
      ticks=$(awk '{sub(/.*\) /, ""); print $12 + $13}' "/proc/$program/stat" "/proc/$program/task/$program/stat" \
        2>/dev/null | paste -sd' ') && [[ $ticks == *' '* ]] &&
        printf '%s %s\n' "$(date +%s.%N)" "$ticks" >>"$home/cpu.log"
    fi
    sleep 0.2
  done
  wait "$timer" || code=$?
  read -r wall user sys waits < <(awk '/^TIME / {print $2, $3, $4, $5}' "$home/out.log")
  frames=$(awk '/^Simulator window: [0-9]+ frames drawn/ {n += $3} END {print n + 0}' "$home/out.log")
  read -r pauses paused < <(awk '/^Simulator: [0-9]+ pauses, [0-9]+ ms paused/ {n += $2; ms += $4}
    END {printf "%d %.1f\n", n, ms / 1000}' "$home/out.log")
  read -r first last ratio gfirst glast gratio < <(awk -v hz="$(getconf CLK_TCK)" '
    { t[NR] = $1; c[NR] = $2; g[NR] = $3 }
    function share(v, from, to,   i, j) {
      for (i = 1; i < NR && t[i] < from; ++i) {}
      for (j = NR; j > 1 && t[j] > to; --j) {}
      return j > i ? 100 * (v[j] - v[i]) / hz / (t[j] - t[i]) : -1
    }
    function shares(v,   f, l) {
      f = share(v, t[1], t[1] + tenth); l = share(v, t[NR] - tenth, t[NR])
      return (f < 0 ? "-" : sprintf("%.0f%%", f)) " " (l < 0 ? "-" : sprintf("%.0f%%", l)) " " \
        (f > 0 && l >= 0 ? sprintf("%.2f", l / f) : "-")
    }
    END {
      if (NR < 3) { print "- - - - - -"; exit }
      tenth = (t[NR] - t[1]) / 10
      print shares(c), shares(g)
    }' "$home/cpu.log")
  printf '%8s %6s %5s %9s %8s %8s %9s %8s %8s %9s %5s %9s %8s %6s %9s %8s %6s\n' "$chords" "$speed" "${nose:--}" "$wall" \
    "$user" "$sys" "$waits" "$frames" "$pauses" "$paused" "$code" "$first" "$last" "$ratio" "$gfirst" "$glast" "$gratio"
  [[ $code -eq 0 ]] || tail -n 5 "$home/out.log" >&2
  [[ $ratio == - ]] || ratios+=("$ratio")
  [[ $gratio == - ]] || gratios+=("$gratio")
done
# The mean of the runs' ratios, last tenth against first (the runs of a batch being alike).
if [[ ${#ratios[@]} -gt 1 ]]; then
  printf 'mean of %d runs: ratio %s, main thread %s\n' "${#ratios[@]}" \
    "$(printf '%s\n' "${ratios[@]}" | awk '{s += $1} END {printf "%.2f", s / NR}')" \
    "$(printf '%s\n' "${gratios[@]:-}" | awk 'NF {s += $1; n++} END {printf (n ? "%.2f" : "-"), s / n}')"
fi
