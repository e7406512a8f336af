#!/usr/bin/env bash
# Installs what is missing, builds everything and runs all tests (ctest), then builds the
# libFuzzer targets with clang and runs each for a bounded time (scripts/fuzz.sh; skipped
# with SKIP_FUZZ=1).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# CI builds with warnings as errors.
KTZRPN_CMAKE_ARGS="${KTZRPN_CMAKE_ARGS:-} -DKTZRPN_WERROR=ON" "$here/scripts/setup.sh"
build=${BUILD_DIR:-$here/build}
cd "$build"
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure --timeout 600 -j"$(nproc)" "$@"
if [ "${SKIP_FUZZ:-0}" != 1 ]; then
  "$here/scripts/fuzz.sh"
fi
