#!/usr/bin/env bash
# Takes a picture of the main window on the simulated controller:
#   tools/screenshot.sh [BUILD_DIR] [OUTPUT.png] [--read]
# With --read it presses "Data Read" first and waits for the grid to fill
# (this is how docs/screenshot.png is made).
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

BUILD_DIR=${1:-build}
OUT=${2:-$BUILD_DIR/qx84r-window.png}
READ=${3:-}
BIN="$BUILD_DIR/bin/qx84r"
WAIT=${QX84R_SCREENSHOT_WAIT:-3}

say() { printf 'screenshot: %s\n' "$*" >&2; }

[ -x "$BIN" ] || { say "no $BIN; build first (./dev build)"; exit 1; }
tools=(xvfb-run import)
[ "$READ" = --read ] && tools+=(xdotool)
for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null || {
        say "$tool is missing; install xvfb, imagemagick and xdotool"
        exit 1
    }
done
OUT=$(readlink -f "$OUT")

# Inside the virtual display (no window manager, so the window's client area
# sits at the top left): start the window, optionally click "Data Read" at its
# place (600 + 972/2, 6840 + 492/2 twips), grab the window, then end it.
inner=$(cat <<'INNER'
set -u
"$1" --simulate >/dev/null 2>&1 &
app=$!
sleep "$3"
if [ "$4" = --read ]; then
    xdotool mousemove 72 472 click 1
    sleep 5
fi
import -window root -crop 813x593+0+0 +repage "$2"
rc=$?
kill -TERM "$app" 2>/dev/null
wait "$app" 2>/dev/null
exit $rc
INNER
)
xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" bash -c "$inner" screenshot "$BIN" "$OUT" "$WAIT" "$READ"
say "wrote $OUT"
