#!/usr/bin/env bash
# The packages as a user gets them: builds them (scripts/package.sh), installs them with
# apt-get, runs every installed program's --version from the PATH, starts the installed
# workstation offscreen under a fresh XDG_DATA_HOME and checks that its data folder appeared
# there, runs ktzrpn-cli against the installed simulator on loopback, checks the collection
# service's unit (systemd-analyze verify where it is), runs lintian, and
# removes the packages again. Needs root (or sudo) for apt-get.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
"$here/scripts/package.sh"
debs=("$build"/packages/*.deb)
names=(orb-ktzrpn burnix ktzrpn-sim)
sudo_cmd=""; [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
work=$(mktemp -d)
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get purge -y -qq "${names[@]}" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "package test: $*" >&2; exit 1; }

for deb in "${debs[@]}"; do
  echo "== $(basename "$deb")"
  dpkg-deb -f "$deb" Depends
  dpkg -c "$deb" | awk '{print $1, $6}'
done
DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${debs[@]}" >/dev/null

# The programs come from the PATH, not from the build folder.
for program in ORB_KTZRPN ktzrpn-cli Burnix burnix-cli ktzrpn-sim; do
  [ "$(command -v "$program")" = "/usr/bin/$program" ] || fail "$program is not installed in /usr/bin"
  version=$(cd "$work" && "$program" --version) || fail "$program --version failed"
  echo "$version"
  [[ $version == "$program "[0-9]* ]] || fail "$program --version printed \"$version\""
done

# The first start of the installed workstation: no ORB_KTZRPN_HOME, the user's data folder is
# created and the settings saved there at close (root counts as an administrator).
data="$work/data"
(cd "$work" && env -u ORB_KTZRPN_HOME HOME="$work/home" XDG_DATA_HOME="$data" QT_QPA_PLATFORM=offscreen \
  ORB_KTZRPN_QUIT_AFTER_MS=1500 timeout 60 ORB_KTZRPN) || fail "the installed workstation did not end by itself"
[ -d "$data/ORB_KTZRPN" ] || fail "no data folder $data/ORB_KTZRPN after the first start"
[ -f "$data/ORB_KTZRPN/ORB_KTZRPN.ini" ] || fail "no settings file in $data/ORB_KTZRPN after the close"
echo "data folder: $(ls "$data/ORB_KTZRPN" | tr '\n' ' ')"

# The CLI keeps the same folder; a --data-dir that does not exist is refused.
(cd "$work" && env -u ORB_KTZRPN_HOME HOME="$work/home" XDG_DATA_HOME="$data" \
  ktzrpn-cli import-event-codes /usr/share/ktzrpn-sim/event_codes.csv) || fail "event codes not imported"
[ -f "$data/ORB_KTZRPN/ORB_KTZRPN_DATABASE.db" ] || fail "the CLI did not use the user's data folder"
status=0
ktzrpn-cli import-event-codes /usr/share/ktzrpn-sim/event_codes.csv --data-dir "$work/missing" 2>/dev/null ||
  status=$?
[ "$status" -eq 2 ] && [ ! -e "$work/missing" ] || fail "a missing --data-dir gave status $status"

# The installed simulator and CLI talk on loopback.
ktzrpn-sim --tcp 127.0.0.1:0 </dev/null >"$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do
  grep -q '^ready' "$work/sim.out" && break
  sleep 0.1
done
port=$(sed -n 's/^tcp: 127\.0\.0\.1:\([0-9][0-9]*\) .*/\1/p' "$work/sim.out" | head -n1)
[ -n "$port" ] || fail "the installed simulator did not start: $(cat "$work/sim.out")"
ktzrpn-cli survey --tcp-prefix 127.0.0. --port "$port" --skip 2-254 --data-dir "$data/ORB_KTZRPN" ||
  fail "ktzrpn-cli found no controller on the installed simulator"

# The collection service's unit where systemd reads packaged units, and sound to systemd.
unit=$(dpkg -L orb-ktzrpn | grep '/systemd/system/ktzrpn-collect\.service$') ||
  fail "the collection service's unit is not installed"
if command -v systemd-analyze >/dev/null; then
  systemd-analyze verify "$unit" || fail "systemd-analyze verify $unit failed"
fi

# The udev rule where udev reads packaged rules.
dpkg -L burnix | grep -q '/udev/rules.d/99-burnix-programmer.rules$' || fail "the udev rule is not installed"

lintian --fail-on error "${debs[@]}"
echo "package test: passed"
