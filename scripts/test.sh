#!/usr/bin/env bash
# Installs what is missing, builds everything and runs all tests (ctest); then, unless
# SANITIZER_RUNS=0, the sanitizer runs in build folders of their own:
#   build-fuzz  clang, ASan+UBSan: every libFuzzer target (ctest label "fuzz") for FUZZ_SECONDS
#   build-tsan  ThreadSanitizer: the serial component's suite
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
build=${BUILD_DIR:-$here/build}
export QT_QPA_PLATFORM=offscreen
(cd "$build" && ctest --output-on-failure --timeout 600 -j"$(nproc)" "$@")

[ "${SANITIZER_RUNS:-1}" = 0 ] && exit 0
fuzz=${FUZZ_BUILD_DIR:-$here/build-fuzz}
CC=clang CXX=clang++ cmake -S "$here" -B "$fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKTZRPN_FUZZ=ON \
  -DKTZRPN_FUZZ_SECONDS="${FUZZ_SECONDS:-20}" >/dev/null
cmake --build "$fuzz" --target ktzrpn_fuzz -j"$(nproc)"
(cd "$fuzz" && ctest --output-on-failure -L fuzz)

tsan=${TSAN_BUILD_DIR:-$here/build-tsan}
cmake -S "$here" -B "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKTZRPN_TSAN=ON >/dev/null
cmake --build "$tsan" --target serial_tests -j"$(nproc)"
(cd "$tsan" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --output-on-failure --timeout 600 -R '^serial\.')
