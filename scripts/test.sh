#!/usr/bin/env bash
# Installs what is missing, builds and runs the tests.
#   scripts/test.sh        every test: the two runs below, asan then sweep
#   scripts/test.sh asan   clang Debug build with AddressSanitizer and UBSan in build/ (the fuzz targets
#                          too; the libraries and programs at -O1, the test programs unoptimised but
#                          for calc_test), every test; the tests labelled "sweep" (generated cases
#                          under many clocks and seeds) run the short sweep, one seed and one clock of
#                          each (ZELVO_FULL_SWEEP=0); those labelled "realtime" run beside the others
#   scripts/test.sh sweep  Release build in build-sweep/ of the tests labelled "sweep", which it runs
#                          in full (ZELVO_FULL_SWEEP=1), and of the benchmarks, which it only builds
#   scripts/test.sh tsan   clang ThreadSanitizer build in build-tsan/ of the tests labelled "threads",
#                          which it runs
#   scripts/test.sh fuzz   the fuzz targets of the asan build (build/), each run for a bounded time
# With ccache on PATH every build compiles through it.
# The exit code is CTest's, the first failing run's (in fuzz mode, 1 when a target finds a failing input).
set -euo pipefail
mode=${1:-default}
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

# The sanitizer builds compile with clang (and its sanitizer and libFuzzer runtimes) and link with lld.
if [[ $mode == sweep ]]; then
  "$root/scripts/deps.sh" comma-locale
else
  "$root/scripts/deps.sh" fuzz comma-locale
fi
if [[ "${CI:-}" == true ]]; then
  export QT_QPA_PLATFORM=offscreen
fi
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

# One test checks that numbers read and write the same under a decimal-comma locale; when the
# locale is there, the test is told to insist on it instead of skipping.
# (grep reads the whole list: -q would quit at the match and end `locale` on a broken pipe, which
# pipefail makes a locale not found.)
if locale -a 2>/dev/null | grep -ix 'cs_CZ\.utf-\?8' >/dev/null; then
  export ZELVO_COMMA_LOCALE=cs_CZ.UTF-8
fi

# CI builds our code with warnings as errors.
werror=OFF
[[ "${CI:-}" == true ]] && werror=ON

# Where ccache is installed, the three builds share its cache: a second run, and the sanitizer
# builds' common sources, compile from it.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # The test programs share a precompiled header, which ccache caches only when told to ignore
  # what a header's compile can't change: its time macros and the header files' times.
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
fi

# The test builds keep line tables only (enough for the sanitizers' stack traces), and the GCC
# builds link with gold: on two cores that saves about a fifth of the run.
lines=(-DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1)
gold=()
if command -v ld.gold >/dev/null; then
  for kind in EXE SHARED MODULE; do
    gold+=("-DCMAKE_${kind}_LINKER_FLAGS=-fuse-ld=gold")
  done
fi
# The sanitizer builds are clang's: unoptimised with the sanitizers it compiles our sources faster
# than GCC, and the ASan+UBSan build makes the libFuzzer targets in the same tree. They link with
# lld. (The ThreadSanitizer stage on two cores: 353 s with clang, 448 s with GCC and gold.)
clang=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
for kind in EXE SHARED MODULE; do
  clang+=("-DCMAKE_${kind}_LINKER_FLAGS=-fuse-ld=lld")
done

# The sanitizer builds compile their sources in batches of eight (one compiler run a batch): on two
# cores that takes about two fifths off their compile time. A source whose file-local names clash
# with another's in its batch is marked SKIP_UNITY_BUILD_INCLUSION in its CMakeLists.txt.
unity=(-DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=8)

configure() {  # build-dir, targets (space-separated; empty: all), extra cmake arguments...
  local dir=$1 targets=$2; shift 2
  # (Called where `set -e` does not hold, in `asan || ...`: each step's failure returns.)
  cmake -S "$root" -B "$root/$dir" -G Ninja "${launcher[@]}" "$@" >/dev/null || return
  # shellcheck disable=SC2086  # the targets are words
  cmake --build "$root/$dir" -j "$jobs" ${targets:+--target $targets}
}

asan_build() {  # targets (empty: all)
  # Everything but the benchmarks, which build in the Release run, where they are measured; the
  # fuzz targets with the rest (the libraries they link carry the fuzzer's edge counters too).
  configure build "$1" "${lines[@]}" "${clang[@]}" "${unity[@]}" -DCMAKE_BUILD_TYPE=Debug \
    -DZELVO_SANITIZE=address,undefined -DZELVO_BUILD_FUZZ=ON -DZELVO_BUILD_BENCH=OFF -DZELVO_WERROR=$werror
}

asan() {
  asan_build "" || return
  # intercept_tls_get_addr=0: the sanitizer runtime guesses the bounds of a loaded library's
  # thread-local block from the bytes before it, a guess the C library's allocations meet now and
  # then; the leak check at exit then scans a wild range and dies. Without the interception those
  # blocks are ordinary heap blocks, reached through the thread's own pointers.
  # ZELVO_FULL_SWEEP=0: the sweeps' cases each under one clock and one seed here; the sweep run
  # takes them under all.
  # The plug-in Merkan_DV.so loads Qt, and Qt's hash library the OpenMP runtime (libgomp), which
  # keeps 8 bytes from its start-up in its own data: unloaded with the plug-in, it leaves them
  # unreferenced, a leak LeakSanitizer reports from an <unknown module> that no suppression can
  # name. Every test process keeps the runtime loaded from its start, so it is never unloaded.
  local gomp keep=(env)
  # (awk reads the whole list: quitting at the first match would end ldconfig on a broken pipe,
  # which pipefail makes this stage's exit code, 141. ldconfig is in sbin, which a user's PATH may
  # lack; without the list the runtime is not kept loaded, and the stage goes on.)
  gomp=$(PATH=$PATH:/usr/sbin:/sbin ldconfig -p 2>/dev/null |
           awk '!found && /libgomp\.so\.1 /{found = $NF} END {print found}') || true
  [[ -z $gomp ]] || keep+=("LD_PRELOAD=$gomp${LD_PRELOAD:+:$LD_PRELOAD}")
  # The tests labelled "realtime" mostly wait on a machine paced at real time: each other test takes
  # one of the cores' slots, "cpus", each of those one of twice as many "waits" (cmake/Zelvo.cmake),
  # so that up to twice as many of them run beside the others and never hold those back.
  printf '{"version":{"major":1,"minor":0},"local":[{"cpus":[{"id":"0","slots":%d}],"waits":[{"id":"0","slots":%d}]}]}\n' \
    "$jobs" "$((2 * jobs))" >"$root/build/cpus.json"
  (cd "$root/build" && "${keep[@]}" ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0 \
     UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ZELVO_FULL_SWEEP=0 \
     ctest --output-on-failure --no-tests=error -j $((3 * jobs)) --resource-spec-file cpus.json --timeout 300)
}

sweep() {
  # Only the sweep tests (with what they load) and the benchmarks are built; optimised, the full
  # sweep takes a small part of what the sanitizer build would.
  configure build-sweep "zelvo_sweep_tests zelvo_benches" "${gold[@]}" "${unity[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DZELVO_WERROR=$werror || return
  (cd "$root/build-sweep" && ZELVO_FULL_SWEEP=1 ctest --output-on-failure --no-tests=error -j "$jobs" --timeout 300 -L sweep)
}

case "$mode" in
  default)
    status=0
    asan || status=$?
    sweep || { s=$?; ((status)) || status=$s; }
    exit "$status"
    ;;
  asan) asan ;;
  sweep) sweep ;;
  tsan)
    # Only the tests labelled "threads" run here, so only they (and what they load) are built.
    configure build-tsan zelvo_threads_tests "${lines[@]}" "${clang[@]}" "${unity[@]}" -DCMAKE_BUILD_TYPE=Debug -DZELVO_SANITIZE=thread -DZELVO_BUILD_BENCH=OFF \
      -DZELVO_WERROR=$werror
    export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/support/tsan.supp
    cd "$root/build-tsan"
    # ThreadSanitizer needs the classic address-space layout on kernels with high mmap entropy;
    # where the sandbox forbids changing it (containers' default seccomp rules), run as we are.
    # --no-tests=error: a label that matches nothing must fail the run, not pass it.
    norandom=()
    if setarch "$(uname -m)" -R true 2>/dev/null; then
      norandom=(setarch "$(uname -m)" -R)
    fi
    exec "${norandom[@]}" ctest --output-on-failure --no-tests=error -j "$jobs" --timeout 300 -L threads
    ;;
  fuzz)
    # The fuzz targets (and their seeds) of the sanitizer build: after `asan` nothing is left to build.
    asan_build zelvo_fuzz_targets
    seconds=${FUZZ_SECONDS:-30}
    shopt -s nullglob
    mkdir -p "$root/build/artifacts" "$root/build/logs"
    fuzz_one() {  # target: runs it from its corpus and seeds, its log in build/logs/
      local f=$1 name corpus seeds log
      name=$(basename "$f")
      corpus="$root/build/corpus/$name"
      mkdir -p "$corpus"
      # Seed inputs the build put beside the target (valid files to mutate) join the corpus.
      seeds=("$root/build/fuzz-seeds/$name")
      [[ -d ${seeds[0]} ]] || seeds=()
      log="$root/build/logs/$name.log"
      rm -f "$log.exit"
      # -timeout: an input that takes seconds is a fault of its own (a loop that nearly never ends).
      local code=0
      "$f" -max_total_time="$seconds" -timeout=10 -print_final_stats=0 \
        -artifact_prefix="$root/build/artifacts/$name-" "$corpus" "${seeds[@]}" >"$log" 2>&1 || code=$?
      echo "$code" >"$log.exit"
    }
    # Each target fuzzes on one core for its time; as many run at once as there are cores.
    targets=("$root"/build/fuzz/*)
    # A build whose targets land elsewhere must not pass having fuzzed nothing.
    ((${#targets[@]})) || { echo "no fuzz targets in build/fuzz/" >&2; exit 1; }
    pids=()
    for i in "${!targets[@]}"; do
      ((i < jobs)) || wait "${pids[i - jobs]}"
      fuzz_one "${targets[i]}" &
      pids+=($!)
    done
    wait
    failed=0
    for f in "${targets[@]}"; do
      name=$(basename "$f")
      log="$root/build/logs/$name.log"
      echo "== $name for ${seconds}s"
      if [[ $(cat "$log.exit" 2>/dev/null) == 0 ]]; then
        tail -n 2 "$log"
      else
        cat "$log"
        echo "$name failed; the input that broke it is in build/artifacts/" >&2
        failed=1
      fi
    done
    exit "$failed"
    ;;
  *)
    echo "usage: scripts/test.sh [asan|sweep|tsan|fuzz]" >&2
    exit 2
    ;;
esac
