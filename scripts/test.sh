#!/usr/bin/env bash
# Sets up, builds and runs every test; prints CTest's summary. Each fuzz
# target's test runs its seeds, then mutated inputs for a few seconds
# (VORSK_FUZZ_SHORT_SECONDS).
#
#   scripts/test.sh [extra CMake arguments]
#
# KYTO_FUZZ=1 then also runs scripts/fuzz.sh: libFuzzer with the address and
# undefined-behaviour sanitizers, a second build of every library.
# For the ThreadSanitizer build:
#   KYTO_BUILD_DIR=build-tsan scripts/test.sh -DVORSK_SANITIZE=thread
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${KYTO_BUILD_DIR:-$root/build}

# The engine's subsystems include only downward (files < query < engine).
"$root/scripts/check-include-order.sh"
# The benchmarks are not built: no test runs them, and they are a quarter of
# a cold build's compile time (scripts/run.sh builds them).
"$root/scripts/setup.sh" -DVORSK_BUILD_BENCH=OFF "$@"
# Many tests wait (timeouts, fsync, child processes), so running four per
# processor finishes sooner than one per processor. The slowest test takes
# about three minutes on two busy processors: one that runs for fifteen has
# hung, and fails rather than holding up the run.
ctest --test-dir "$build" --output-on-failure -j "$(( $(nproc) * 4 ))" --timeout 900
if [ -n "${KYTO_FUZZ:-}" ]; then
  "$root/scripts/fuzz.sh"
fi
