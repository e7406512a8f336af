#!/usr/bin/env bash
# Installs what is missing, builds, and starts the workstation. Without a real controller
# configured, it first starts the simulator on a free loopback port, waits until it listens,
# and points the workstation at it; the first run also imports the simulator's event texts.
#   ORB_KTZRPN_HOME     data folder (default $XDG_DATA_HOME/ORB_KTZRPN, ~/.local/share/ORB_KTZRPN)
#   KTZRPN_REAL_DEVICE  set to 1 to start no simulator
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
build=${BUILD_DIR:-$here/build}
export ORB_KTZRPN_HOME=${ORB_KTZRPN_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/ORB_KTZRPN}
mkdir -p "$ORB_KTZRPN_HOME"
ini="$ORB_KTZRPN_HOME/ORB_KTZRPN.ini"
if [ -z "${KTZRPN_REAL_DEVICE:-}" ] && [ ! -e "$ini" ]; then
  # First run, no controller configured: the simulated one on loopback (its port is set below),
  # and the texts of the event codes it generates.
  printf '[Object Parameters]\r\nInterfaceType=0\r\nDeviceRequestInterfaceType=0\r\n[Ethernet Parameters]\r\nNumbersOfIPAddresses=2-254\r\nMaskByte0=127\r\nMaskByte1=0\r\nMaskByte2=0\r\nPort=1502\r\n' > "$ini"
  "$build/cli/ktzrpn-cli" import-event-codes "$here/sim/event_codes.csv" --data-dir "$ORB_KTZRPN_HOME"
fi
sim_pid=""
if [ -z "${KTZRPN_REAL_DEVICE:-}" ] && grep -qi '^MaskByte0=127' "$ini" 2>/dev/null; then
  sim_out=$(mktemp -d)
  # Port 0: the system picks a free one, which the simulator prints once it listens.
  "$build/sim/ktzrpn-sim" --tcp 127.0.0.1:0 </dev/null >"$sim_out/stdout" 2>"$sim_out/stderr" &
  sim_pid=$!
  trap 'kill "$sim_pid" 2>/dev/null || true; rm -rf "$sim_out"' EXIT
  for _ in $(seq 100); do
    grep -q '^ready' "$sim_out/stdout" && break
    if ! kill -0 "$sim_pid" 2>/dev/null; then break; fi
    sleep 0.1
  done
  port=$(sed -n 's/^tcp: 127\.0\.0\.1:\([0-9][0-9]*\) .*/\1/p' "$sim_out/stdout" | head -n1)
  if ! grep -q '^ready' "$sim_out/stdout" || [ -z "$port" ]; then
    echo "run.sh: the simulator did not start:" >&2
    cat "$sim_out/stderr" >&2
    exit 1
  fi
  echo "run.sh: simulator on 127.0.0.1:$port" >&2
  if grep -qi "^[[:space:]]*Port[[:space:]]*=" "$ini"; then
    sed -i "s/^[[:space:]]*Port[[:space:]]*=[^\r]*/Port=$port/I" "$ini"
  else
    printf '[Ethernet Parameters]\r\nPort=%s\r\n' "$port" >> "$ini"
  fi
fi
app="$build/app/ORB_KTZRPN"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display; starting the workstation on a virtual X server (xvfb-run)" >&2
  xvfb-run -a "$app"
else
  "$app"
fi
