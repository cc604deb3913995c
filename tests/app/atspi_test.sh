#!/usr/bin/env bash
# Runs atspi_test.py on a display of its own (Xvfb) inside a D-Bus session of
# its own, where the accessibility bus (at-spi2-core) starts on demand.
#
#   atspi_test.sh QX84R_BINARY
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
binary=$1
for tool in Xvfb dbus-run-session /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "atspi_test: $tool is missing" >&2; exit 1; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null ||
    { echo "atspi_test: pyatspi is missing (Debian: python3-pyatspi)" >&2; exit 1; }
[ -e /usr/libexec/at-spi-bus-launcher ] ||
    { echo "atspi_test: the accessibility bus is missing (Debian: at-spi2-core)" >&2; exit 1; }

work=$(mktemp -d)
xvfb=
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
# A free display number, from Xvfb itself.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
read -r display <"$work/display" || { cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$display"
unset QT_QPA_PLATFORM
# On a real display Qt loads libxkbcommon-x11, whose keymap names are read
# with strndup past their end; AddressSanitizer (./dev sanitize) would stop
# the window there, in the library, before any code of ours runs.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_strndup=0"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
dbus-run-session -- /usr/bin/python3 "$here/atspi_test.py" "$binary"
