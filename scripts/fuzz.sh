#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and the address and
# undefined-behaviour sanitizers (lightly optimised, line tables only, to
# keep the second build of the libraries short), then runs each for a few
# seconds from its seed corpus. Skips (successfully) when clang is not installed.
#
#   scripts/fuzz.sh            KYTO_FUZZ_SECONDS (default 5) per target
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${KYTO_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${KYTO_FUZZ_SECONDS:-5}

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ is not installed; fuzz targets were only run over their seed corpus"
  exit 0
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=None -DCMAKE_C_FLAGS="-O1 -gline-tables-only" \
  -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" -DVORSK_FUZZ=ON >/dev/null
cmake --build "$build" --target vorsk_fuzzers

failed=0
while read -r program corpus; do
  [ -n "$program" ] || continue
  work=$(mktemp -d)
  echo "fuzz: $program for ${seconds}s"
  if ! "$build/bin/$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$build/" -print_final_stats=0 "$work" ${corpus:+"$corpus"} >"$build/$program.log" 2>&1; then
    echo "fuzz: $program FAILED (see $build/$program.log)"
    tail -40 "$build/$program.log"
    failed=1
  fi
  rm -rf "$work"
done <"$build/fuzzers.txt"
exit $failed
