#!/usr/bin/env bash
# Builds the Debian package of the server with CPack from a build folder
# (default: build/, configured and built as scripts/setup.sh does; the
# targets the package holds are built first) and prints its path. The
# package installs the programs, libraries, definitions and unit under /usr
# (cmake/VorskInstall.cmake); its postinst registers the service and its
# prerm unregisters it (scripts/package/), so that
#
#   sudo apt install ./kyto_3.5.0-1_amd64.deb
#   sudo systemctl start kyto
#
# is the whole installation. Its dependencies are the libraries' packages
# (dpkg-shlibdeps, from dpkg-dev) and systemd.
#
#   scripts/package.sh [build folder]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-${KYTO_BUILD_DIR:-$root/build}}" && pwd)

if [ ! -f "$build/CPackConfig.cmake" ]; then
  echo "package.sh: $build is not a configured build folder (run scripts/setup.sh first)" >&2
  exit 1
fi
# What the package holds (cmake/VorskInstall.cmake), built.
cmake --build "$build" --target KytoInstallables >/dev/null
mkdir -p "$build/packaging"
rm -f "$build"/packaging/kyto_*.deb
(cd "$build" && cpack -G DEB -B "$build/packaging" >"$build/packaging/cpack.log" 2>&1) || {
  cat "$build/packaging/cpack.log" >&2
  exit 1
}
ls "$build"/packaging/kyto_*.deb
