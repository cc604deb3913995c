#!/usr/bin/env bash
# qx84rctl backup against simulators at their 9600 bit/s pacing: one full read
# of one controller, then a backup of eight controllers at once. The backup
# reads all eight side by side, so it should take little more than the one
# read (goal: at most 1.2 times as long).
# Prints only, also what went wrong; it never fails.
# usage: tools/bench-backup.sh [BUILD_DIR]
set -uo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
BUILD_DIR=${1:-build}
case $BUILD_DIR in /*) ;; *) BUILD_DIR=$PWD/$BUILD_DIR ;; esac
cmake --build "$BUILD_DIR" --target qx84rctl qx84r-sim -j "${QX84R_JOBS:-2}" >/dev/null || {
    echo "bench-backup: the build failed" >&2; exit 0; }
BIN=$BUILD_DIR/bin
COUNT=8

work=$(mktemp -d)
sim_pids=()
cleanup() {
    for pid in "${sim_pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# Eight paced simulators with their default values; each ends on its own
# should this script be killed.
ports=()
for i in $(seq "$COUNT"); do
    "$BIN/qx84r-sim" --exit-after-idle 60 </dev/null >"$work/port$i" 2>"$work/sim$i.err" &
    sim_pids+=($!)
done
for i in $(seq "$COUNT"); do
    for _ in $(seq 100); do [ -s "$work/port$i" ] && break; sleep 0.1; done
    port=$(head -n 1 "$work/port$i")
    [ -n "$port" ] || { echo "bench-backup: simulator $i did not start" >&2; cat "$work/sim$i.err" >&2; exit 0; }
    ports+=("$port")
done

now() { date +%s.%N; }

t0=$(now)
"$BIN/qx84rctl" --port "${ports[0]}" read -o "$work/one.txt" || echo "bench-backup: the read failed" >&2
t1=$(now)

mkdir "$work/all"
pairs=()
for i in $(seq "$COUNT"); do pairs+=("c$i=${ports[i-1]}"); done
t2=$(now)
"$BIN/qx84rctl" backup --to "$work/all" "${pairs[@]}" >"$work/backup.out" ||
    { echo "bench-backup: the backup failed:" >&2; cat "$work/backup.out" >&2; }
t3=$(now)

awk -v t0="$t0" -v t1="$t1" -v t2="$t2" -v t3="$t3" -v n="$COUNT" 'BEGIN {
    one = t1 - t0; all = t3 - t2
    printf "bench-backup: one read %.2f s; backup of %d controllers at once %.2f s; ratio %.2f (goal <= 1.20)\n",
           one, n, all, all / one
}'
exit 0
