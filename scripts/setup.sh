#!/usr/bin/env bash
# Installs the Debian packages the build and tests need (quick when all are there),
# then configures and builds into build/ (or $BUILD_DIR).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
pkgs=(cmake g++ make pkg-config ccache
      qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libsqlite3-dev qt6-translations-l10n libgl-dev
      libqcustomplot-dev libmodbus-dev libhidapi-dev
      libgtest-dev libgmock-dev googletest libbenchmark-dev
      mbpoll xvfb xauth clang libclang-rt-14-dev valgrind
      dpkg-dev file help2man lintian)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""; [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  echo "installing: ${missing[*]}"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
build=${BUILD_DIR:-$here/build}
# KTZRPN_CMAKE_ARGS: extra configure options (the test script turns warnings into errors).
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} ${KTZRPN_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"$(nproc)"
