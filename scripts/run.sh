#!/usr/bin/env bash
# Sets up and builds everything (the benchmarks and their peers included),
# then runs the demo (scripts/demo.sh): a stand-alone instance of the
# server in the build folder, with its own registry folder, index and logs
# (kept and reused by the next run), over a demo folder of every format the
# server converts; it shows the crawl, answers two sample queries and says
# how to go on.
#
#   scripts/run.sh [--keep] [extra CMake arguments]
#
# --keep leaves the instance running at the end (scripts/demo.sh stop
# stops it).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)

demo=()
cmake_arguments=()
for argument in "$@"; do
  if [ "$argument" = --keep ]; then demo+=(--keep); else cmake_arguments+=("$argument"); fi
done

KYTO_BENCH_PEERS=1 "$root/scripts/setup.sh" -DVORSK_BUILD_BENCH=ON "${cmake_arguments[@]}"

echo
exec "$root/scripts/demo.sh" "${demo[@]}"
