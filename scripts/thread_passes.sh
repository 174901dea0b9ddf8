#!/usr/bin/env bash
# Do the passes of a thread cut one groove? (Not part of CI: it takes real time.) Runs a thread in
# six passes on a 40 mm bar unattended on the driver emulator (Zelvo /debug /test /exit, offscreen)
# with the interpolator's thread trace (Log=4), optionally beside busy loops, and reports for every
# pass where its helix lies: position x turn / pitch + count, modulo a turn, on every traced tick
# but the last one (the end of the thread, where the axis stops while the count runs on).
#   scripts/thread_passes.sh [--runs N] [--busy N] [--rpm S] [--inc N] [--window N] [--bin DIR]
# Defaults: 1 run, no busy loops, 800 rpm, SPINDLE_INC_PER_REV=10000, SPINDLE_START_PULSE_WINDOW=1000,
# build/bin. Prints a line per pass and, per run, the spread of all traced ticks of all passes in
# increments; the exit code is 0 only when every run ended normally and no spread exceeds 2.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=1 busy=0 rpm=800 inc=10000 window=1000 bin=$root/build/bin
while (($#)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --busy) busy=$2; shift 2 ;;
    --rpm) rpm=$2; shift 2 ;;
    --inc) inc=$2; shift 2 ;;
    --window) window=$2; shift 2 ;;
    --bin) bin=$2; shift 2 ;;
    *) echo "usage: $0 [--runs N] [--busy N] [--rpm S] [--inc N] [--window N] [--bin DIR]" >&2; exit 2 ;;
  esac
done
[[ -x $bin/Zelvo && -f $bin/Zelvo.INI ]] || { echo "$0: no Zelvo and Zelvo.INI in $bin" >&2; exit 2; }
bin=$(cd "$bin" && pwd)  # the links below must hold from the run's own folder

work=$(mktemp -d)
loops=()
cleanup() {
  ((${#loops[@]})) && kill "${loops[@]}" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The program reads the INI file of its own folder: a folder of links to the build's files, the
# program itself a copy (it finds its folder from its own path), and an INI file of its own.
mkdir -p "$work/bin" "$work/config" "$work/data" "$work/runtime"
chmod 700 "$work/runtime"
for f in "$bin"/*; do
  case ${f##*/} in
    Zelvo) cp "$f" "$work/bin/Zelvo" ;;
    Zelvo.INI) ;;
    *) ln -s "$f" "$work/bin/${f##*/}" ;;
  esac
done
awk -v keys="Log=4\nSPINDLE_INC_PER_REV=$inc\nSPINDLE_START_PULSE_WINDOW=$window" \
  '{ print } $0 == "[CNC]" { print keys }' "$bin/Zelvo.INI" >"$work/bin/Zelvo.INI"

cp "$root/examples/01_turning.SET" "$work/thread.SET"
{
  printf 'G90 G94\nS%s M3\nG0 X40 Z5\n' "$rpm"
  for d in 29.4 29.2 29.0 28.8 28.6 28.4; do
    printf 'G0 X%s Z5\nG33 Z-18 K1.5\nG0 X33\nG0 Z5\n' "$d"
  done
  printf 'M30\n'
} >"$work/thread.kp"

for ((i = 0; i < busy; ++i)); do
  sh -c 'while :; do :; done' &
  loops+=($!)
done

failed=0
for ((run = 1; run <= runs; ++run)); do
  code=0
  (cd "$work" && env XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" \
    QT_QPA_PLATFORM=offscreen timeout 300 "$work/bin/Zelvo" /debug /test /exit "$work/thread.kp") \
    >"$work/out" 2>&1 || code=$?
  if ((code != 0)); then
    echo "run $run: exit $code"; grep -v 'Thread \|Spindle ' "$work/out" | tail -5
    failed=1
    continue
  fi
  # A pass begins where the thread's axis stands higher than on the line before (it runs down Z).
  awk -v n="$inc" -v pitch=1.5 -v run="$run" '
    function mod(x) { x -= n * int(x / n); return x < 0 ? x + n : x }
    function near(x) { x -= n * int(x / n + (x < 0 ? -0.5 : 0.5)); return x }  # -n/2 .. n/2
    function close_pass(   i, d, lo, hi) {
      if (count == 0) return
      lo = 1e300; hi = -1e300
      for (i = 1; i < count; ++i) {  # the last line is the end of the thread
        d = near(h[i] - ref)
        if (d < lo) lo = d
        if (d > hi) hi = d
        if (d < all_lo) all_lo = d
        if (d > all_hi) all_hi = d
      }
      printf "run %d pass %d: %d ticks, started %d increments after the crossing, helix %+.2f .. %+.2f increments from pass 1\n",
        run, ++passes, count, mod(c[1]), lo, hi
      count = 0
    }
    BEGIN { all_lo = 1e300; all_hi = -1e300 }
    { sub(/^Zelvo: /, "") }  # the program names where its stderr lines come from
    $1 == "Thread" && NF == 4 {
      pos = $4 + 0
      if (count > 0 && pos > last) close_pass()
      c[++count] = $2 + 0
      h[count] = mod(pos * n / pitch + $2)
      if (passes == 0 && count == 1) ref = h[1]
      last = pos
    }
    END {
      close_pass()
      if (passes == 0) { print "run " run ": no thread traced"; exit 1 }
      printf "run %d: %d passes, helix spread %.2f increments over all traced ticks\n", run, passes, all_hi - all_lo
      exit (all_hi - all_lo > 2 || passes != 6)
    }' "$work/out" || failed=1
done
exit $failed
