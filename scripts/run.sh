#!/usr/bin/env bash
# Sets up and builds everything, then says what can be run. The server
# program joins the build in a later stage; until then this lists the
# programs, test suites and benchmarks that were built.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${KYTO_BUILD_DIR:-$root/build}

KYTO_BENCH_PEERS=1 "$root/scripts/setup.sh" "$@"

echo
echo "Built in $build:"
echo "  Libraries:"
for library in "$build"/lib/*.so; do
  [ -e "$library" ] && echo "    $(basename "$library")"
done
echo "  Programs and test suites (run any of them directly):"
for program in "$build"/bin/*; do
  [ -x "$program" ] && echo "    bin/$(basename "$program")"
done
echo
echo "Run every test with: scripts/test.sh"
