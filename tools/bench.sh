#!/usr/bin/env bash
# Benchmarks of the window: tools/bench.sh BUILD_DIR [--files-only]
# Runs the window on the paced simulator through a full read, a full write
# and Write Changes of one byte cell and of one Position cell, the read again
# with the Traffic window open, then its file
# panel on a generated folder of 10,000 *.txt files and
# on a folder that a helper process keeps changing, and prints one line per
# metric (see bench/BenchMain.cpp). --files-only runs only the file
# panel part.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

BUILD_DIR=${1:-build}
BENCH="$BUILD_DIR/bin/qx84r-bench"
say() { printf 'bench: %s\n' "$*" >&2; }

if [ ! -x "$BENCH" ]; then
    cmake --build "$BUILD_DIR" --target qx84r-bench qx84r-sim >/dev/null ||
        { say "could not build qx84r-bench in $BUILD_DIR"; exit 1; }
fi

# Without a display the window draws offscreen; painting still happens.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
fi

if [ "${2:-}" = "--files-only" ]; then
    say "the file panel on generated folders (about 30 s)"
else
    say "a full read, a full write, two Write Changes and a read with the Traffic window open on the paced simulator, then the file panel (about 80 s)"
fi
QX84R_BENCH_T0=$(date +%s%N) exec "$BENCH" "${@:2}"
