#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and the address and
# undefined-behaviour sanitizers (unoptimised, line tables only, to keep this
# second build of the libraries short), then runs each for a few seconds
# from its seed corpus, one per processor at a time. Skips (successfully)
# when clang is not installed. The tests of the normal build already run
# each target over its seeds and briefly over mutated inputs, without
# coverage feedback or sanitizers; scripts/test.sh runs this script too
# when KYTO_FUZZ=1. The normal build's FuzzCompile tests compile the
# sources that compute tables while compiling as this build does (clang
# limits constant evaluation more tightly than GCC).
#
#   scripts/fuzz.sh            KYTO_FUZZ_SECONDS (default 5) per target,
#                              KYTO_FUZZ_JOBS (default: the processors) at once
#                              KYTO_FUZZ_FLAGS (default "-O0 -gline-tables-only"):
#                              "-O1 -gline-tables-only" for long fuzzing runs
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${KYTO_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${KYTO_FUZZ_SECONDS:-5}
flags=${KYTO_FUZZ_FLAGS:--O0 -gline-tables-only}

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ is not installed; the fuzz targets ran only as the normal build's tests"
  exit 0
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=None -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DVORSK_FUZZ=ON >/dev/null
cmake --build "$build" --target vorsk_fuzzers

# Runs one target for the given time from its seed corpus; its output goes
# to <build>/<program>.log, and a failure prints the log's end.
run_one() {
  local program=$1 corpus=${2:-}
  local work
  work=$(mktemp -d)
  if "$build/bin/$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$build/" -print_final_stats=0 "$work" ${corpus:+"$corpus"} >"$build/$program.log" 2>&1; then
    echo "fuzz: $program ran ${seconds}s clean"
    status=0
  else
    echo "fuzz: $program FAILED (see $build/$program.log)"
    tail -40 "$build/$program.log"
    status=1
  fi
  rm -rf "$work"
  return $status
}
export -f run_one
export build seconds

# One target per processor at a time: each is single-threaded.
jobs=${KYTO_FUZZ_JOBS:-$(nproc)}
grep -v '^[[:space:]]*$' "$build/fuzzers.txt" | xargs -P "$jobs" -L 1 bash -c 'run_one "$@"' _
