#!/usr/bin/env bash
# Runs the generated-contour property test of the compensation over many seeds outside CI, with
# every kind of contour (also those the CI run leaves out): each seed judges COUNT contours against
# the disc of the nose's radius. Prints the failures summed over the seeds by family, kind and
# what went wrong, the verdicts left undecided, and the first program of each kind of failure.
# ZELVO_CONTOUR_ONLY=WORDS takes only the kinds whose name holds WORDS (the numbering stays).
# Usage: bench/calc/contour_seeds.sh BUILD_DIR [SEEDS] [COUNT]
set -euo pipefail
build=${1:?build directory}
seeds=${2:-10}
count=${3:-540}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for seed in $(seq 1 "$seeds"); do
  # Failed tests end the run with 1; anything else (a test program that does not start, a crash)
  # leaves no judged seed and ends the script.
  rc=0
  ZELVO_CONTOUR_SEED=$seed ZELVO_CONTOUR_COUNT=$count ZELVO_CONTOUR_ALL_KINDS=1 "$build/tests/calc_test" \
    --gtest_filter='CompensationProperty.*:CompensationBreaks.*' >>"$log" 2>&1 || rc=$?
  if [ "$rc" -gt 1 ]; then
    echo "seed $seed: $build/tests/calc_test ended with $rc" >&2
    tail -n 5 "$log" >&2
    exit 2
  fi
done
echo "== failures over $seeds seeds of $count contours (count x family kind: what)"
{ grep -E '^  [0-9]+ x ' "$log" || true; } | { grep -v '(not judged)' || true; } |
  awk '{n=$1; $1=""; $2=""; sub(/^  /, ""); sum[$0]+=n} END {for (k in sum) printf "%6d x %s\n", sum[k], k}' | sort -k3
echo "== verdicts left undecided (cut-checked only)"
{ grep -E '^  [0-9]+ x .*\(not judged\)' "$log" || true; } |
  awk '{n=$1; $1=""; $2=""; sub(/^  /, ""); sum[$0]+=n} END {for (k in sum) printf "%6d x %s\n", sum[k], k}' | sort -k3
echo "== first program of each kind of failure"
{ grep -A1 -E '^contour [0-9]+ \(seed' "$log" || true; } | { grep -v '^--' || true; } |
  awk '/^contour/ {key=$0; sub(/^contour [0-9]+ \(seed [0-9]+\), /, "", key); sub(/ \(.*$/, "", key); keep=!(key in seen); seen[key]=1}
       keep {print}'
# (The last grep reads all it is given: -q would quit at the first line and end the grep before it
# on a broken pipe, which pipefail makes a pass.)
if grep -E '^  [0-9]+ x ' "$log" | grep -v '(not judged)' >/dev/null; then
  exit 1
fi
echo "all $seeds seeds of $count contours passed"
