#!/usr/bin/env bash
# The daily backup as it is deployed, end to end on this machine:
#   - the folders made by the package's tmpfiles.d rule (run by the real
#     systemd-tmpfiles, its paths moved into a scratch root);
#   - the service's command exactly as qx84r-backup.service gives it, run the
#     way the unit runs it: as a system user without a login shell (nobody
#     stands in for qx84r), in the unit's supplementary groups, with its
#     UMask, working folder and Environment= alone (and once with no HOME at
#     all), against simulated controllers (one on a serial-like terminal of
#     the group dialout, one over TCP) named by the example inventory;
#   - before the tmpfiles.d rule, with no metrics folder: the backups and
#     the commit go on, exit status 1 tells the metrics;
#   - where another user owns /var/lib/prometheus: the rule gives no access
#     there and still succeeds; the postinst's look and the run say so;
#   - a real prometheus-node-exporter, as another user (prometheus), on a
#     loopback port with --collector.textfile.directory on that folder beside
#     a check's metrics: every qx84r series there with its value, no scrape
#     error, nothing "collected before";
#   - the history read as the README says (as its user), and refused to root.
# Exits 77 (skipped) where it cannot run: not root, or a tool missing.
#   tests/packaging/deployed-service.sh PACKAGING_DIR QX84RCTL QX84R_SIM
set -euo pipefail
packaging=$1
ctl=$2
sim=$3
unit=$packaging/systemd/qx84r-backup.service

fail() { echo "FAIL: $*"; exit 1; }
skip() { echo "skipped: $*"; exit 77; }

[ "$(id -u)" -eq 0 ] || skip "running as another user than root; the service user cannot be taken"
for tool in systemd-tmpfiles setpriv git prometheus-node-exporter; do
    command -v "$tool" >/dev/null || skip "$tool not found (./dev test installs prometheus-node-exporter)"
done
getent passwd nobody >/dev/null || skip "no user nobody"
getent passwd prometheus >/dev/null || skip "no user prometheus (made by prometheus-node-exporter)"
case $(getent passwd nobody | cut -d: -f7) in
    */nologin|*/false) ;;
    *) skip "nobody has a login shell here" ;;
esac

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
chmod 0755 "$work"
root=$work/root
mkdir -p "$root/etc/qx84r" "$work/bin"
install -m 0755 "$ctl" "$work/bin/qx84rctl"

# The unit's settings, its paths moved into the scratch root.
moved() { sed -e "s#/usr/bin/qx84rctl#$work/bin/qx84rctl#g" -e "s#/etc/qx84r/#$root/etc/qx84r/#g" \
              -e "s#/var/lib/#$root/var/lib/#g"; }
setting() { sed -n "s/^$1=//p" "$unit" | moved; }
command=$(setting ExecStart)
umask_value=$(setting UMask)
workdir=$(setting WorkingDirectory)
groups=$(setting SupplementaryGroups | tr ' ' ',')
mapfile -t environment < <(setting Environment)
[ -n "$command" ] && [ -n "$umask_value" ] || fail "no ExecStart or UMask in $unit"
metrics=$(sed -n 's/.*--metrics \([^ ]*\).*/\1/p' <<<"$command")
history=$(sed -n 's/.*--history \([^ ]*\).*/\1/p' <<<"$command")
textdir=$(dirname "$metrics")
user=nobody
group=$(id -gn nobody)

# The service's user runs COMMAND as the unit would: no login shell, the
# unit's groups and umask, its working folder, nothing but the environment
# given (systemd's PATH for services, then the unit's Environment=).
as_service() {
    local env=(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin "$@")
    env -i "${env[@]}" setpriv --reuid="$user" --regid="$group" --groups="$groups" -- \
        /bin/sh -c 'umask "$1" && cd "$2" && shift 2 && exec "$@"' sh "$umask_value" "$workdir" \
        $command
}

# The controllers: the example inventory with its ports replaced by
# simulators; a terminal made as a serial port is (group dialout, 0660).
# Each simulator's output in its own file; its first line is its port.
start_sim() {
    : >"$work/$1.out"
    "$sim" --no-pacing "${@:2}" </dev/null >"$work/$1.out" 2>"$work/$1.err" &
    pids+=("$!")
}
sim_port() {
    local pid=$2
    until [ "$(wc -l <"$work/$1.out")" -ge 1 ]; do
        kill -0 "$pid" 2>/dev/null || fail "the simulator $1 did not start: $(cat "$work/$1.err")"
        sleep 0.05
    done
    head -n 1 "$work/$1.out"
}
start_sim sim1; port1=$(sim_port sim1 "${pids[-1]}")
start_sim sim2; port2=$(sim_port sim2 "${pids[-1]}")
start_sim sim3 --listen 127.0.0.1:0; port3=$(sim_port sim3 "${pids[-1]}")
chgrp dialout "$port1" "$port2"
chmod 0660 "$port1" "$port2"
awk -v p1="$port1" -v p2="$port2" -v p3="$port3" '
    /^port = / { n++; $0 = "port = \"" (n == 1 ? p1 : n == 2 ? p2 : p3) "\"" }
    { print }' "$packaging/examples/controllers.toml" >"$root/etc/qx84r/controllers.toml"
[ "$(grep -c '^port = ' "$root/etc/qx84r/controllers.toml")" -eq 3 ] || fail "the example inventory has not three controllers"
names=$(sed -n 's/^\[controllers\.\(.*\)\]$/\1/p' "$root/etc/qx84r/controllers.toml")

# 1. Installed, but no metrics folder yet: the backups and the commit go on.
# (The state folder is there, as StateDirectory= makes it.)
install -d -m 0750 -o "$user" -g "$group" "$root/var/lib/qx84r"
set +e
out=$(as_service "${environment[@]}" 2>"$work/err"); status=$?
set -e
[ "$status" -eq 1 ] || fail "without a metrics folder the run ended with $status: $(cat "$work/err")"
grep -q "could not write the metrics to $metrics" "$work/err" || fail "the metrics failure was not told: $(cat "$work/err")"
grep -Eq '^history: [0-9a-f]{7} backup: 3 changed, 0 unchanged, 0 failed$' <<<"$out" ||
    fail "no commit without the metrics folder: $out"
rm -rf "$root/var/lib/qx84r"

# 2. The package's tmpfiles.d rule makes the folders (user qx84r: nobody here).
sed -e "s#/var/lib/#$root/var/lib/#g" -e "s/ qx84r qx84r / $user $group /" -e "s/u:qx84r:/u:$user:/" \
    "$packaging/systemd/qx84r.tmpfiles" >"$work/qx84r.conf"
# The postinst's look at the metrics folder, from the postinst itself.
sed -n '/^check_metrics_folder() {$/,/^}$/p' "$packaging/../debian/qx84r.postinst" >"$work/check-folder.sh"
grep -q setpriv "$work/check-folder.sh" || fail "no check_metrics_folder in the postinst"
check_folder() { sh -c '. "$1"; check_metrics_folder "$2" "$3"' sh "$work/check-folder.sh" "$textdir" "$user"; }
# 2a. Where another user owns /var/lib/prometheus (Debian's prometheus server
# beside the exporter), systemd-tmpfiles gives no access below it and still
# succeeds (a failure would fail the boot's tmpfiles service); the postinst
# says the metrics will not be written, and so does the run.
mkdir -p "$textdir"
chown prometheus "$(dirname "$textdir")"
systemd-tmpfiles --create "$work/qx84r.conf" 2>"$work/tmpfiles.err" ||
    fail "systemd-tmpfiles failed where prometheus owns the folder's parent: $(cat "$work/tmpfiles.err")"
grep -q 'unsafe path transition' "$work/tmpfiles.err" || fail "systemd-tmpfiles said: $(cat "$work/tmpfiles.err")"
[ "$(stat -c '%a %U' "$root/var/lib/qx84r")" = "750 $user" ] || fail "the state folder is $(stat -c '%a %U' "$root/var/lib/qx84r")"
said=$(check_folder 2>&1)
grep -qF "the user $user cannot write $textdir, so the daily backup's metrics will not be written there" <<<"$said" ||
    fail "the postinst's look at a folder $user cannot write said: '$said'"
set +e
out=$(as_service "${environment[@]}" 2>"$work/err"); status=$?
set -e
[ "$status" -eq 1 ] && grep -q "could not write the metrics to $metrics" "$work/err" ||
    fail "a run that cannot write the metrics ended with $status: $(cat "$work/err")"
rm -rf "$root/var/lib/qx84r"
chown root "$(dirname "$textdir")"
# 2b. As the exporter alone installs it.
systemd-tmpfiles --create "$work/qx84r.conf" || fail "systemd-tmpfiles refused the rule"
said=$(check_folder 2>&1)
[ -z "$said" ] || fail "the postinst's look at a folder $user can write said: $said"
[ "$(stat -c '%a %U' "$root/var/lib/qx84r")" = "750 $user" ] || fail "the state folder is $(stat -c '%a %U' "$root/var/lib/qx84r")"
[ -d "$textdir" ] || fail "no textfile folder made"

# 3. The service's run, as the unit runs it.
out=$(as_service "${environment[@]}" 2>"$work/err") || fail "the service's run failed: $(cat "$work/err")"
[ ! -s "$work/err" ] || fail "the service's run said: $(cat "$work/err")"
for name in $names; do
    grep -Eq "^$name +ok " <<<"$out" || fail "$name was not backed up: $out"
done
grep -Eq '^history: [0-9a-f]{7} backup: 3 changed, 0 unchanged, 0 failed$' <<<"$out" || fail "no commit: $out"
[ "$(stat -c '%a %U' "$metrics")" = "644 $user" ] || fail "the metrics file is $(stat -c '%a %U' "$metrics")"
# Once more with no HOME at all: nothing changed, nothing else said.
environment_without_home=()
for e in "${environment[@]}"; do [[ $e == HOME=* ]] || environment_without_home+=("$e"); done
out=$(as_service "${environment_without_home[@]}" 2>"$work/err") || fail "a run without HOME failed: $(cat "$work/err")"
grep -qx 'history: nothing changed, no commit' <<<"$out" || fail "a run without HOME: $out"
[ ! -s "$work/err" ] || fail "a run without HOME said: $(cat "$work/err")"
# A check by the same user into the same folder.
as_check() {
    env -i PATH=/usr/bin:/bin setpriv --reuid="$user" --regid="$group" --groups="$groups" -- \
        "$work/bin/qx84rctl" check --inventory "$root/etc/qx84r/controllers.toml" --metrics "$textdir/check.prom"
}
as_check >/dev/null 2>"$work/err" || fail "the check failed: $(cat "$work/err")"
if command -v promtool >/dev/null; then
    for f in "$metrics" "$textdir/check.prom"; do
        promtool check metrics <"$f" >"$work/promtool" 2>&1 || fail "promtool on $f: $(cat "$work/promtool")"
    done
fi

# The history as the README reads it; root is refused by git itself.
env -i PATH=/usr/bin:/bin HOME="$root/var/lib/qx84r" setpriv --reuid="$user" --regid="$group" --clear-groups -- \
    git -C "$history" log --format=%s >"$work/log" 2>&1 || fail "the service user's git log: $(cat "$work/log")"
grep -qx 'backup: 3 changed, 0 unchanged, 0 failed' "$work/log" || fail "git log: $(cat "$work/log")"
if env -i PATH=/usr/bin:/bin HOME="$work" git -C "$history" log >/dev/null 2>"$work/rootlog"; then
    fail "root's git log took another user's history"
fi
grep -q 'dubious ownership' "$work/rootlog" || fail "root's git log: $(cat "$work/rootlog")"

# 4. The node exporter, as its own user, serving the folder.
scrape() {
    exec 3<>"/dev/tcp/127.0.0.1/$1" || return 1
    printf 'GET /metrics HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' >&3
    cat <&3
    exec 3<&-
}
served=
for try in 1 2 3 4 5 6 7 8; do
    port=$((20000 + (RANDOM % 20000)))
    setpriv --reuid=prometheus --regid="$(id -gn prometheus)" --clear-groups -- \
        prometheus-node-exporter --web.listen-address="127.0.0.1:$port" --collector.disable-defaults \
        --collector.textfile --collector.textfile.directory="$textdir" >"$work/exporter.log" 2>&1 &
    exporter=$!
    pids+=("$exporter")
    # Until it answers, or ends (the port was taken).
    while kill -0 "$exporter" 2>/dev/null; do
        if scrape "$port" >"$work/scrape" 2>/dev/null && grep -q '^node_textfile_scrape_error' "$work/scrape"; then
            served=$port
            break 2
        fi
        sleep 0.1
    done
done
[ -n "$served" ] || fail "the node exporter did not serve: $(cat "$work/exporter.log")"
grep -qx 'node_textfile_scrape_error 0' "$work/scrape" || fail "scrape error: $(grep textfile "$work/scrape")"
for f in "$metrics" "$textdir/check.prom"; do
    grep -q "node_textfile_mtime_seconds{file=\"$f\"}" "$work/scrape" ||
        fail "the exporter did not read $f"
    while read -r series value; do
        got=$(awk -v s="$series" '$1 == s { print $2 }' "$work/scrape")
        [ -n "$got" ] || fail "$series is not served"
        awk -v a="$got" -v b="$value" 'BEGIN { exit !(a + 0 == b + 0) }' || fail "$series is $got, not $value"
    done < <(grep -v '^#' "$f")
done
# A second scrape, then the exporter's own words.
scrape "$served" >/dev/null
if grep -Ei 'collected before|level=error' "$work/exporter.log"; then
    fail "the node exporter complained"
fi
echo "the service as deployed backs up, commits and is served by the node exporter"
