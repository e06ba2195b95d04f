#!/usr/bin/env bash
# Checks the order of the keyword index engine's subsystems: a source or
# header includes only from its own subsystem or one below it.
#
#   files   the index files            includes from files only
#   query   the query language         from files and query
#   engine  the slice and container    from all three
#
# A private header belongs to the folder it lies in (src/files/, src/query/,
# src/engine/); a public header (include/KeywordIndexEngine/) to the folder
# of the source of the same name, or, without one, to the table below. The
# lexer and parser generated from src/query/KIEQuery.g belong to query.
# Prints each include that points upward and exits 1; exits 0 when none do.
#
#   scripts/check-include-order.sh [<library folder>]   (default: KeywordIndexEngine)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
lib=$(cd "${1:-$root/KeywordIndexEngine}" && pwd)
layers=(files query engine)
declare -A rank=([files]=0 [query]=1 [engine]=2)

# Public headers without a source of their own, by subsystem.
declare -A header_only=(
  [KeywordIndexEngineExport]=files  # the library's export mark, which every subsystem uses
  [KIEIndexFileDamaged]=files
  [TermIndexRecord]=files
  [TransactionTermOperation]=files
  [WordCorrectorKey]=files
  [KIECustomFieldAliases]=query
  [KIECustomFieldNames]=query
  [KIEQuerySyntax]=query
  [QueryHighlighterContainerCallInterface]=query
  [TermEvaluationSlice]=query
  [TermImportance]=query
  [KeywordIndexEngineCallInterface]=engine
  [QueryCacheEntry]=engine
  [ResultSummaries]=engine
)

failures=0
fail() {
  echo "include order: $*" >&2
  failures=$((failures + 1))
}

# The subsystem of each public header (by name, without .h) and of each
# private header (by its path under src/).
declare -A public private
for file in "$lib"/include/KeywordIndexEngine/*.h; do
  name=${file##*/}
  name=${name%.h}
  public[$name]=${header_only[$name]:-}
done
for layer in "${layers[@]}"; do
  for file in "$lib/src/$layer"/*.cpp; do
    [[ -f $file ]] || continue
    name=${file##*/}
    name=${name%.cpp}
    [[ -v public[$name] && -z ${public[$name]} ]] && public[$name]=$layer
  done
  for file in "$lib/src/$layer"/*.h; do
    [[ -f $file ]] && private[$layer/${file##*/}]=$layer
  done
done

# The subsystem of every file checked.
declare -A owner
for file in "$lib"/src/*; do
  [[ -f $file ]] && fail "${file#"$root/"} belongs to no subsystem: move it into src/files/, src/query/ or src/engine/"
done
for layer in "${layers[@]}"; do
  for file in "$lib/src/$layer"/*.cpp "$lib/src/$layer"/*.h; do
    [[ -f $file ]] && owner[$file]=$layer
  done
done
for file in "$lib"/include/KeywordIndexEngine/*.h; do
  name=${file##*/}
  layer=${public[${name%.h}]}
  if [[ -z $layer ]]; then
    fail "${file#"$root/"} belongs to no subsystem (add it to the table in $0)"
    continue
  fi
  owner[$file]=$layer
done

# Every include of every file checked: a quoted one is looked up beside the
# file (<layer>/<name>), then from src/.
while IFS=: read -r file number line; do
  layer=${owner[$file]}
  shown=${file#"$root/"}
  if [[ $line =~ \#[[:space:]]*include[[:space:]]*\<KeywordIndexEngine/([A-Za-z0-9_]+)\.h\> ]]; then
    name=${BASH_REMATCH[1]}
    found=${public[$name]:-}
    if [[ -z $found ]]; then
      fail "$shown:$number: <KeywordIndexEngine/$name.h> belongs to no subsystem (add it to the table in $0)"
      continue
    fi
  elif [[ $line =~ \#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
    name=${BASH_REMATCH[1]}
    beside=$layer/$name
    [[ $name == ../* ]] && beside=${name#../}
    if [[ -n ${private[$beside]:-} ]]; then
      found=${private[$beside]}
    elif [[ -n ${private[$name]:-} ]]; then
      found=${private[$name]}
    elif [[ $name == *.hpp ]]; then
      found=query # generated from the query grammar
    else
      fail "$shown:$number: \"$name\" is not a header of the library's subsystems"
      continue
    fi
  else
    continue
  fi
  if ((rank[$found] > rank[$layer])); then
    fail "$shown:$number: $layer includes from $found: ${line#"${line%%[![:space:]]*}"}"
  fi
done < <(grep -H -n '^[[:space:]]*#[[:space:]]*include' "${!owner[@]}" /dev/null || true)

if ((failures > 0)); then
  echo "include order: $failures include(s) break the order files < query < engine" >&2
  exit 1
fi
echo "include order: files < query < engine holds"
