#!/usr/bin/env bash
# The packages as a user gets them: builds them (scripts/package.sh), installs them with
# apt-get, runs every installed program's --version from the PATH, starts the installed
# workstation offscreen under a fresh XDG_DATA_HOME and checks that its data folder appeared
# there, runs ktzrpn-cli against the installed simulator on loopback, checks the collection's
# units (systemd-analyze verify where it is) and their documentation, enables the service with
# the example fleet file pointed at the simulator and sees one cycle stored (systemd runs it, or
# where systemd is not the init process the unit's ExecStart runs as the unit would), removes
# orb-ktzrpn and finds no unit, link or process left, runs lintian, and removes the packages
# again. Needs root (or sudo) for apt-get; /etc/ktzrpn/fleet.json and /var/lib/ktzrpn-collect
# must not be there before.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
"$here/scripts/package.sh"
debs=("$build"/packages/*.deb)
names=(orb-ktzrpn burnix ktzrpn-sim)
sudo_cmd=""; [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
work=$(mktemp -d)
sim_pid=""
collect_pid=""
collect_units=(ktzrpn-collect.service ktzrpn-collect-daily.service ktzrpn-collect-daily.timer)
fleet=/etc/ktzrpn/fleet.json
state=/var/lib/ktzrpn-collect
made_etc=""
made_state=""
cleanup() {
  [ -n "$collect_pid" ] && $sudo_cmd kill "$collect_pid" 2>/dev/null || true
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get purge -y -qq "${names[@]}" >/dev/null 2>&1 || true
  # Only what this test made.
  if [ -n "$made_state" ]; then
    $sudo_cmd rm -rf "$state" /var/lib/private/ktzrpn-collect
  fi
  if [ -n "$made_etc" ]; then
    $sudo_cmd rm -rf /etc/ktzrpn
  elif [ -n "$made_state" ]; then
    $sudo_cmd rm -f "$fleet"
  fi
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

# The fleet collection from the installed system: its units where systemd reads packaged units,
# sound to systemd, their documentation where Documentation= says.
unit=$(dpkg -L orb-ktzrpn | grep '/systemd/system/ktzrpn-collect\.service$') ||
  fail "the collection service's unit is not installed"
unit_dir=$(dirname "$unit")
unit_files=()
for name in "${collect_units[@]}"; do
  [ -f "$unit_dir/$name" ] || fail "$name is not installed"
  unit_files+=("$unit_dir/$name")
done
if command -v systemd-analyze >/dev/null; then
  systemd-analyze verify "${unit_files[@]}" || fail "systemd-analyze verify ${unit_files[*]} failed"
fi
grep -qx 'RestartPreventExitStatus=2' "$unit" || fail "a bad fleet file would restart $unit forever"
grep -qx 'Persistent=true' "$unit_dir/ktzrpn-collect-daily.timer" || fail "the timer does not make up a missed time"
for doc in $(sed -n 's/^Documentation=//p' "${unit_files[@]}" | tr ' ' '\n' | sort -u); do
  case $doc in
  file://*) [ -f "${doc#file://}" ] || fail "Documentation=$doc is not installed" ;;
  man:*) page=${doc#man:}; [ -f "/usr/share/man/man1/${page%(1)}.1.gz" ] || fail "Documentation=$doc is not installed" ;;
  esac
done
example=/usr/share/doc/orb-ktzrpn/examples/fleet.json
[ -f "$example" ] || fail "no example fleet file $example"

# Where systemd is not the init process (a container) the unit's ExecStart runs as the unit
# would: an unprivileged user in dialout, the unit's Environment= only, its state directory.
# The first word is a time-out that only catches a hang (--foreground: one SIGTERM reaches the
# collector, not two). It replaces the shell it runs in, so that $! is the collector's.
read -ra exec_start <<<"$(sed -n 's/^ExecStart=//p' "$unit")"
mapfile -t unit_env < <(sed -n 's/^Environment=//p' "$unit")
run_as_unit() {
  exec $sudo_cmd timeout --foreground "$1" setpriv --reuid=nobody --regid=nogroup --groups=dialout --no-new-privs \
    env -i PATH=/usr/bin:/bin "${unit_env[@]}" "${exec_start[@]}"
}
systemd_runs=""
[ -d /run/systemd/system ] && systemd_runs=1
[ ! -e "$fleet" ] && [ ! -e "$state" ] || fail "$fleet or $state is there already; not touching them"
[ -d /etc/ktzrpn ] || made_etc=1
made_state=1

# Without the fleet file the service stops with status 2, which the unit does not restart.
if [ -n "$systemd_runs" ]; then
  $sudo_cmd systemctl start ktzrpn-collect.service || true
  for _ in $(seq 100); do
    [ "$(systemctl show -p ActiveState --value ktzrpn-collect.service)" = failed ] && break
    sleep 0.1
  done
  status=$(systemctl show -p ExecMainStatus --value ktzrpn-collect.service)
  [ "$(systemctl show -p ActiveState --value ktzrpn-collect.service)" = failed ] ||
    fail "without a fleet file the service is $(systemctl show -p ActiveState --value ktzrpn-collect.service)"
  $sudo_cmd systemctl reset-failed ktzrpn-collect.service
else
  $sudo_cmd install -d -m 0750 -o nobody -g nogroup "$state"
  status=0
  (run_as_unit 60) </dev/null >/dev/null 2>"$work/collect.err" || status=$?
fi
[ "$status" -eq 2 ] || fail "without a fleet file the collection ended with status $status, not 2"

# Enabled as the manual says, with the example fleet file: its TCP controller pointed at the
# simulator (whose default controller has the example's serial number), its serial one left out.
$sudo_cmd install -d /etc/ktzrpn
jq --arg tcp "127.0.0.1:$port" '.devices |= map(select(has("tcp")) | .tcp = $tcp)' "$example" |
  $sudo_cmd tee "$fleet" >/dev/null
$sudo_cmd systemctl enable ktzrpn-collect.service || fail "systemctl enable ktzrpn-collect failed"
enabled_link=/etc/systemd/system/multi-user.target.wants/ktzrpn-collect.service
[ -L "$enabled_link" ] || fail "no link $enabled_link after systemctl enable"
cycle="$work/collect.out"
if [ -n "$systemd_runs" ]; then
  $sudo_cmd systemctl start ktzrpn-collect.service || fail "systemctl start ktzrpn-collect failed"
  for _ in $(seq 600); do
    $sudo_cmd journalctl -q -o cat -u ktzrpn-collect.service >"$cycle" 2>/dev/null || true
    grep -q '"name":"T1"' "$cycle" && break
    sleep 0.1
  done
else
  run_as_unit 300 >"$cycle" 2>"$work/collect.err" </dev/null &
  collect_pid=$!
  for _ in $(seq 600); do
    grep -q '"name":"T1"' "$cycle" && break
    kill -0 "$collect_pid" 2>/dev/null || break
    sleep 0.1
  done
  # As systemctl stop does (KillSignal=SIGTERM): the summary, status 0.
  $sudo_cmd kill -TERM "$collect_pid" 2>/dev/null || true
  status=0
  wait "$collect_pid" || status=$?
  collect_pid=""
  [ "$status" -eq 0 ] || fail "the collection ended with status $status after SIGTERM: $(cat "$work/collect.err")"
  grep -q '"summary":true' "$cycle" || fail "no summary after SIGTERM: $(cat "$cycle")"
fi
line=$(grep '"name":"T1"' "$cycle" | head -n1) || fail "no cycle of the collection: $(cat "$cycle")"
echo "collection: $line"
stored=$(jq '[.journals[].stored] | add' <<<"$line")
[ "$(jq .ok <<<"$line")" = true ] && [ "$stored" -gt 0 ] || fail "the cycle stored nothing"
rows=0
for table in $($sudo_cmd sqlite3 "$state/ORB_KTZRPN_DATABASE.db" \
  "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE '%12255420%'"); do
  rows=$((rows + $($sudo_cmd sqlite3 "$state/ORB_KTZRPN_DATABASE.db" "SELECT COUNT(*) FROM \"$table\"")))
done
[ "$rows" -ge "$stored" ] || fail "the database in $state holds $rows records of the $stored stored"

# The udev rule where udev reads packaged rules.
dpkg -L burnix | grep -q '/udev/rules.d/99-burnix-programmer.rules$' || fail "the udev rule is not installed"

# Removal (not purge) stops the collection and disables it: no unit, link or process is left.
DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get remove -y -qq orb-ktzrpn >/dev/null
for name in "${collect_units[@]}"; do
  [ ! -e "$unit_dir/$name" ] || fail "$unit_dir/$name is left after removal"
done
left=$(find /etc/systemd/system -name 'ktzrpn-collect*' 2>/dev/null)
[ -z "$left" ] || fail "links left after removal: $left"
! pgrep -f "ktzrpn-cli collect --fleet $fleet" >/dev/null || fail "the collection still runs after removal"

lintian --fail-on error "${debs[@]}"
echo "package test: passed"
