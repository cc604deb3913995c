#!/usr/bin/env bash
# Takes a picture of the main window on the simulated controller, without
# touching it: tools/screenshot.sh [BUILD_DIR] [OUTPUT.png]
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

BUILD_DIR=${1:-build}
OUT=${2:-$BUILD_DIR/qx84r-window.png}
BIN="$BUILD_DIR/bin/qx84r"
WAIT=${QX84R_SCREENSHOT_WAIT:-3}

say() { printf 'screenshot: %s\n' "$*" >&2; }

[ -x "$BIN" ] || { say "no $BIN; build first (./dev build)"; exit 1; }
for tool in xvfb-run import; do
    command -v "$tool" >/dev/null || {
        say "$tool is missing; install xvfb and imagemagick (./dev build installs them)"
        exit 1
    }
done
OUT=$(readlink -f "$OUT")

# Inside the virtual display: start the window, wait until it is drawn, grab
# the screen, then end the window.
inner=$(cat <<'INNER'
set -u
"$1" --simulate >/dev/null 2>&1 &
app=$!
sleep "$3"
import -window root "$2"
rc=$?
kill -TERM "$app" 2>/dev/null
wait "$app" 2>/dev/null
exit $rc
INNER
)
xvfb-run -a -s "-screen 0 1024x768x24" bash -c "$inner" screenshot "$BIN" "$OUT" "$WAIT"
say "wrote $OUT"
