#!/usr/bin/env bash
# The example inventory shipped in /usr/share/doc/qx84r/examples is one that
# qx84rctl takes whole: asked for a controller it does not hold, qx84rctl
# reads every entry (keys, types, ports) and names all of them, without
# opening a port. A damaged copy is refused with the line at fault.
#   tests/packaging/example-inventory.sh EXAMPLES_DIR QX84RCTL
set -euo pipefail
example=$1/controllers.toml
ctl=$2

fail() { echo "FAIL: $*"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work

# The controllers of the file, in its order: "a, b and c".
mapfile -t names < <(sed -nE 's/^\[controllers\.([^]]+)\].*/\1/p' "$example")
[ ${#names[@]} -ge 2 ] || fail "the example names fewer than two controllers"
list=${names[0]}
for ((i = 1; i < ${#names[@]} - 1; i++)); do list+=", ${names[i]}"; done
list+=" and ${names[-1]}"

# Nothing is opened: the example's ports are not on this machine.
status=0
out=$("$ctl" sheet --inventory "$example" --controller not-there -o "$work/sheet.pdf" 2>&1) || status=$?
[ "$status" -eq 2 ] || fail "qx84rctl ended with $status, not 2: $out"
grep -qxF "qx84rctl: no controller \"not-there\" in $example; it has $list" <<<"$out" ||
    fail "qx84rctl did not take the whole example: $out"
[ ! -e "$work/sheet.pdf" ] || fail "a sheet was written"

# The same run tells a damaged copy apart: a key the inventory does not know.
sed '0,/^port = /s//prot = /' "$example" >"$work/damaged.toml"
out=$("$ctl" sheet --inventory "$work/damaged.toml" --controller not-there -o "$work/sheet.pdf" 2>&1) && fail "a damaged copy was taken"
grep -q 'unknown key' <<<"$out" || fail "the damaged copy was refused for another reason: $out"
echo "the example inventory is taken whole: $list"
