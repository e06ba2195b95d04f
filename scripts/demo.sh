#!/usr/bin/env bash
# The demo: a stand-alone instance of the server that lives in the build
# folder (its own registry folder, index, logs and pipes, in
# <build>/kyto-demo, kept for the next run), over a demo folder of every
# format the server converts (made once by scripts/make-demo-documents.py
# from the python3.11-doc pages). It runs the example scripts of
# scripts/examples/ through KytoScript, as an administrator would.
#
#   scripts/demo.sh [--keep]       starts the instance (registered and set up
#                                  on the first run), adds the demo folder,
#                                  shows the crawl, answers two sample
#                                  queries, then stops it (--keep leaves it
#                                  running); a second run reuses the index
#   scripts/demo.sh search <words>...    [--count=N] [--first=N]
#   scripts/demo.sh add-folder <folder>  indexes another folder (and shows the crawl)
#   scripts/demo.sh refresh [<source>...] [--force]
#                                  crawls again what changed (and shows the
#                                  crawl; --force converts everything again)
#   scripts/demo.sh status               what the instance is doing
#   scripts/demo.sh console              the monitoring console, when it is built
#   scripts/demo.sh stop                 stops a running instance
#
# search, add-folder and refresh start the instance for their work when it
# is not running and stop it again afterwards. scripts/run.sh builds
# everything, then runs this script.
#
# KYTO_BUILD_DIR chooses the build folder (build/), KYTO_DEMO_HOME the
# instance's folder (<build>/kyto-demo), KYTO_DEMO_DOCUMENTS a folder to
# index in place of the demo folder (used as it is) and KYTO_DEMO_PAGES
# the pages the demo folder is made from (/usr/share/doc/python3.11/html);
# KYTO_DEMO_QUERIES the sample queries, one a line.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${KYTO_BUILD_DIR:-$root/build}" 2>/dev/null && pwd) || {
  echo "demo.sh: no build folder ${KYTO_BUILD_DIR:-$root/build}: build first with scripts/run.sh" >&2
  exit 1
}
home=${KYTO_DEMO_HOME:-$build/kyto-demo}
pages=${KYTO_DEMO_PAGES:-/usr/share/doc/python3.11/html}
documents=${KYTO_DEMO_DOCUMENTS:-$home/documents}
examples=$root/scripts/examples
instance=default
source_name=demo
# Two sample queries: one that finds pages and documents, one misspelt
# (KYTO_DEMO_QUERIES: others, one a line).
sample_queries=("regular expression groups" "pyhton modlue")
if [ -n "${KYTO_DEMO_QUERIES:-}" ]; then mapfile -t sample_queries <<<"$KYTO_DEMO_QUERIES"; fi

say() { printf '%s\n' "$*"; }
fail() { printf 'demo.sh: %s\n' "$*" >&2; exit 1; }
# A path shown relative to the working folder when it is below it.
shown() { case $1 in "$PWD"/*) printf '%s' "${1#"$PWD"/}" ;; *) printf '%s' "$1" ;; esac; }

for program in "$build/bin/KytoService" "$build/bin/KytoScript" "$build/lib/KytoConverter" \
               "$build/lib/libKytoAdmin.so" "$build/lib/libKytoSearch.so"; do
  [ -x "$program" ] || [ -f "$program" ] || fail "$program is missing: build first with scripts/run.sh"
done
mkdir -p "$home"
home=$(cd "$home" && pwd)
case $documents in /*) ;; *) documents=$PWD/$documents ;; esac

# The instance's pipes live in a folder of their own, so that it meets no
# other instance of this machine. It must be this account's (not a link)
# and closed to others' writes: whoever owns it could serve the clients in
# the instance's place. Socket paths are short: a long build path puts the
# folder below /tmp, where anybody may make names, so it gets a name of
# mktemp's, kept in the home folder for the next runs, and a new one when
# the one kept is gone or is not this account's.
own_folder() {
  [ -d "$1" ] && [ ! -L "$1" ] && [ "$(stat -c %u "$1")" = "$(id -u)" ] &&
    [ $((8#$(stat -c %a "$1") & 8#022)) -eq 0 ]
}
refused_folder() {
  fail "$1, the folder of the instance's pipes, is not this account's or others may write to it" \
    "(owner $(stat -c %U "$1"), mode $(stat -c %a "$1")): remove it, or choose another KYTO_DEMO_HOME"
}
runtime=$home/run
if [ ${#runtime} -gt 60 ]; then
  runtime=$(cat "$home/runtime-folder" 2>/dev/null || true)
  if [ -z "$runtime" ] || ! own_folder "$runtime"; then
    runtime=$(mktemp -d /tmp/kyto-demo-XXXXXXXX) || fail "cannot make a folder for the instance's pipes in /tmp"
    printf '%s\n' "$runtime" >"$home/runtime-folder"
  fi
elif [ -e "$runtime" ] || [ -L "$runtime" ]; then
  own_folder "$runtime" || refused_folder "$runtime"
fi
export KYTO_REGISTRY_DIR=$home/registry KYTO_RUNTIME_DIR=$runtime
service_log=$home/service.log
pid_file=$home/service.pid

# As root the conversion module runs under the server's converter account,
# or "nobody" on a machine where the service was never installed: no
# document parser runs as root.
if [ "$(id -u)" -eq 0 ] && [ -z "${KYTO_CONVERT_USER:-}" ]; then
  if id kyto-convert >/dev/null 2>&1; then export KYTO_CONVERT_USER=kyto-convert
  else export KYTO_CONVERT_USER=nobody; fi
fi

script() { "$build/bin/KytoScript" "$examples/$1" "${@:2}"; }

running() {
  [ -f "$pid_file" ] || return 1
  local pid
  pid=$(cat "$pid_file")
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && grep -q KytoService "/proc/$pid/cmdline" 2>/dev/null
}

# Registers the instance in its registry folder (once) and the
# administration, search and monitor servers (each time: the build may
# have moved or changed).
register() {
  if [ ! -f "$home/registry/HKEY_LOCAL_MACHINE.reg" ]; then
    say "Registering the demo instance in $(shown "$home/registry")"
    "$build/bin/KytoService" -Register -Registry "$home/registry" >"$home/register.log" 2>&1 ||
      { cat "$home/register.log" >&2; fail "the registration failed"; }
  fi
  # The registration copied the definitions: a newer build brings its own.
  if ! cmp -s "$build/share/kyto/Instance/Defaults.xml" "$home/registry/Instance/Defaults.xml"; then
    cp "$build/share/kyto/Instance/Defaults.xml" "$home/registry/Instance/Defaults.xml"
  fi
  local module
  for module in KytoAdmin KytoSearch KytoMonitor; do
    [ -f "$build/lib/lib$module.so" ] || continue
    "$build/bin/KytoScript" -RegServer "$build/lib/lib$module.so" >/dev/null ||
      fail "cannot register $build/lib/lib$module.so"
  done
}

# Waits until the instance answers status.js (its exit status then), while
# its process runs: 0 idle, 3 busy, 4 waiting for its setup.
wait_for_instance() {
  local status output deadline=$((SECONDS + 300))
  while :; do
    status=0
    output=$(script status.js 2>&1) || status=$?
    case $status in
      0 | 3 | 4) return "$status" ;;
      5) ;;
      *) fail "status.js: $output" ;;
    esac
    running || { tail -n 20 "$service_log" >&2; fail "the instance ended (its log: $service_log)"; }
    [ $SECONDS -lt $deadline ] || fail "the instance does not answer (its log: $service_log)"
    sleep 0.2
  done
}

started_here=""
# Starts the instance unless it runs (--quiet: without saying so).
start() {
  if running; then
    [ "${1:-}" = --quiet ] || say "The demo instance runs already (process $(cat "$pid_file"))."
    return 0
  fi
  register
  mkdir -p "$runtime"
  own_folder "$runtime" || refused_folder "$runtime"
  # Others may enter it to search; only this account writes to it.
  chmod 755 "$runtime"
  # The instance gives the conversion module's account its cache folder in
  # the data folder (and the way to it), as in an installation; the
  # module's program, in the build folder, it must reach by itself.
  if [ -n "${KYTO_CONVERT_USER:-}" ] &&
     ! setpriv --reuid="$KYTO_CONVERT_USER" --regid="$(id -g "$KYTO_CONVERT_USER")" --clear-groups \
       test -x "$build/lib/KytoConverter" 2>/dev/null; then
    fail "the conversion module runs as $KYTO_CONVERT_USER, which cannot reach $build/lib/KytoConverter:" \
      "let others into the folders above it (chmod o+x), or build elsewhere"
  fi
  say "Starting the demo instance (its log: $(shown "$service_log"))"
  printf -- '--- %s\n' "$(date '+%Y-%m-%d %H:%M:%S')" >>"$service_log"
  setsid "$build/bin/KytoService" -Standalone -NoConsole -Registry "$home/registry" \
    </dev/null >>"$service_log" 2>&1 &
  echo $! >"$pid_file"
  started_here=yes
  local status=0
  wait_for_instance || status=$?
  if [ "$status" -eq 4 ]; then
    say "Setting it up (first run): its index, logs and work files go to $(shown "$home/data")"
    script setup.js "$home/data" | sed 's/^/  /'
    status=0
    wait_for_instance || status=$?
    [ "$status" -ne 4 ] || fail "the instance did not take its setup (its log: $service_log)"
  fi
}

stop() {
  running || return 0
  local pid
  pid=$(cat "$pid_file")
  script stop.js >/dev/null 2>&1 || kill -TERM "$pid" 2>/dev/null || true
  local deadline=$((SECONDS + 120))
  while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid" 2>/dev/null || true
    say "The demo instance did not stop in time: killed (process $pid)."
  else
    say "Stopped the demo instance."
  fi
  rm -f "$pid_file"
}

keep=""
# An instance this run started is stopped when the run ends, early or not,
# unless it is kept.
cleanup() {
  if [ -n "$started_here" ] && [ -z "$keep" ] && running; then stop; fi
}
trap cleanup EXIT
trap 'say ""; exit 130' INT TERM

# Shows the crawl until nothing is refreshed and no document waits: the
# counts of found, converted and indexed documents, and the demo source's
# state. On a terminal one line, redrawn; elsewhere a line per change.
progress() {
  local status line last="" last_status="" shown_any="" deadline=$((SECONDS + 3600))
  while :; do
    status=0
    line=$(script status.js "$@" 2>&1) || status=$?
    [ "$status" -eq 0 ] || [ "$status" -eq 3 ] || fail "status.js: $line"
    # "N found, N converted, N indexed; <source>: refreshing for N s, at <address>"
    line=$(printf '%s\n' "$line" | sed '1{s/^Instance [^:]*: //; s/\.$//; s/ documents found/ found/; /^running/d}; s/^  //; s/ (index [^)]*)//' |
           paste -sd '\t' | sed 's/\t/; /g')
    if [ -t 1 ]; then
      printf '\r\033[K  %s' "${line:0:$(( $(tput cols 2>/dev/null || echo 100) - 3 ))}"
    elif [ "$line" != "$last" ]; then
      say "  $line"
    fi
    # A document passing from one step to the next may be counted by
    # neither, or by both, for a moment: the crawl is done once the source's
    # refresh has ended, nothing waits, and two readings in a row agree.
    if [ "$status" -eq 0 ] && [ "$last_status" = 0 ] && [ "$line" = "$last" ] &&
       [[ $line != *"never refreshed"* ]]; then
      break
    fi
    last=$line
    last_status=$status
    shown_any=yes
    [ $SECONDS -lt $deadline ] || { say ""; fail "the crawl has not ended in time"; }
    sleep 1
  done
  [ -t 1 ] && [ -n "$shown_any" ] && printf '\n'
  return 0
}

how_to() {
  local demo
  demo=$(shown "$root/scripts/demo.sh")
  say ""
  say "Ask more:         $demo search 'asyncio AND NOT thread*'"
  say "                  (words, \"exact phrases\", AND, OR, NOT, a NEAR b, wildcards; --count=N --first=N)"
  say "Add a folder:     $demo add-folder ~/notes      (it joins the collection Documents)"
  say "Watch it:         $demo status    or the console: $demo console"
  if running; then
    say "Stop the server:  $demo stop"
  else
    say "The server is stopped; search, add-folder and refresh start it for their work,"
    say "and scripts/run.sh --keep (or $demo --keep) leaves it running."
  fi
  if running; then
    say "Run the scripts behind these ($(shown "$examples")/) yourself:"
  else
    say "Run the scripts behind these ($(shown "$examples")/) yourself while the instance runs ($demo --keep):"
  fi
  say "  export KYTO_REGISTRY_DIR=$KYTO_REGISTRY_DIR KYTO_RUNTIME_DIR=$KYTO_RUNTIME_DIR"
  say "  $(shown "$build/bin/KytoScript") $(shown "$examples")/search.js 'list comprehension'"
  say "Its index and logs are in $(shown "$home/data"); remove $(shown "$home") to start again."
}

# Runs a script of the examples on a running instance, started for it and
# stopped again when it was not running.
with_instance() {
  start --quiet
  local status=0
  "$@" || status=$?
  cleanup
  return "$status"
}

# add-folder.js over `folder` for this account, then its crawl.
add_folder() {
  script add-folder.js "$1" --allow="$(id -un)"
  progress "$(basename "$1")"
}

# refresh.js of the sources named (all without a name; --force converts
# every document again), then the crawl of those sources.
refresh() {
  script refresh.js "$@"
  local names=() argument
  for argument in "$@"; do
    case $argument in --*) ;; *) names+=("$argument") ;; esac
  done
  progress "${names[@]}"
}

demo() {
  if [ "$documents" = "$home/documents" ] && [ ! -f "$documents/README.txt" ]; then
    say "Making the demo folder $(shown "$documents") from the python3.11-doc pages"
    python3 "$root/scripts/make-demo-documents.py" "$pages" "$documents" | sed 's/^/  /'
  fi
  [ -d "$documents" ] || fail "no folder $documents to index"
  start
  # The source is added once; a second run finds it and reuses the index.
  local added
  added=$(script add-folder.js "$documents" --name="$source_name" --allow="$(id -un)")
  say "$added" | sed 's/^/  /'
  if [[ $added == *"has a source"* ]]; then
    say "The index is kept from an earlier run (scripts/demo.sh refresh crawls the folder again)."
  else
    say "Crawling $(shown "$documents"): documents found, converted and indexed"
  fi
  progress "$source_name"
  local query
  for query in "${sample_queries[@]}"; do
    say ""
    say "Sample query: $query"
    script search.js "$query" --count=3 || true
  done
  if [ -z "$keep" ]; then
    say ""
    stop
  fi
  how_to
}

command=${1:-}
case $command in
  "" | --keep)
    [ "$command" = --keep ] && keep=yes
    demo
    ;;
  search)
    shift
    [ $# -gt 0 ] || fail "search needs words: scripts/demo.sh search <words>..."
    with_instance script search.js "$@"
    ;;
  add-folder)
    shift
    [ $# -eq 1 ] && [ -d "$1" ] || fail "add-folder needs one folder: scripts/demo.sh add-folder <folder>"
    with_instance add_folder "$(cd "$1" && pwd)"
    ;;
  refresh)
    shift
    with_instance refresh "$@"
    ;;
  status)
    running || { say "The demo instance is not running."; exit 0; }
    status=0
    script status.js "${@:2}" || status=$?
    [ "$status" -eq 0 ] || [ "$status" -eq 3 ] || exit 1
    exit 0
    ;;
  console)
    console=$build/bin/KytoConsole
    [ -x "$console" ] || fail "the console is not built here ($console)"
    keep=yes
    start
    say "Opening the console; the instance keeps running (scripts/demo.sh stop stops it)."
    exec "$console" "${@:2}"
    ;;
  stop)
    if running; then stop; else say "The demo instance is not running."; fi
    ;;
  -h | --help | help)
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
    ;;
  *)
    fail "unknown command $command (scripts/demo.sh --help lists them)"
    ;;
esac
