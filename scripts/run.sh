#!/usr/bin/env bash
# Sets up and builds everything, then does the main job on an embedded
# default: the python3.11-doc pages indexed with kie (the keyword index
# engine's command-line driver, which indexes as the server does: command
# dispatcher, conversion step, summaries) into a folder under the build
# directory, kept and reused by later runs, and one sample query answered
# over them.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${KYTO_BUILD_DIR:-$root/build}

KYTO_BENCH_PEERS=1 "$root/scripts/setup.sh" -DVORSK_BUILD_BENCH=ON "$@"

kie="$build/bin/kie"
index="$build/kie-python-doc"
pages=/usr/share/doc/python3.11/html
query="list comprehension"

echo
if [ -f "$index/kie.settings" ]; then
  echo "Index of the python3.11-doc pages: $index (built before; brought up to date)"
else
  echo "Indexing the python3.11-doc pages into $index"
fi
# kie adds new pages, indexes changed ones again and deletes those gone.
# Only an index an older kie made (exit status 3) is built again; an index
# another kie is using, or one that fails otherwise, is left as it is.
status=0
"$kie" index "$index" "$pages" --html || status=$?
if [ "$status" -eq 3 ]; then
  echo "The index in $index was made by an older kie: building it again"
  rm -rf "$index"
  "$kie" index "$index" "$pages" --html
elif [ "$status" -ne 0 ]; then
  echo "kie index failed (exit status $status); $index is left as it is" >&2
  exit "$status"
fi

echo
echo "Sample query: $query"
"$kie" query "$index" "$query" --count 5

echo
echo "Ask more with:"
echo "  $kie query $index '<query>' [--first N] [--count N] [--sort newest]"
echo "      words, \"exact phrases\", AND, OR, NOT, NEAR and wildcards, e.g. 'asyncio AND NOT thread*'"
echo "  $kie stats $index"
echo "  $kie list $index"
echo "  $kie index <index folder> <folders of documents>..."
echo "Programs, tests and benchmarks are in $build/bin; run every test with: scripts/test.sh"
echo "(scripts/test.sh builds no benchmarks: scripts/run.sh builds them again in the same folder)"
