#!/usr/bin/env bash
# Compiles sources with clang++ as the fuzzing build (scripts/fuzz.sh)
# compiles them, and fails when one does not compile. The normal build's
# tests run it over the sources that compute tables while compiling
# (vorsk_check_fuzz_compile in cmake/VorskFuzz.cmake): clang stops the
# evaluation of a constant far sooner than GCC does.
#
#   scripts/check-fuzz-compile.sh <source>... -- <compiler option>...
#
# The options are the fuzzing build's, with the target's include folders
# and definitions. Exits 77 (a skipped test) when clang++ is not installed.
set -euo pipefail

sources=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  sources+=("$1")
  shift
done
[ $# -gt 0 ] && shift

if ! command -v clang++ >/dev/null; then
  echo "fuzz compile: skipped, clang++ is not installed; not compiled as the fuzzing build compiles them: ${sources[*]}"
  exit 77
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
for source in "${sources[@]}"; do
  if clang++ "$@" -c "$source" -o "$out/object.o"; then
    echo "fuzz compile: $source compiles with clang++"
  else
    echo "fuzz compile: $source FAILED to compile with clang++ and the fuzzing build's options"
    status=1
  fi
done
exit $status
