#!/usr/bin/env bash
# Builds every libFuzzer target of the tree with clang (address and undefined-behaviour
# sanitizers) in a build folder of its own and runs each for a bounded time from its seeds
# (the tests labelled "fuzz"). A crash, a leak or undefined behaviour fails the run and
# leaves the input in $FUZZ_BUILD_DIR/fuzz/artifacts/<target>/.
#   FUZZ_BUILD_DIR  build folder (default: build-fuzz at the top of the repository)
#   FUZZ_SECONDS    seconds per target (default 15)
#   extra arguments go to ctest (e.g. -R fuzz_hex_file)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$here/build-fuzz}
seconds=${FUZZ_SECONDS:-15}
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKTZRPN_FUZZ=ON \
  -DKTZRPN_FUZZ_SECONDS="$seconds" >/dev/null
cmake --build "$build" --target fuzz_targets -j"$(nproc)"
ctest --test-dir "$build" -L fuzz --output-on-failure -j"$(nproc)" "$@"
