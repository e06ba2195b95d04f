#!/usr/bin/env bash
# Builds the Debian package of the server with CPack from a build folder
# (default: build/) and prints its path. A folder that is not configured yet
# (a fresh clone has none) is configured as scripts/test.sh configures it
# (CMake and Ninja, without the benchmarks); then the targets the package
# holds are built, and only those. The package installs the programs,
# libraries, definitions and unit under /usr (cmake/VorskInstall.cmake);
# its postinst registers the service and its prerm unregisters it
# (scripts/package/), so that
#
#   sudo apt install ./kyto_3.5.0-1_amd64.deb
#   sudo systemctl start kyto
#
# is the whole installation. Its dependencies are the libraries' packages
# (dpkg-shlibdeps, from dpkg-dev) and systemd. The build's own packages
# (compilers, libraries) are those scripts/setup.sh installs.
#
#   scripts/package.sh [build folder]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${KYTO_BUILD_DIR:-$root/build}}
case $build in /*) ;; *) build=$PWD/$build ;; esac

fail() {
  echo "package.sh: $*" >&2
  exit 1
}
for tool in cmake cpack ninja dpkg-shlibdeps; do
  command -v "$tool" >/dev/null ||
    fail "$tool is not installed: scripts/setup.sh installs what the build and the package need"
done

if [ ! -f "$build/CPackConfig.cmake" ]; then
  if [ -e "$build" ] && [ ! -d "$build" ]; then
    fail "$build is not a folder"
  fi
  echo "package.sh: configuring $build" >&2
  cmake -S "$root" -B "$build" -G Ninja -DVORSK_BUILD_BENCH=OFF >&2 ||
    fail "$build could not be configured (above: what CMake found missing; scripts/setup.sh installs the packages the build needs)"
fi
# What the package holds (cmake/VorskInstall.cmake), built.
cmake --build "$build" --target KytoInstallables >&2 || fail "the build of $build failed (above)"
mkdir -p "$build/packaging"
rm -f "$build"/packaging/kyto_*.deb
(cd "$build" && cpack -G DEB -B "$build/packaging" >"$build/packaging/cpack.log" 2>&1) || {
  cat "$build/packaging/cpack.log" >&2
  exit 1
}
ls "$build"/packaging/kyto_*.deb
