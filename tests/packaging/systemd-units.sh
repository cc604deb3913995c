#!/usr/bin/env bash
# Checks the units of the daily backup and its system user:
#   - systemd-analyze verify takes qx84r-backup.service and .timer without a
#     word (the service run by the built qx84rctl in place of /usr/bin's);
#   - the timer is installed but not enabled by the package;
#   - systemd-sysusers makes the user qx84r in dialout from the sysusers.d file,
#     systemd-tmpfiles its folders from the tmpfiles.d file;
#   - the maintainer scripts are valid sh, with debhelper's snippets.
# Exits 77 (skipped) where systemd's tools are missing.
#   tests/packaging/systemd-units.sh PACKAGING_DIR QX84RCTL
set -euo pipefail
packaging=$1
ctl=$2
units=$packaging/systemd
debian=$packaging/../debian

fail() { echo "FAIL: $*"; exit 1; }

for tool in systemd-analyze systemd-sysusers; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool not found (Debian package systemd); the units are not checked"
        exit 77
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# verify: every key known, every referenced unit found, the program there.
grep -q '^ExecStart=/usr/bin/qx84rctl backup ' "$units/qx84r-backup.service" ||
    fail "ExecStart does not run /usr/bin/qx84rctl backup"
sed "s#/usr/bin/qx84rctl#$ctl#" "$units/qx84r-backup.service" >"$work/qx84r-backup.service"
cp "$units/qx84r-backup.timer" "$work/"
if ! out=$(cd "$work" && systemd-analyze verify --man=no qx84r-backup.service qx84r-backup.timer 2>&1); then
    fail "systemd-analyze verify: $out"
fi
[ -z "$out" ] || fail "systemd-analyze verify has something to say: $out"

# The timer: daily, for the service; the package leaves enabling it to the
# administrator.
grep -qx 'OnCalendar=daily' "$units/qx84r-backup.timer" || fail "the timer is not daily"
grep -qx 'Unit=qx84r-backup.service' "$units/qx84r-backup.timer" || fail "the timer starts another unit"
if grep -hv '^[[:space:]]*#' "$debian"/*.postinst "$debian"/rules | grep -Eq '(systemctl|deb-systemd-helper).*enable'; then
    fail "a maintainer script enables a unit"
fi

# The service runs as qx84r in dialout, and what it may write is its state
# folder and the metrics folder only.
for line in User=qx84r SupplementaryGroups=dialout ProtectSystem=strict StateDirectory=qx84r \
            NoNewPrivileges=yes; do
    grep -qx "$line" "$units/qx84r-backup.service" || fail "the service lacks $line"
done
if exposure=$(cd "$work" && systemd-analyze security --offline=yes qx84r-backup.service 2>/dev/null |
        sed -nE 's/.*Overall exposure level for qx84r-backup.service: ([0-9.]+).*/\1/p'); then
    [ -n "$exposure" ] && echo "systemd-analyze security: exposure $exposure"
fi

# sysusers.d: a root with the base groups, the user made there.
mkdir -p "$work/root/etc"
printf 'root:x:0:0:root:/root:/bin/bash\n' >"$work/root/etc/passwd"
printf 'root:x:0:\ndialout:x:20:\n' >"$work/root/etc/group"
systemd-sysusers --root="$work/root" "$units/qx84r.sysusers" >/dev/null 2>&1 ||
    fail "systemd-sysusers refused $units/qx84r.sysusers"
user=$(grep '^qx84r:' "$work/root/etc/passwd") || fail "no user qx84r made"
IFS=: read -r _ _ uid _ _ home shell <<<"$user"
[ "$uid" -lt 1000 ] || fail "qx84r is not a system user (uid $uid)"
[ "$home" = /var/lib/qx84r ] || fail "qx84r's home is $home"
[ "$shell" = /usr/sbin/nologin ] || fail "qx84r can log in ($shell)"
grep -qE '^dialout:x:20:(.*,)?qx84r(,.*)?$' "$work/root/etc/group" || fail "qx84r is not in dialout"
grep -q '^qx84r:' "$work/root/etc/group" || fail "no group qx84r made"

# tmpfiles.d: the state folder qx84r's, the node exporter's folder there and
# open to qx84r (the access entry needs the user on this machine: checked in
# the test of the service as deployed), the metrics written into that folder.
tmpfiles=$units/qx84r.tmpfiles
out=$(systemd-tmpfiles --root="$work/root" --create "$tmpfiles" 2>&1) || fail "systemd-tmpfiles refused $tmpfiles: $out"
[ "$(stat -c '%a %u' "$work/root/var/lib/qx84r")" = "750 $uid" ] ||
    fail "/var/lib/qx84r is $(stat -c '%a %u' "$work/root/var/lib/qx84r"), not 750 of qx84r ($uid)"
[ -d "$work/root/var/lib/prometheus/node-exporter" ] || fail "no node exporter folder made"
grep -qx 'a+- /var/lib/prometheus/node-exporter - - - - u:qx84r:rwx' "$tmpfiles" ||
    fail "the node exporter's folder is not opened to qx84r"
grep -q -- '--metrics /var/lib/prometheus/node-exporter/[^ ]*\.prom' "$units/qx84r-backup.service" ||
    fail "the service does not write its metrics into the node exporter's folder"
# debhelper's snippets (#DEBHELPER#) make the user and apply the tmpfiles.d
# rule at installation; what the built package's scripts do is checked by
# debian-package.sh.
for script in "$debian"/*.postinst "$debian"/*.prerm "$debian"/*.postrm; do
    [ -e "$script" ] || continue
    sh -n "$script" || fail "$script is not valid sh"
    [ -x "$script" ] || fail "$script is not executable"
    grep -qx '#DEBHELPER#' "$script" || fail "$script has no place for debhelper's snippets"
done
echo "the units, the user and the maintainer scripts are sound"
