#!/usr/bin/env bash
# Installs what is missing, builds, and starts the workstation. Without a real controller
# configured, it first starts the simulator on 127.0.0.1:1502 and points the workstation at it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
build=${BUILD_DIR:-$here/build}
export ORB_KTZRPN_HOME=${ORB_KTZRPN_HOME:-$HOME/.local/share/ORB_KTZRPN}
mkdir -p "$ORB_KTZRPN_HOME"
ini="$ORB_KTZRPN_HOME/ORB_KTZRPN.ini"
if [ -z "${KTZRPN_REAL_DEVICE:-}" ] && [ ! -e "$ini" ]; then
  # First run, no controller configured: the simulated one on loopback.
  printf '[Object Parameters]\r\nInterfaceType=0\r\nDeviceRequestInterfaceType=0\r\n[Ethernet Parameters]\r\nNumbersOfIPAddresses=2-254\r\nMaskByte0=127\r\nMaskByte1=0\r\nMaskByte2=0\r\nPort=1502\r\n' > "$ini"
fi
sim_pid=""
if [ -z "${KTZRPN_REAL_DEVICE:-}" ] && grep -qi '^MaskByte0=127' "$ini" 2>/dev/null; then
  port=$(grep -i '^Port=' "$ini" | head -n1 | cut -d= -f2 | tr -d '\r')
  "$build/sim/ktzrpn-sim" --tcp "127.0.0.1:${port:-1502}" </dev/null &
  sim_pid=$!
  trap 'kill "$sim_pid" 2>/dev/null || true' EXIT
  sleep 0.5
fi
app="$build/app/ORB_KTZRPN"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display; starting the workstation on a virtual X server (xvfb-run)" >&2
  xvfb-run -a "$app"
else
  "$app"
fi
