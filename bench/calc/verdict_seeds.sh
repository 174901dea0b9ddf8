#!/usr/bin/env bash
# Runs the generated-contour verdict test of the compensation over many seeds and contours, outside
# CI: each seed judges ZELVO_VERDICT_COUNT contours both ways (refused exactly where a disc of the
# nose's radius cannot follow, no sent move into the part).
# Usage: bench/calc/verdict_seeds.sh BUILD_DIR [SEEDS] [COUNT]
set -euo pipefail
build=${1:?build directory}
seeds=${2:-20}
count=${3:-1000}
for seed in $(seq 1 "$seeds"); do
  ZELVO_VERDICT_SEED=$seed ZELVO_VERDICT_COUNT=$count "$build/tests/calc_test" \
    --gtest_filter='CompensationVerdict.GeneratedSteps*' --gtest_brief=1 || { echo "seed $seed failed"; exit 1; }
done
echo "all $seeds seeds of $count contours passed"
