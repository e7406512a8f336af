#!/usr/bin/env bash
# Builds the programmer's libFuzzer targets with clang (-fsanitize=fuzzer,address,undefined)
# and runs each of them for FUZZ_SECONDS (60 by default). Any crash, leak or undefined
# behaviour stops the run with a non-zero status and leaves the input beside the corpus.
#   FUZZ_BUILD_DIR  build folder (default: build-fuzz at the top of the repository)
#   FUZZ_SECONDS    seconds per target
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-60}

CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2

status=0
for t in fuzz_hex_file fuzz_settings_description; do
  corpus="$build/corpus/$t"
  mkdir -p "$corpus" "$build/artifacts/$t"
  echo "== $t: ${seconds} s"
  if ! "$build/$t" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$t/" "$corpus" "$here/seeds/$t"; then
    echo "!! $t failed: see $build/artifacts/$t" >&2
    status=1
  fi
done
exit $status
