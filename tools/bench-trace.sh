#!/usr/bin/env bash
# qx84rctl read against the simulator at its 9600 bit/s pacing, without and
# with --trace to a file: what the trace costs a full read. Prints only; it
# fails when a command does, never on a time.
# usage: tools/bench-trace.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
BUILD_DIR=${1:-build}
ROUNDS=${2:-3}
case $BUILD_DIR in /*) ;; *) BUILD_DIR=$PWD/$BUILD_DIR ;; esac
cmake --build "$BUILD_DIR" --target qx84rctl qx84r-sim -j "${QX84R_JOBS:-2}" >/dev/null
BIN=$BUILD_DIR/bin

work=$(mktemp -d)
sim_pid=
cleanup() {
    if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

"$BIN/qx84r-sim" --exit-after-idle 60 </dev/null >"$work/port" 2>"$work/sim.err" &
sim_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(head -n 1 "$work/port")
[ -n "$port" ] || { echo "bench-trace: the simulator did not start" >&2; cat "$work/sim.err" >&2; exit 1; }

now() { date +%s.%N; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

plain=()
traced=()
for _ in $(seq "$ROUNDS"); do
    t0=$(now)
    "$BIN/qx84rctl" --port "$port" read -o "$work/plain.txt"
    t1=$(now)
    plain+=("$(seconds "$t0" "$t1")")
    t0=$(now)
    "$BIN/qx84rctl" --port "$port" --trace "$work/trace.txt" read -o "$work/traced.txt"
    t1=$(now)
    traced+=("$(seconds "$t0" "$t1")")
done
lines=$(wc -l <"$work/trace.txt")

awk -v p="$(median "${plain[@]}")" -v t="$(median "${traced[@]}")" -v n="$ROUNDS" -v l="$lines" 'BEGIN {
    printf "trace bench: full read, simulator at 9600 bit/s, median of %d rounds\n", n
    printf "  without --trace:                      %6.3f s\n", p
    printf "  with --trace FILE (%d lines):        %6.3f s   (%+.3f s, %+.1f %%)\n", l, t, t - p, (p > 0 ? 100 * (t - p) / p : 0)
}'
