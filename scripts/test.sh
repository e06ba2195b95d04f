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

"$root/scripts/setup.sh" "$@"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
if [ -z "${KYTO_SKIP_FUZZ:-}" ]; then
  "$root/scripts/fuzz.sh"
fi
