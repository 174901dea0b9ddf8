#!/usr/bin/env bash
# Runs the clip's near-degenerate property test over many seeds, each to its first failure, and
# prints the failures by kind. Outside CI: it takes minutes.
# Usage: scripts/clip_seeds.sh [build dir] [seeds] [rounds] [first seed]
set -euo pipefail
build=${1:-build}
NEAR_SEEDS=${2:-400} NEAR_ROUNDS=${3:-40000} NEAR_SEED=${4:-1} \
  "$build/tests/sim_clip_test" --gtest_filter='SimClipProperty.NearDegenerateSweepsNeverLeaveABrokenStock'
