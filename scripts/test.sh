#!/usr/bin/env bash
# Sets up, builds and runs every test; prints CTest's summary.
#
#   scripts/test.sh [extra CMake arguments]
#
# KYTO_SKIP_FUZZ=1 skips the libFuzzer runs (scripts/fuzz.sh).
# For the ThreadSanitizer build:
#   KYTO_BUILD_DIR=build-tsan scripts/test.sh -DVORSK_SANITIZE=thread
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${KYTO_BUILD_DIR:-$root/build}

# The engine's subsystems include only downward (files < query < engine).
"$root/scripts/check-include-order.sh"
"$root/scripts/setup.sh" "$@"
# Many tests wait (timeouts, fsync, child processes), so running four per
# processor finishes sooner than one per processor.
ctest --test-dir "$build" --output-on-failure -j "$(( $(nproc) * 4 ))"
if [ -z "${KYTO_SKIP_FUZZ:-}" ]; then
  "$root/scripts/fuzz.sh"
fi
