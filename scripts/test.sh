#!/usr/bin/env bash
# Checks the floors (scripts/check_floors.py), installs what is missing, builds everything and
# runs all tests (ctest); then, each in a build folder of its own:
#   build-fuzz  clang, ASan+UBSan: every libFuzzer target for a bounded time (scripts/fuzz.sh;
#               SKIP_FUZZ=1 skips it)
#   build-tsan  ThreadSanitizer: the serial component's suite (SKIP_TSAN=1 skips it)
# and builds the Debian packages, installs, tries and removes them (scripts/package_test.sh;
# SKIP_PACKAGE=1 skips it).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# The floors first (ARCHITECTURE.md): an include that goes up fails here, naming file:line.
python3 "$here/scripts/check_floors.py"
# CI builds with warnings as errors.
KTZRPN_CMAKE_ARGS="${KTZRPN_CMAKE_ARGS:-} -DKTZRPN_WERROR=ON" "$here/scripts/setup.sh"
build=${BUILD_DIR:-$here/build}
export QT_QPA_PLATFORM=offscreen
(cd "$build" && ctest --output-on-failure --timeout 600 -j"$(nproc)" "$@")

if [ "${SKIP_PACKAGE:-0}" != 1 ]; then
  "$here/scripts/package_test.sh"
fi

if [ "${SKIP_FUZZ:-0}" != 1 ]; then
  "$here/scripts/fuzz.sh"
fi

if [ "${SKIP_TSAN:-0}" != 1 ]; then
  tsan=${TSAN_BUILD_DIR:-$here/build-tsan}
  cmake -S "$here" -B "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKTZRPN_TSAN=ON >/dev/null
  cmake --build "$tsan" --target serial_tests -j"$(nproc)"
  (cd "$tsan" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --output-on-failure --timeout 600 -R '^serial\.')
fi
