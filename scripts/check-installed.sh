#!/usr/bin/env bash
# Installs the Debian package (scripts/package.sh) into a scratch root and
# runs the installed layout as its unit runs it, through the README's quick
# start, step by step:
#   - scripts/package.sh on a build folder that does not exist yet stops
#     with its own message when it cannot configure one (here: no cmake);
#   - dpkg --root installs the package; its postinst registers the service
#     and makes the converter account and the "kyto-admin" group (the
#     scratch root's account files start as copies of the machine's, with
#     two ordinary accounts of the test added);
#   - in a private mount namespace the scratch root's files stand on their
#     real places (/usr, /etc, /var/lib overlaid, a fresh /run, /srv for the
#     documents), and the installed KytoService starts as the installed
#     unit says: its ExecStart, as root, Type=notify (READY=1 awaited on a
#     NOTIFY_SOCKET), RuntimeDirectory= and StateDirectory= made as systemd
#     makes them, the system log a socket the test reads (journald's part);
#   - as root: KytoScript -RegServer of both servers, status.js until it
#     answers (4: waiting for the set-up), setup.js /var/lib/kyto/data,
#     add-folder.js /srv/documents --allow="<account>;root", over a folder of every
#     format (the converters' committed PDF, Excel, PowerPoint, Word, RTF
#     and ZIP samples, an HTML page and text files), each document with a
#     word of its own, one file only its owner (the allowed account) may
#     read and one only root may read;
#   - search.js as root, as the allowed account and as another account:
#     each finds what it may read and nothing else, every document within
#     10 s of the refresh's end; no ERROR or FATAL in the system log or the
#     instance's logs;
#   - the same after a kill -9 of the service in the middle of a second
#     folder's crawl (its processes killed as systemd kills a unit's) and a
#     restart: the interrupted refresh goes on, and the second folder's
#     notes are found within 10 s of its end;
#   - dpkg --remove keeps the registry's file and the accounts, dpkg --purge
#     leaves nothing of the package under the scratch root's /etc, and the
#     data (/var/lib/kyto) stays.
# Exit status 0 when all holds, 77 (skipped) when not run as root or a tool
# is missing, 1 otherwise; what failed is printed with the service's log.
#
#   scripts/check-installed.sh [build folder]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${KYTO_BUILD_DIR:-$root/build}}
samples=$root/ZorvoConverters/tests/data

# The accounts of the test, beside the package's: one the collection
# allows, one it does not.
READER=kyt-inst-reader
STRANGER=kyt-inst-other
# How long a document may take to become searchable once its refresh
# ended; how long a crawl or a start may take before the test gives up
# (generous: a busy two-processor machine).
SEARCHABLE_SECONDS=10
PATIENCE_SECONDS=300
# Text files of the second folder, whose crawl the test interrupts.
BULK_FILES=5000

skip() {
  echo "check-installed.sh: $*" >&2
  exit 77
}

# The run inside the namespace is this script again (see the end).
if [ "${1:-}" != --inside ]; then
  for tool in dpkg dpkg-deb unshare mount setpriv useradd systemd-sysusers python3 gunzip xargs ps; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
  done
  [ "$(id -u)" -eq 0 ] || skip "installing into a scratch root and a private mount namespace need root"
  unshare --mount --propagation private true 2>/dev/null || skip "no private mount namespace here (unshare -m)"
  grep -qw overlay /proc/filesystems || skip "the kernel has no overlay file system"
fi

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
# Seconds of the monotonic clock, with hundredths.
now() {
  local up _
  read -r up _ </proc/uptime
  printf '%s' "$up"
}
# Whether the seconds $1 are later than $2.
later() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

# ---------------------------------------------------------------------------
# Inside the namespace: the installed layout, run.
# ---------------------------------------------------------------------------
examples=/usr/share/kyto/examples
service=""        # the service's process (and session) while it runs
sinks=()          # the log and readiness sinks' processes
ended_at=0        # when the refresh last waited for was seen to end
first_found=0     # the documents of the first folder, once all are indexed
answered=0        # status.js's exit status once the instance answered

# The scratch root's files on their real places: the programs and
# definitions over /usr (read only, as systemd's own protections leave it),
# its /etc and /var/lib over the machine's (what the service, the scripts
# and the registration write lands in the scratch root), a fresh /run as at
# boot, the documents' folder on /srv, and a home of root's own for what
# the scripts keep for their user.
mount_layout() {
  mount --make-rprivate /
  mount -t overlay overlay -o "lowerdir=$tree/usr:/usr" /usr
  mount -t overlay overlay -o "lowerdir=/etc,upperdir=$tree/etc,workdir=$scratch/work/etc" /etc
  mount -t overlay overlay -o "lowerdir=/var/lib,upperdir=$tree/var/lib,workdir=$scratch/work/var-lib" /var/lib
  mount -t tmpfs -o mode=0755 tmpfs /run
  mount --bind "$scratch/srv" /srv
  mount --bind "$scratch/root-home" /root
}

# The unit as the package installed it, found through its alias: its
# command (in `command`) and the folders systemd makes for it.
read_unit() {
  unit=$(readlink -f /etc/systemd/system/kyto.service)
  [ -f "$unit" ] || { fail "no unit behind /etc/systemd/system/kyto.service"; return 1; }
  setting() { sed -n "s/^$1=//p" "$unit" | tail -n 1; }
  [ "$(setting Type)" = notify ] || fail "the unit's Type= is '$(setting Type)', not notify"
  [ -z "$(setting User)" ] || fail "the unit runs as $(setting User), not as root"
  runtime_dir=$(setting RuntimeDirectory)
  state_dir=$(setting StateDirectory)
  [ -n "$runtime_dir" ] && [ -n "$state_dir" ] || { fail "the unit names no RuntimeDirectory= or StateDirectory="; return 1; }
  mapfile -t command < <(setting ExecStart | xargs -n 1 printf '%s\n')
  echo "The unit $unit runs: ${command[*]}"
  # systemd's part: the folders the unit names, root's and 0755 (the
  # default RuntimeDirectoryMode= and StateDirectoryMode=).
  mkdir -m 0755 "/run/$runtime_dir"
  [ -d "/var/lib/$state_dir" ] || mkdir -m 0755 "/var/lib/$state_dir"
}

# journald's part: a sink that writes each datagram of a socket as a line.
sink() {
  python3 -c '
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
s.bind(sys.argv[1])
with open(sys.argv[2], "ab", buffering=0) as out:
    while True:
        out.write(s.recv(65536).rstrip(b"\n") + b"\n")
' "$1" "$2" </dev/null &
  sinks+=($!)
  while [ ! -S "$1" ]; do
    kill -0 "${sinks[-1]}" 2>/dev/null || { fail "the sink of $1 ended"; return 1; }
    sleep 0.05
  done
}

# Starts the service as systemd starts the unit: a session of its own, the
# working folder /, umask 022, the unit's core limit, the environment
# systemd gives a system service, standard input /dev/null; then waits for
# its READY=1.
start_service() {
  : >"$notify_file"
  (
    cd /
    umask 022
    ulimit -c unlimited
    exec setsid env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin LANG=C.UTF-8 \
      NOTIFY_SOCKET="$scratch/notify.sock" RUNTIME_DIRECTORY="/run/$runtime_dir" \
      STATE_DIRECTORY="/var/lib/$state_dir" KYTO_SYSLOG_SOCKET="$scratch/syslog.sock" \
      "${command[@]}" </dev/null >>"$service_out" 2>&1
  ) &
  service=$!
  local deadline=$((SECONDS + PATIENCE_SECONDS))
  until grep -qx 'READY=1' "$notify_file"; do
    running "its READY=1" || return 1
    [ $SECONDS -lt $deadline ] || { fail "the service did not report READY=1"; return 1; }
    sleep 0.05
  done
}
# Whether the service runs; when it ended, says so (with its status and
# what was awaited, $1) and what the logs hold.
running() {
  kill -0 "$service" 2>/dev/null && return 0
  local status=0
  wait "$service" 2>/dev/null || status=$?
  fail "the service ended (exit status $status), awaited: $1"
  service=""
  check_logs
  return 1
}
# Every process of the service's session: what the unit's control group
# holds.
unit_processes() { ps -e -o pid=,sid= | awk -v sid="$1" '$2 == sid { print $1 }'; }
# Ends what is left of the unit, as systemd does once its main process
# ended (KillMode=control-group).
kill_unit() {
  local pid
  for pid in $(unit_processes "$1"); do kill -KILL "$pid" 2>/dev/null || true; done
}
# Stops it as "systemctl stop" does: SIGTERM, its end awaited, then the
# rest of the unit.
stop_service() {
  kill -TERM "$service" 2>/dev/null || true
  local status=0
  wait "$service" || status=$?
  [ "$status" -eq 0 ] || fail "the service ended with status $status on SIGTERM"
  kill_unit "$service"
  service=""
}
cleanup_inside() {
  if [ -n "$service" ]; then
    kill -KILL "$service" 2>/dev/null || true
    wait "$service" 2>/dev/null || true
    kill_unit "$service"
  fi
  local pid
  for pid in "${sinks[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}

# A script of the package run by KytoScript as root (sudo's environment),
# or as an account with its own identity and groups (as after a login).
as_root() { env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 KytoScript "$@"; }
as_user() {
  local who=$1
  shift
  env -i PATH=/usr/bin:/bin HOME="$(getent passwd "$who" | cut -d: -f6)" LANG=C.UTF-8 \
    setpriv --reuid="$who" --regid="$(id -g "$who")" --init-groups KytoScript "$@"
}
# Runs the check $1 (0: done, 1: not yet, 2: failed, and said so) until it
# is done, while the service runs, for PATIENCE_SECONDS at most; $2 says
# what is awaited. A check leaves what it saw in `output`.
output=""
poll() {
  local check=$1 what=$2 deadline=$((SECONDS + PATIENCE_SECONDS)) result
  while :; do
    result=0
    "$check" || result=$?
    case $result in
      0) return 0 ;;
      2) return 1 ;;
    esac
    running "$what: $output" || return 1
    [ $SECONDS -lt $deadline ] || { fail "$what: not after $PATIENCE_SECONDS s: $output"; return 1; }
    sleep 0.1
  done
}
source_name=""    # the source the checks below look at
# The instance answers status.js (its exit status in `answered`).
answers() {
  answered=0
  output=$(as_root "$examples/status.js" 2>&1) || answered=$?
  [ "$answered" -ne 5 ]
}
wait_for_answer() { poll answers "the instance answers"; }
# The source's refresh ended (`ended_at`: when that was seen).
refresh_ended() {
  output=$(as_root "$examples/status.js" "$source_name" 2>&1) || true
  if grep -q "^  $source_name .*its last refresh ended" <<<"$output"; then
    ended_at=$(now)
    echo "$output"
    return 0
  fi
  if grep -q "^  $source_name .*its last refresh \(stopped\|interrupted\)" <<<"$output"; then
    fail "the refresh of $source_name did not end: $output"
    return 2
  fi
  return 1
}
wait_for_refresh() {
  source_name=$1
  poll refresh_ended "the refresh of $1 ends"
}

# search.js as `who` (root, or an account): its output.
search_as() {
  local who=$1
  shift
  if [ "$who" = root ]; then
    as_root "$examples/search.js" "$@" 2>&1 || true
  else
    as_user "$who" "$examples/search.js" "$@" 2>&1 || true
  fi
}
# The number of matches and the addresses (sorted) of a search.js output;
# a list of addresses, sorted.
matches() { sed -n 's/^\([0-9][0-9]*\) documents\{0,1\} match.*/\1/p' <<<"$1" | head -n 1; }
addresses() { sed -n 's/^   \(file:[^ ]*\)$/\1/p' <<<"$1" | sort; }
sorted() { printf '%s\n' $1 | sed '/^$/d' | sort; }

# What `who` must find of a list of addresses, sorted: root every
# document, the allowed account all but root's own file, the other account
# none.
expected_for() {
  case $1 in
    root) sorted "$2" ;;
    "$READER") sorted "$2" | grep -v '/root-only' || true ;;
    *) ;;
  esac
}
# Waits until each word finds its documents, at most SEARCHABLE_SECONDS
# after `ended_at`: searched by the allowed account (by root for root's own
# file), so that what root may not see shows in the answers' check.
wait_searchable() {
  local -n expected=$1
  local word who output deadline
  deadline=$(awk -v t="$ended_at" -v s="$SEARCHABLE_SECONDS" 'BEGIN { print t + s }')
  for word in "${!expected[@]}"; do
    who=$READER
    [ -n "$(expected_for "$READER" "${expected[$word]}")" ] || who=root
    while :; do
      output=$(search_as "$who" "$word")
      [ "$(addresses "$output")" != "$(expected_for "$who" "${expected[$word]}")" ] || break
      running "the documents searchable" || return 1
      if later "$(now)" "$deadline"; then
        fail "search.js $word as $who does not find ${expected[$word]} within $SEARCHABLE_SECONDS s of the" \
          "refresh's end: $output"
        break
      fi
      sleep 0.1
    done
  done
}
# Waits until the allowed account finds `count` documents by a word, at
# most SEARCHABLE_SECONDS after `ended_at`.
wait_searchable_count() {
  local word=$1 count=$2 output deadline
  deadline=$(awk -v t="$ended_at" -v s="$SEARCHABLE_SECONDS" 'BEGIN { print t + s }')
  while :; do
    output=$(search_as "$READER" "$word")
    [ "$(matches "$output")" != "$count" ] || return 0
    running "the documents searchable" || return 1
    if later "$(now)" "$deadline"; then
      fail "search.js $word as $READER does not find $count documents within $SEARCHABLE_SECONDS s of the" \
        "refresh's end: $(head -n 1 <<<"$output")"
      return 0
    fi
    sleep 0.1
  done
}
# Each account's answers, its count and its addresses.
check_answers() {
  local -n expected=$1
  local word who output want
  for word in "${!expected[@]}"; do
    for who in root "$READER" "$STRANGER"; do
      want=$(expected_for "$who" "${expected[$word]}")
      output=$(search_as "$who" "$word")
      if [ "$(addresses "$output")" != "$want" ] || [ "$(matches "$output")" != "$(sed '/^$/d' <<<"$want" | wc -l)" ]
      then
        fail "search.js $word as $who: expected [$(echo $want)], got: $output"
      fi
    done
  done
}
# No ERROR or FATAL in the system log (err is priority 3 of the daemon
# facility, <27>, or worse) or in the instance's own logs; each line is
# reported once.
reported=""
check_logs() {
  local bad
  bad=$( (grep -a '^<2[4-7]>' "$syslog_file" | sed 's/^/system log: /'
          grep -a -r -w -e ERROR -e FATAL /var/lib/kyto/data/Logs 2>/dev/null) | grep -vxF -e "$reported" || true)
  [ -z "$bad" ] || fail "the logs hold errors:"$'\n'"$bad"
  reported+=$'\n'"$bad"
}

# Kills the service with SIGKILL once status.js shows the source's crawl
# in the middle: some of its documents converted, not all indexed.
in_the_middle() {
  local found converted indexed
  output=$(as_root "$examples/status.js" "$source_name" 2>&1) || true
  read -r found converted indexed < <(sed -n \
    's/^Instance [^:]*: \([0-9]*\) documents found, \([0-9]*\) converted, \([0-9]*\) indexed.*/\1 \2 \3/p' \
    <<<"$output") || true
  if grep -q "^  $source_name .*refreshing" <<<"$output" && [ "${converted:-0}" -gt "$first_found" ] &&
     [ "${indexed:-0}" -lt "${found:-0}" ]; then
    return 0
  fi
  if grep -q "^  $source_name .*its last refresh" <<<"$output"; then
    fail "the crawl of $source_name ended before it was seen in the middle: $output"
    return 2
  fi
  return 1
}
kill_in_the_middle() {
  source_name=$1
  poll in_the_middle "the crawl of $1 in the middle" || return 1
  kill -KILL "$service"
  wait "$service" 2>/dev/null || true
  kill_unit "$service"
  service=""
  echo "Killed (SIGKILL) at: $(head -n 1 <<<"$output")"
}

# After a restart: the refresh the kill interrupted goes on by itself. When
# it does not (the instance settles, nothing refreshed and no document
# waiting), that is said, and an administrator's refresh.js starts it
# again, so that the rest is checked all the same.
refresh_goes_on() {
  local status=0
  output=$(as_root "$examples/status.js" "$source_name" 2>&1) || status=$?
  grep -q "^  $source_name .*\(refreshing\|waiting to refresh\|its last refresh ended\)" <<<"$output" && return 0
  if [ "$status" -eq 0 ] && grep -q "^  $source_name " <<<"$output"; then
    fail "after the restart the refresh of $source_name that the kill interrupted does not go on: $output"
    as_root "$examples/refresh.js" "$source_name" || fail "refresh.js $source_name"
    return 0
  fi
  return 1
}
resumed() {
  source_name=$1
  poll refresh_goes_on "the refresh of $1 goes on after the restart"
}

inside() {
  log_folder=$scratch/log
  syslog_file=$log_folder/syslog
  notify_file=$log_folder/notify
  service_out=$log_folder/service.out
  mkdir -p "$log_folder"
  trap cleanup_inside EXIT
  mount_layout
  read_unit || return
  sink "$scratch/syslog.sock" "$syslog_file" || return
  sink "$scratch/notify.sock" "$notify_file" || return

  local word
  local -A first=()
  for word in "${!WORDS[@]}"; do first[$word]="file:///srv/documents/${WORDS[$word]}"; done

  # The quick start, step by step. 2: "sudo systemctl start kyto".
  echo "== systemctl start kyto"
  start_service || return
  # 3: the servers, the set-up, a folder; as root.
  echo "== KytoScript -RegServer libKytoAdmin.so, libKytoSearch.so"
  as_root -RegServer /usr/lib/kyto/libKytoAdmin.so || fail "KytoScript -RegServer libKytoAdmin.so"
  as_root -RegServer /usr/lib/kyto/libKytoSearch.so || fail "KytoScript -RegServer libKytoSearch.so"
  wait_for_answer || return
  [ "$answered" -eq 4 ] || fail "status.js of a new instance: exit status $answered, not 4 (waiting for its set-up)"
  echo "== setup.js /var/lib/kyto/data"
  as_root "$examples/setup.js" /var/lib/kyto/data || fail "setup.js"
  echo "== add-folder.js /srv/documents --allow=$READER;root"
  as_root "$examples/add-folder.js" /srv/documents --allow="$READER;root" || fail "add-folder.js /srv/documents"
  wait_for_refresh documents || return
  # 4: search, as any user.
  echo "== search.js as root, $READER and $STRANGER"
  wait_searchable first || return
  check_answers first
  check_logs
  # Every document of the first folder indexed (an archive's members
  # among them): the second crawl's are those above that count.
  output=$(as_root "$examples/status.js" 2>&1) || true
  first_found=$(sed -n 's/^Instance [^:]*: [0-9]* documents found, [0-9]* converted, \([0-9]*\) indexed.*/\1/p' \
    <<<"$output")

  # A kill -9 in the middle of a crawl, then a restart.
  echo "== add-folder.js /srv/more --allow=$READER;root, killed in the middle of its crawl"
  as_root "$examples/add-folder.js" /srv/more --allow="$READER;root" || fail "add-folder.js /srv/more"
  kill_in_the_middle more || return
  echo "== systemctl start kyto, again"
  start_service || return
  wait_for_answer || return
  resumed more || return
  wait_for_refresh more || return
  echo "== search.js as root, $READER and $STRANGER"
  wait_searchable_count kestrel "$BULK_FILES" || return
  local who want output
  for who in root "$READER" "$STRANGER"; do
    want=$BULK_FILES
    [ "$who" != "$STRANGER" ] || want=0
    output=$(search_as "$who" kestrel)
    [ "$(matches "$output")" = "$want" ] || fail "search.js kestrel as $who: expected $want documents, got: $output"
  done
  # What was indexed before the kill is found as it was.
  check_answers first
  check_logs

  echo "== systemctl stop kyto"
  stop_service
  check_logs
}

# The documents: a word of its own for each, its file below the folder.
declare -A WORDS=(
  [jacquard]=info.pdf
  [heating]=sheets.xls
  [roadmap]=deck.ppt
  [multibyte]=en-utf-8-7.doc
  [suchmaschine]=fields-and-hyphens.rtf
  [uncompressed]='stored-members.zip?notes.txt'
  [lighthouse]=harbour.html
  [xylophone]=notes.txt
  [periwinkle]=reader/note.txt
  [tangerine]=root-only.txt
)

if [ "${1:-}" = --inside ]; then
  scratch=$2 tree=$2/root
  inside
  exit $((failures > 0))
fi

# ---------------------------------------------------------------------------
# Outside: the package, the scratch root, then the purge.
# ---------------------------------------------------------------------------
scratch=$(mktemp -d /tmp/kyto-installed-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
# The accounts of the test write their files below it.
chmod 0711 "$scratch"
tree=$scratch/root

# A fresh clone has no build folder: package.sh configures one, or says
# itself why it cannot. Here it cannot: the tools it runs are not on the
# PATH (only what it needs to start is), so nothing is built twice.
echo "== scripts/package.sh on a build folder that does not exist, without cmake"
mkdir "$scratch/bin"
ln -s "$(command -v dirname)" "$scratch/bin/dirname"
said=$(PATH=$scratch/bin "$BASH" "$root/scripts/package.sh" "$scratch/fresh-build" 2>&1) && status=0 || status=$?
if [ "$status" -eq 0 ] || ! grep -q '^package.sh: cmake is not installed' <<<"$said" || [ -e "$scratch/fresh-build" ]; then
  fail "package.sh on a fresh folder without cmake: exit status $status, it said: $said"
fi
echo "$said"

deb=$("$root/scripts/package.sh" "$build")
echo "Package: $deb"

# The scratch root: dpkg's database, the machine's account files (the
# package's accounts are added beside them) and the test's two accounts.
mkdir -p "$tree/etc" "$tree/var/lib/dpkg/updates" "$tree/var/lib/dpkg/info" "$tree/var/log" \
  "$scratch/work/etc" "$scratch/work/var-lib" "$scratch/root-home"
touch "$tree/var/lib/dpkg/status"
cp -p /etc/passwd /etc/group /etc/shadow /etc/gshadow "$tree/etc/"
for account in "$READER" "$STRANGER"; do
  useradd --prefix "$tree" --user-group --no-create-home --shell /usr/sbin/nologin "$account"
done
# What /etc holds before the package: the account files, and their
# backups once accounts are added.
etc_before=$(cd "$tree/etc" && find . -mindepth 1 | sed 's/-$//' | sort -u)

dpkg_root=(dpkg --root="$tree" --force-script-chrootless --force-depends --log="$tree/var/log/dpkg.log")
echo "== dpkg --root $tree -i"
"${dpkg_root[@]}" -i "$deb" 2>&1 | grep -v -e '^ kyto depends on' -e 'is not installed' -e 'dependency problems' \
  -e '^  Package ' || true
grep -q '^kyto-convert:' "$tree/etc/passwd" || fail "the converter account was not made"
grep -q '^kyto-admin:' "$tree/etc/group" || fail "the group kyto-admin was not made"
grep -q '^g kyto-admin ' "$tree/etc/sysusers.d/KYTO3_5.conf" 2>/dev/null ||
  fail "the sysusers.d entry names no group kyto-admin: $(cat "$tree/etc/sysusers.d/KYTO3_5.conf" 2>&1)"

# The documents, written as their owners would: everyone may read them
# but one file of the allowed account and one of root.
umask 022
documents=$scratch/srv/documents
more=$scratch/srv/more
mkdir -p "$documents" "$more"
cp "$samples/pdf/info.pdf" "$samples/office/sheets.xls" "$samples/doc/en-utf-8-7.doc" \
  "$samples/rtf/by-hand/fields-and-hyphens.rtf" "$samples/zip/stored-members.zip" "$documents/"
gunzip -c "$samples/office/deck.ppt.gz" >"$documents/deck.ppt"
printf '<html><head><title>Harbour</title></head><body><p>The lighthouse stands by the harbour.</p></body></html>\n' \
  >"$documents/harbour.html"
printf 'A xylophone plays in this text.\n' >"$documents/notes.txt"
(umask 077 && printf 'A note about the tangerine tree.\n' >"$documents/root-only.txt")
reader_uid=$(awk -F: -v n="$READER" '$1 == n { print $3 }' "$tree/etc/passwd")
reader_gid=$(awk -F: -v n="$READER" '$1 == n { print $4 }' "$tree/etc/passwd")
# The allowed account writes its own file, which only it may read, in a
# folder of its own.
install -d -o "$reader_uid" -g "$reader_gid" -m 0755 "$documents/reader"
setpriv --reuid="$reader_uid" --regid="$reader_gid" --clear-groups \
  sh -c 'umask 077 && printf "The periwinkle grows by the wall.\n" >"$1"' sh "$documents/reader/note.txt"
# Notes of words of their own (letters that spell their number, so that
# no two are alike: the index would take near copies for one document),
# and one word they share.
awk -v count="$BULK_FILES" -v folder="$more" 'BEGIN {
  for (n = 1; n <= count; n++) {
    text = "Note"
    for (k = 0; k < 12; k++) {
      word = ""
      for (v = n * 12 + k; v > 0; v = int(v / 26)) word = word substr("abcdefghijklmnopqrstuvwxyz", v % 26 + 1, 1)
      text = text " " word "o"
    }
    print text " about the kestrel." >(folder "/note-" n ".txt")
    close(folder "/note-" n ".txt")
  }
}'

echo "== in a private mount namespace: the installed layout"
unshare --mount --propagation private "$BASH" "$0" --inside "$scratch" || failures=$((failures + 1))
for file in "$scratch/log/service.out" "$scratch/log/syslog"; do
  if [ "$failures" -ne 0 ] && [ -s "$file" ]; then
    echo "== $file (last lines)" >&2
    tail -n 40 "$file" >&2
  fi
done

echo "== dpkg --root $tree -r"
"${dpkg_root[@]}" -r kyto
[ -f "$tree/etc/kyto/registry/HKEY_LOCAL_MACHINE.reg" ] || fail "the registry's file went with the removal"
grep -q '^kyto-convert:' "$tree/etc/passwd" || fail "the converter account went with the package"
grep -q '^kyto-admin:' "$tree/etc/group" || fail "the group kyto-admin went with the package"
echo "== dpkg --root $tree --purge"
"${dpkg_root[@]}" --purge kyto
# The account database's lock (systemd-sysusers') stays with the accounts.
etc_after=$(cd "$tree/etc" && find . -mindepth 1 | sed 's/-$//' | grep -vx './.pwd.lock' | sort -u)
left=$(comm -13 <(echo "$etc_before") <(echo "$etc_after"))
[ -z "$left" ] || fail "the purge left in /etc: $(echo $left)"
[ -d "$tree/var/lib/kyto/data/Index" ] || fail "the data (/var/lib/kyto) went with the purge"

if [ "$failures" -ne 0 ]; then
  echo "check-installed.sh: $failures check(s) failed" >&2
  exit 1
fi
echo "check-installed.sh: the package installs, runs as its unit says, finds every document for each account" \
  "(also after a kill -9), and purges"
