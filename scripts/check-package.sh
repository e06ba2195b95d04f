#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh) from a build folder and
# checks it as an installation would use it:
#   - its file list (dpkg-deb -c) holds the programs, libraries, definitions
#     and unit;
#   - lintian finds no error (its warnings are printed);
#   - installed into a scratch root with dpkg --root (the maintainer scripts
#     run without a chroot, below $DPKG_ROOT), its postinst registers the
#     service there: the keys, the converter account's sysusers.d entry and
#     the account, the alias and enabling links of the installed unit;
#   - systemd-analyze verify accepts the installed unit (a copy that names
#     the scratch root's program);
#   - removed again, its prerm takes away what the registration wrote, and
#     the account and the registry's file stay;
#   - installed on this machine's own places and purged (in a private mount
#     namespace whose /etc, /usr and /var are overlays, so the machine is
#     left as it was) where systemd's folder stands in /run while no
#     systemd answers, as on a machine whose first process is another: the
#     purge leaves none of what the registration wrote (the unit's alias
#     and enabling links, the sysusers.d entry, the registry's folder).
#     Skipped without unshare or the overlay file system.
# Exit status 0 when all holds, 77 (skipped) when not run as root or a tool
# is missing, 1 otherwise.
#
#   scripts/check-package.sh [build folder]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${KYTO_BUILD_DIR:-$root/build}}

for tool in dpkg dpkg-deb dpkg-shlibdeps lintian cpack systemd-sysusers; do
  if ! command -v "$tool" >/dev/null; then
    echo "check-package.sh: $tool is not installed" >&2
    exit 77
  fi
done
if [ "$(id -u)" -ne 0 ]; then
  echo "check-package.sh: installing into a scratch root with dpkg --root needs root" >&2
  exit 77
fi

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
expect_file() { [ -f "$1" ] || fail "no file $1"; }
expect_link() { [ "$(readlink "$1" 2>/dev/null)" = "$2" ] || fail "$1 is not a link to $2"; }
expect_gone() { [ ! -e "$1" ] && [ ! -L "$1" ] || fail "$1 is still there"; }

# The purge on the machine's own places, where no systemd answers though
# its folder stands in /run: run by this script again, inside a private
# mount namespace.
purge_without_manager() {
  local upper=$1
  mount --make-rprivate /
  for place in etc usr var/lib var/log var/cache; do
    mkdir -p "$upper/$place" "$upper/work/$place"
    mount -t overlay overlay -o "lowerdir=/$place,upperdir=$upper/$place,workdir=$upper/work/$place" "/$place"
  done
  mount -t tmpfs -o mode=0755 tmpfs /run
  mkdir -p /run/systemd/system
  dpkg --force-depends -i "$deb" >"$upper/install.log" 2>&1 || { cat "$upper/install.log" >&2; fail "dpkg -i failed"; return; }
  for written in /etc/systemd/system/kyto.service /etc/systemd/system/multi-user.target.wants/KYTO3_5.service \
    /etc/sysusers.d/KYTO3_5.conf /etc/kyto/registry/HKEY_LOCAL_MACHINE.reg; do
    [ -e "$written" ] || fail "dpkg -i wrote no $written"
  done
  dpkg --force-depends --purge kyto >"$upper/purge.log" 2>&1 || { cat "$upper/purge.log" >&2; fail "dpkg --purge failed"; }
  for written in /etc/systemd/system/kyto.service /etc/systemd/system/multi-user.target.wants/KYTO3_5.service \
    /etc/sysusers.d/KYTO3_5.conf /etc/kyto; do
    expect_gone "$written"
  done
  [ "$failures" -eq 0 ] || cat "$upper/purge.log" >&2
}
if [ "${KYTO_PACKAGE_INSIDE:-}" = purge ]; then
  deb=$KYTO_PACKAGE_DEB
  upper=$(mktemp -d /tmp/kyto-package-purge-XXXXXX)
  purge_without_manager "$upper"
  # The overlays' upper folders go with the namespace's mounts.
  umount /etc /usr /var/lib /var/log /var/cache /run 2>/dev/null || true
  rm -rf "$upper"
  exit $((failures != 0))
fi

deb=$("$root/scripts/package.sh" "$build")
echo "Package: $deb"

echo "== dpkg-deb -c"
listing=$(dpkg-deb -c "$deb")
echo "$listing" | awk '{print $6}'
for file in ./usr/sbin/KytoService ./usr/bin/kie ./usr/bin/KytoScript ./usr/share/kyto/examples/search.js \
  ./usr/lib/kyto/libKytoAdmin.so ./usr/lib/kyto/libKytoSearch.so ./usr/lib/kyto/KytoConverter ./usr/lib/kyto/libVorskBase.so \
  ./usr/lib/kyto/libKytoInstance.so ./usr/lib/kyto/libZorvoPDFReader.so ./usr/lib/kyto/KytoPDFReader ./usr/share/kyto/Instance/Defaults.xml \
  ./usr/share/kyto/Instance/default/StopWords.txt ./usr/lib/systemd/system/KYTO3_5.service \
  ./usr/share/doc/kyto/copyright; do
  echo "$listing" | awk '{print $6}' | grep -qx "$file" || fail "the package lacks $file"
done
echo "== dpkg-deb -f Depends"
dpkg-deb -f "$deb" Depends

scratch=$(mktemp -d /tmp/kyto-package-XXXXXX)
trap 'rm -rf "$scratch"' EXIT

echo "== lintian"
# Its temporary files go to the scratch folder: it leaves some behind.
mkdir -p "$scratch/lintian-tmp"
if ! TMPDIR="$scratch/lintian-tmp" lintian --fail-on error --tag-display-limit 0 "$deb"; then
  fail "lintian reports errors"
fi
mkdir -p "$scratch/var/lib/dpkg/updates" "$scratch/var/lib/dpkg/info" "$scratch/var/log"
touch "$scratch/var/lib/dpkg/status"
# The libraries and systemd are the machine's: the scratch root has no
# package database of them.
dpkg_root=(dpkg --root="$scratch" --force-script-chrootless --force-depends --log="$scratch/var/log/dpkg.log")

echo "== dpkg --root $scratch -i"
"${dpkg_root[@]}" -i "$deb" 2>&1 | grep -v -e '^ kyto depends on' -e 'is not installed' -e 'dependency problems' || true
status=$(dpkg-query --admindir="$scratch/var/lib/dpkg" -W -f='${Status}' kyto 2>/dev/null || true)
[ "$status" = "install ok installed" ] || fail "the package is not installed: '$status'"

unit=$scratch/usr/lib/systemd/system/KYTO3_5.service
hive=$scratch/etc/kyto/registry/HKEY_LOCAL_MACHINE.reg
expect_file "$unit"
expect_link "$scratch/etc/systemd/system/kyto.service" /usr/lib/systemd/system/KYTO3_5.service
expect_link "$scratch/etc/systemd/system/multi-user.target.wants/KYTO3_5.service" /usr/lib/systemd/system/KYTO3_5.service
expect_file "$scratch/etc/sysusers.d/KYTO3_5.conf"
grep -q '^u kyto-convert ' "$scratch/etc/sysusers.d/KYTO3_5.conf" || fail "no converter account in the sysusers.d entry"
grep -q '^kyto-convert:' "$scratch/etc/passwd" || fail "the converter account was not made"
expect_file "$hive"
grep -qx '"InstallationPath"="/usr/share/kyto"' "$hive" || fail "no InstallationPath in $hive"
grep -qx '"CoreDumpPath"="/var/lib/kyto/CoreDumps"' "$hive" || fail "no CoreDumpPath in $hive"
grep -qx '\[SOFTWARE\\Zorvo\\Kyto\\3.50\\Instance\\default\]' "$hive" || fail "no instance key in $hive"
grep -qx '\[System\\CurrentControlSet\\Services\\KYTO3_5\]' "$hive" || fail "no registration record in $hive"
echo "== $hive"
grep -v '^"Keys"\|^"Written"' "$hive"

echo "== systemd-analyze verify"
if command -v systemd-analyze >/dev/null; then
  verified=$scratch/verify/KYTO3_5.service
  mkdir -p "$(dirname "$verified")"
  sed "s|\"/usr/sbin/KytoService\"|\"$scratch/usr/sbin/KytoService\"|" "$unit" >"$verified"
  systemd-analyze verify "$verified" || fail "systemd-analyze verify refuses the unit"
  rm -rf "$scratch/verify"
fi

echo "== dpkg --root $scratch -r"
"${dpkg_root[@]}" -r kyto
for gone in "$scratch/etc/systemd/system/kyto.service" "$scratch/etc/systemd/system/multi-user.target.wants" \
  "$scratch/etc/sysusers.d/KYTO3_5.conf" "$unit" "$scratch/usr/sbin/KytoService"; do
  expect_gone "$gone"
done
if grep -q '^\[' "$hive" 2>/dev/null; then
  fail "keys are left in $hive: $(grep '^\[' "$hive" | tr '\n' ' ')"
fi
grep -q '^kyto-convert:' "$scratch/etc/passwd" || fail "the converter account went with the package"

echo "== dpkg -i and dpkg --purge where systemd's folder is in /run but no systemd answers"
if command -v unshare >/dev/null && unshare --mount --propagation private true 2>/dev/null &&
   grep -qw overlay /proc/filesystems; then
  KYTO_PACKAGE_INSIDE=purge KYTO_PACKAGE_DEB=$deb unshare --mount --propagation private "$0" "$build" ||
    fail "the purge where no systemd answers left files behind (above)"
else
  echo "skipped: no private mount namespace or overlay file system here"
fi

if [ "$failures" -ne 0 ]; then
  echo "check-package.sh: $failures check(s) failed" >&2
  exit 1
fi
echo "check-package.sh: the package builds, installs, registers and unregisters"
