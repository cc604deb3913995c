#!/usr/bin/env bash
# Checks the Debian package built by ./dev package, as the distribution checks
# its own and against what it must hold:
#   - its files (debian-package-files.txt) and dependencies;
#   - lintian: no error, no warning, no hardening tag, every override used
#     and given its reason;
#   - the programs hardened (hardening-check) and stripped, their debug
#     symbols in qx84r-dbgsym by build ID; the manual pages and the changelog
#     compressed and readable; the copyright file machine-readable;
#   - the AppStream entry valid (appstreamcli validate --no-net), its
#     screenshots the README's pictures; the desktop entry valid
#     (desktop-file-validate), taking a file, claiming no file type;
#   - one version: the changelog's, the project's, the AppStream release's
#     and what qx84rctl --version says;
#   - the maintainer scripts, run against a throw-away root (DPKG_ROOT): the
#     user qx84r in dialout and its state folder made, the timer not enabled,
#     an enablement kept over an upgrade and gone after a purge.
#   tests/packaging/debian-package.sh build-package/qx84r_VERSION_ARCH.deb
set -euo pipefail
here=$(dirname "$(readlink -f "$0")")
top=$(readlink -f "$here/../..")
deb=$(readlink -f "$1")
name=$(basename "$deb" .deb)            # qx84r_VERSION_ARCH
version=$(dpkg-deb -f "$deb" Version)
upstream=${version%-*}
dbgsym=$(dirname "$deb")/${name/qx84r_/qx84r-dbgsym_}.deb

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$work/control"

# The files, as listed.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {p = $6; sub(/^\./, "", p); print $1, p}' >"$work/files"
if ! out=$(diff <(grep -v '^#' "$here/debian-package-files.txt") "$work/files"); then
    fail "the package's files differ from debian-package-files.txt (< expected, > found):"$'\n'"$out"
fi
cmp -s "$root/usr/share/doc/qx84r/examples/controllers.toml" "$top/packaging/examples/controllers.toml" ||
    fail "the example inventory shipped is not packaging/examples/controllers.toml"

# The dependencies: the shared libraries dpkg-shlibdeps found, the platform
# plugins that open the window (loaded at run time), the font of the window
# in Japanese, systemd-sysusers for the user; git, which reads the history,
# recommended.
depends=$(dpkg-deb -f "$deb" Depends)
for want in 'libqt6core6 ' 'libqt6widgets6 ' 'libqt6serialport6 ' 'libgit2-' 'qt6-qpa-plugins (>= 6.4)' \
            'fonts-ipafont-gothic' 'systemd | systemd-standalone-sysusers | systemd-sysusers'; do
    [[ ", $depends, " == *", $want"* ]] || fail "Depends lacks $want: $depends"
done
[[ "$depends" != *adduser* ]] || fail "Depends still names adduser: $depends"
[ "$(dpkg-deb -f "$deb" Recommends)" = git ] || fail "Recommends is not git: $(dpkg-deb -f "$deb" Recommends)"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
[[ "$maintainer" != *@localhost* ]] || fail "the maintainer's address is at localhost: $maintainer"
lines=$(dpkg-deb -f "$deb" Description | tail -n +2 | grep -vc '^ \.$' || true)
[ "$lines" -ge 3 ] || fail "the long description has $lines lines"

# lintian on both packages. Every override says why, on the comment lines
# right above it.
if ! lintian_out=$(lintian --display-info --fail-on none "$deb" "$dbgsym" 2>&1); then
    fail "lintian did not run: $lintian_out"
fi
lintian_out=$(grep -v '^running with root privileges' <<<"$lintian_out" || true)
bad=$(grep -E '^(E|W): |^I: [^ ]+ (hardening-|unused-override|mismatched-override)' <<<"$lintian_out" || true)
if [ -n "$bad" ]; then
    fail "lintian:"$'\n'"$bad"
elif [ -n "$lintian_out" ]; then
    printf 'lintian (information only):\n%s\n' "$lintian_out"
fi
awk 'NF == 0 { reason = 0; next } /^#/ { reason = 1; next }
     !reason { print FILENAME ":" FNR ": an override without its reason: " $0; bad = 1 }
     END { exit bad }' "$top/debian/qx84r.lintian-overrides" || fail "an override has no reason"

# The programs: hardened, stripped, their symbols in qx84r-dbgsym. Debian 12's
# C start files carry no CET property, so no program of Debian 12 is marked
# for control-flow protection: that check is left out.
[ -f "$dbgsym" ] || fail "no debug symbols package $dbgsym"
debug=$work/dbgsym
[ ! -f "$dbgsym" ] || dpkg-deb -x "$dbgsym" "$debug"
for program in qx84r qx84rctl qx84r-sim; do
    bin=$root/usr/bin/$program
    out=$(hardening-check --nocfprotection "$bin" 2>&1) || fail "hardening-check $program:"$'\n'"$out"
    file -b "$bin" | grep -q ', stripped' || fail "$program is not stripped"
    id=$(readelf -n "$bin" | sed -n 's/^ *Build ID: *//p')
    [ -n "$id" ] || { fail "$program has no build ID"; continue; }
    sym=$debug/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
    if [ ! -f "$sym" ]; then
        fail "qx84r-dbgsym has no symbols of $program ($id)"
    elif ! readelf -S "$sym" 2>/dev/null | grep -q '\.debug_info'; then
        fail "the symbols of $program hold no .debug_info"
    fi
    page=$root/usr/share/man/man1/$program.1.gz
    gzip -t "$page" 2>/dev/null && zcat "$page" | grep -q '^\.TH ' || fail "no readable manual page $program.1.gz"
done

# The changelog and the copyright file, as Debian writes them.
doc=$root/usr/share/doc/qx84r
zcat "$doc/changelog.Debian.gz" 2>/dev/null | head -1 | grep -q "^qx84r ($version) " ||
    fail "changelog.Debian.gz does not begin with version $version"
head -1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not machine-readable"

# One version everywhere.
project=$(sed -nE 's/^project\(qx84r VERSION ([0-9.]+).*/\1/p' "$top/CMakeLists.txt")
[ "$upstream" = "$project" ] || fail "the package's version $version is not the project's $project"
metainfo=$(ls "$root"/usr/share/metainfo/*.metainfo.xml)
grep -q "<release version=\"$upstream\" date=\"[0-9-]*\"" "$metainfo" ||
    fail "the AppStream entry's release is not $upstream"
said=$(QT_QPA_PLATFORM=offscreen "$root/usr/bin/qx84rctl" --version 2>/dev/null || true)
[[ "$said" == *" $upstream"* ]] || fail "qx84rctl --version says '$said', not $upstream"

# The AppStream entry and the desktop entry.
out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate --no-net:"$'\n'"$out"
desktop=$root/usr/share/applications/qx84r.desktop
grep -q '<launchable type="desktop-id">qx84r.desktop</launchable>' "$metainfo" ||
    fail "the AppStream entry does not launch qx84r.desktop"
# Each screenshot is one of the README's pictures, with its caption and its
# size.
shots=$(grep -c '<screenshot[ >]' "$metainfo" || true)
[ "$shots" -ge 1 ] || fail "the AppStream entry has no screenshot"
[ "$(grep -c '<caption>' "$metainfo")" = "$shots" ] || fail "a screenshot has no caption"
while read -r width height picture; do
    [ -f "$top/docs/$picture" ] || { fail "screenshot $picture is not in docs/"; continue; }
    grep -q "(docs/$picture)" "$top/README.md" || fail "screenshot $picture is not one of the README's pictures"
    size=$(file -b "$top/docs/$picture" | sed -nE 's/.* ([0-9]+) x ([0-9]+),.*/\1 \2/p')
    [ "$size" = "$width $height" ] || fail "screenshot $picture is $size, the entry says $width $height"
done < <(sed -nE 's#.*<image type="source" width="([0-9]+)" height="([0-9]+)">.*/docs/([^<]+)</image>.*#\1 \2 \3#p' "$metainfo")
out=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out" ] || fail "desktop-file-validate:"$'\n'"$out"
grep -qx 'Exec=qx84r %f' "$desktop" || fail "the desktop entry does not take a file (%f)"
# A parameter file is a .txt: a MimeType would claim every text file.
! grep -q '^MimeType=' "$desktop" || fail "the desktop entry claims file types: $(grep '^MimeType=' "$desktop")"

# The maintainer scripts against a throw-away root: its base users, the
# package's files in place.
for script in postinst postrm preinst prerm; do
    [ ! -f "$work/control/$script" ] || sh -n "$work/control/$script" || fail "$script is not valid sh"
done
if grep -Ev '^\s*#' "$work/control/postinst" | grep -Eq '(^|[;&| ])(adduser|useradd|systemctl) '; then
    fail "the postinst calls adduser, useradd or systemctl itself"
fi
# Where systemd runs: removal stops both units; installation and upgrade go
# through deb-systemd-invoke, which starts or restarts only enabled or
# running units (so a disabled timer stays off, an enabled one is restarted).
grep -q "deb-systemd-invoke stop 'qx84r-backup.service' 'qx84r-backup.timer'" "$work/control/prerm" 2>/dev/null ||
    fail "the prerm does not stop the service and the timer on removal"
grep -q "deb-systemd-invoke \$_dh_action 'qx84r-backup.service' 'qx84r-backup.timer'" "$work/control/postinst" ||
    fail "the postinst does not hand the units to deb-systemd-invoke"
mkdir -p "$root/etc"
printf 'root:x:0:0:root:/root:/bin/bash\n' >"$root/etc/passwd"
printf 'root:x:0:\ndialout:x:20:\n' >"$root/etc/group"
run() { DPKG_ROOT=$root DPKG_MAINTSCRIPT_PACKAGE=qx84r sh "$work/control/$1" "${@:2}" 2>&1; }
if ! out=$(run postinst configure ''); then
    fail "the postinst failed on a first installation: $out"
fi
grep -q '^qx84r:x:[0-9]*:[0-9]*:[^:]*:/var/lib/qx84r:/usr/sbin/nologin$' "$root/etc/passwd" ||
    fail "the postinst made no system user qx84r: $(cat "$root/etc/passwd")"
grep -qE '^dialout:x:20:(.*,)?qx84r(,.*)?$' "$root/etc/group" || fail "qx84r is not in dialout"
uid=$(sed -n 's/^qx84r:x:\([0-9]*\):.*/\1/p' "$root/etc/passwd")
[ "$(stat -c '%a %u' "$root/var/lib/qx84r" 2>/dev/null)" = "750 $uid" ] ||
    fail "the postinst made no state folder /var/lib/qx84r of qx84r ($uid), 0750"
wants=$root/etc/systemd/system/timers.target.wants/qx84r-backup.timer
[ ! -e "$wants" ] && [ ! -L "$wants" ] || fail "the installation enabled qx84r-backup.timer"
# The administrator enables the timer; an upgrade keeps it, a purge takes it.
SYSTEMD_OFFLINE=1 systemctl --root="$root" enable qx84r-backup.timer >/dev/null 2>&1 ||
    fail "systemctl --root could not enable the timer"
out=$(run postinst configure "$version") || fail "the postinst failed on an upgrade: $out"
[ -L "$wants" ] || fail "an upgrade disabled the timer the administrator enabled"
out=$(run postrm remove) || fail "the postrm failed on remove: $out"
out=$(run postrm purge) || fail "the postrm failed on purge: $out"
[ ! -L "$wants" ] || fail "the purge left the timer enabled ($wants)"

if [ "$failures" -ne 0 ]; then
    echo "$failures checks of $deb failed"
    exit 1
fi
echo "$deb: files, dependencies, lintian, hardening, debug symbols, AppStream, desktop entry and maintainer scripts are sound"
