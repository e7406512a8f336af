#!/usr/bin/env bash
# Installs the Debian packages the build and tests need (quick when all are there),
# then configures and builds into build/ (or $BUILD_DIR).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
pkgs=(cmake g++ make pkg-config ccache
      qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libsqlite3-dev qt6-translations-l10n libgl-dev
      postgresql libqt6sql6-psql libpq-dev
      libqcustomplot-dev qt6-svg-dev libmodbus-dev libhidapi-dev libicu-dev
      libgtest-dev libgmock-dev googletest libbenchmark-dev
      mbpoll xvfb xauth openbox x11-utils xdotool clang libclang-rt-14-dev valgrind locales sqlite3
      dpkg-dev file scdoc lintian jq
      libmosquitto-dev mosquitto prometheus python3-jsonschema)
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
# The Russian test runs need the C library's Russian locale (decimal comma).
if ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then
  sudo_cmd=""; [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  echo "generating ru_RU.UTF-8"
  $sudo_cmd sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  $sudo_cmd locale-gen >/dev/null
fi
build=${BUILD_DIR:-$here/build}
# KTZRPN_CMAKE_ARGS: extra configure options (the test script turns warnings into errors).
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} ${KTZRPN_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j"$(nproc)"
