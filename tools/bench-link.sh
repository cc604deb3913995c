#!/usr/bin/env bash
# Round trips through the serial link to the paced simulator, against the
# time the bytes take on a 9600 bit/s line.
# usage: tools/bench-link.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
BUILD_DIR=${1:-build}
ROUNDS=${2:-50}
cmake --build "$BUILD_DIR" --target link_bench qx84r-sim -j "${QX84R_JOBS:-2}" >/dev/null
QX84R_BIN_DIR="$PWD/$BUILD_DIR/bin" exec "$BUILD_DIR/tests/link_bench" "$ROUNDS"
