#!/usr/bin/env bash
# Client instructions per CmdReadMainWindow1 over loopback TCP, ours and libmodbus's, counted
# by callgrind on the client thread alone: (count at N2 - count at N1) / (N2 - N1), so start-up
# and the server thread stay out of the figure.
#   count_instructions.sh [path/to/bench_engine_tcp]
set -euo pipefail
bench=${1:-$(dirname "$0")/../../build/bench/modbus/bench_engine_tcp}
n1=300
n2=1300
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
count() {  # client n -> instructions of the main thread
  valgrind --tool=callgrind --separate-threads=yes --callgrind-out-file="$tmp/cg.$1.$2" \
    "$bench" --only "$1" "$2" >/dev/null 2>&1
  awk '/^(summary|totals):/ {print $2; exit}' "$tmp/cg.$1.$2-01"
}
declare -A per
for client in ours libmodbus; do
  a=$(count "$client" $n1)
  b=$(count "$client" $n2)
  per[$client]=$(( (b - a) / (n2 - n1) ))
  printf '%-10s %8d instructions/request\n' "$client" "${per[$client]}"
done
awk -v o="${per[ours]}" -v l="${per[libmodbus]}" \
  'BEGIN { printf "ratio ours/libmodbus: %.2f (target <= 3)\n", o / l }'
