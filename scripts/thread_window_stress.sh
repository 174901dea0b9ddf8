#!/usr/bin/env bash
# Stress run of a thread whose spindle start window is never seen (not part of CI): zelvo-run runs a
# G33 on an encoder of 2147483647 increments a turn with a window of 1000, many times, on two cores
# shared with busy loops. Every run must end in the driver's error 7005 (the start window not
# reached); a run that ends otherwise started its thread where the INI file does not let it.
#   scripts/thread_window_stress.sh [--runs N] [--busy N] [--cores LIST] [--bin DIR]
# Defaults: 200 runs, 4 busy loops, cores 0,1, build/bin. Prints one line per run that failed and a
# tally; the exit code is 0 only when every run ended in 7005.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=200 busy=4 cores=0,1 bin=$root/build/bin
while (($#)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --busy) busy=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --bin) bin=$2; shift 2 ;;
    *) echo "usage: $0 [--runs N] [--busy N] [--cores LIST] [--bin DIR]" >&2; exit 2 ;;
  esac
done
[[ -x $bin/zelvo-run && -f $bin/Zelvo.INI ]] || { echo "$0: no zelvo-run and Zelvo.INI in $bin" >&2; exit 2; }

work=$(mktemp -d)
loops=()
cleanup() {
  ((${#loops[@]})) && kill "${loops[@]}" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The machine is fast, so a run takes a second or two; the thread's encoder is the widest there is.
awk '{ print } $0 == "[CNC]" { print "FMAX=60000\nACC=5000\nDEC=5000\nSPINDLE_INC_PER_REV=2147483647\nSPINDLE_START_PULSE_WINDOW=1000" }' \
  "$bin/Zelvo.INI" >"$work/Window.INI"
printf 'G90\nM3 S1200\nG0 X30 Z2\nG33 Z-3 K1.5\nG0 X60\nM30\n' >"$work/thread.kp"

for ((i = 0; i < busy; ++i)); do
  taskset -c "$cores" sh -c 'while :; do :; done' &
  loops+=($!)
done

missed=0 other=0
for ((run = 1; run <= runs; ++run)); do
  code=0
  taskset -c "$cores" timeout 120 "$bin/zelvo-run" --ini "$work/Window.INI" "$work/thread.kp" \
    >"$work/out" 2>"$work/err" || code=$?
  if ((code == 1)) && grep -q 'did not reach the start window of G33' "$work/err"; then
    missed=$((missed + 1))
  else
    other=$((other + 1))
    echo "run $run: exit $code; stdout: $(tr '\n' ' ' <"$work/out"); stderr: $(tr '\n' ' ' <"$work/err")"
  fi
done
echo "$runs runs: $missed ended in 7005, $other otherwise"
((other == 0))
