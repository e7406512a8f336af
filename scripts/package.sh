#!/usr/bin/env bash
# Builds the Debian packages orb-ktzrpn, burnix and ktzrpn-sim with CPack into
# $BUILD_DIR/packages (build/packages by default) and lists them.
#   BUILD_DIR   build folder (default: build at the top of the repository); configured here
#               when it is not yet
# Needs the build's Debian packages plus dpkg-dev and scdoc (scripts/setup.sh installs them).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
# An existing build folder keeps its own options.
[ -f "$build/CMakeCache.txt" ] || cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake -S "$here" -B "$build" >/dev/null
cmake --build "$build" --target ktzrpn_package_files -j"$(nproc)"
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB -B "$build/packages" >/dev/null)
rm -rf "$build/packages/_CPack_Packages"
ls -1 "$build"/packages/*.deb
