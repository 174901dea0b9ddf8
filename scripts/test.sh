#!/usr/bin/env bash
# Installs what is missing, builds and runs the tests.
#   scripts/test.sh        Debug build with AddressSanitizer and UBSan in build/, every test
#   scripts/test.sh tsan   ThreadSanitizer build in build-tsan/, the tests labelled "threads"
#   scripts/test.sh fuzz   clang libFuzzer build in build-fuzz/, each fuzz target for a bounded time
# The exit code is CTest's (or the first failing fuzz target's).
set -euo pipefail
mode=${1:-default}
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

"$root/scripts/deps.sh" $([[ $mode == fuzz ]] && echo fuzz)
if [[ "${CI:-}" == true ]]; then
  export QT_QPA_PLATFORM=offscreen
fi
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

configure() {  # build-dir, extra cmake arguments...
  local dir=$1; shift
  cmake -S "$root" -B "$root/$dir" -G Ninja "$@" >/dev/null
  cmake --build "$root/$dir" -j "$jobs"
}

case "$mode" in
  default)
    configure build -DCMAKE_BUILD_TYPE=Debug -DZELVO_SANITIZE=address,undefined
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    cd "$root/build" && exec ctest --output-on-failure -j "$jobs" --timeout 300
    ;;
  tsan)
    configure build-tsan -DCMAKE_BUILD_TYPE=Debug -DZELVO_SANITIZE=thread -DZELVO_BUILD_BENCH=OFF
    export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
    cd "$root/build-tsan"
    # ThreadSanitizer needs the classic address-space layout on kernels with high mmap entropy.
    exec setarch "$(uname -m)" -R ctest --output-on-failure -j "$jobs" --timeout 300 -L threads
    ;;
  fuzz)
    configure build-fuzz -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DZELVO_SANITIZE=address,undefined -DZELVO_BUILD_FUZZ=ON -DZELVO_BUILD_TESTS=OFF -DZELVO_BUILD_BENCH=OFF
    seconds=${FUZZ_SECONDS:-30}
    shopt -s nullglob
    for f in "$root"/build-fuzz/fuzz/*; do
      corpus="$root/build-fuzz/corpus/$(basename "$f")"
      mkdir -p "$corpus"
      echo "== $(basename "$f") for ${seconds}s"
      "$f" -max_total_time="$seconds" -print_final_stats=0 "$corpus" 2>&1 | tail -n 3
      [[ ${PIPESTATUS[0]} -eq 0 ]] || exit 1
    done
    ;;
  *)
    echo "usage: scripts/test.sh [tsan|fuzz]" >&2
    exit 2
    ;;
esac
