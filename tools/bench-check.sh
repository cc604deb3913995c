#!/usr/bin/env bash
# qx84rctl check of many controllers at once against simulators at their
# 9600 bit/s pacing: one full read of one controller, then a check of 24, 64,
# 256 and 1,024 controllers at once (each read is 304 commands). The reads
# run side by side, so a check should take little more than the one read
# (goals: at most 1.35 times as long for 24 and 64, at most 1.2 times for
# 1,024), and qx84rctl's peak memory should stay at most 150 MB for 64 and
# 200 MB for 1,024. The run raises its limit of open files to the hard limit
# itself; the simulators are 1,024 processes with a pseudo-terminal each.
# Prints only, also what went wrong; it never fails.
# usage: tools/bench-check.sh [BUILD_DIR]   (QX84R_BENCH_COUNTS="24 64" for fewer)
set -uo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
BUILD_DIR=${1:-build}
case $BUILD_DIR in /*) ;; *) BUILD_DIR=$PWD/$BUILD_DIR ;; esac
cmake --build "$BUILD_DIR" --target qx84rctl qx84r-sim -j "${QX84R_JOBS:-2}" >/dev/null || {
    echo "bench-check: the build failed" >&2; exit 0; }
BIN=$BUILD_DIR/bin
COUNTS=${QX84R_BENCH_COUNTS:-24 64 256 1024}
MAX=0
for count in $COUNTS; do [ "$count" -gt "$MAX" ] && MAX=$count; done

work=$(mktemp -d)
sim_pids=()
cleanup() {
    for pid in "${sim_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${sim_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# Paced simulators with their default values; each ends on its own should
# this script be killed.
ports=()
for i in $(seq "$MAX"); do
    "$BIN/qx84r-sim" --exit-after-idle 120 </dev/null >"$work/port$i" 2>"$work/sim$i.err" &
    sim_pids+=($!)
done
for i in $(seq "$MAX"); do
    for _ in $(seq 100); do [ -s "$work/port$i" ] && break; sleep 0.1; done
    port=$(head -n 1 "$work/port$i")
    [ -n "$port" ] || { echo "bench-check: simulator $i did not start" >&2; cat "$work/sim$i.err" >&2; exit 0; }
    ports+=("$port")
done

now() { date +%s.%N; }

t0=$(now)
"$BIN/qx84rctl" --port "${ports[0]}" read -o "$work/golden.txt" || {
    echo "bench-check: the read failed" >&2; exit 0; }
t1=$(now)
one=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
echo "bench-check: one read ${one} s"

for count in $COUNTS; do
    inv=$work/inventory-$count.toml
    : >"$inv"
    for i in $(seq "$count"); do
        printf '[controllers.c%d]\nport = "%s"\ngolden = "golden.txt"\n\n' "$i" "${ports[i-1]}" >>"$inv"
    done
    memory=""
    t2=$(now)
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -v -o "$work/time-$count" "$BIN/qx84rctl" check --inventory "$inv" >"$work/check-$count.out" 2>"$work/check-$count.err"
        status=$?
        memory=$(awk -F: '/Maximum resident set size/ { printf "%.1f MB", $2 / 1024 }' "$work/time-$count")
    else
        "$BIN/qx84rctl" check --inventory "$inv" >"$work/check-$count.out" 2>"$work/check-$count.err"
        status=$?
    fi
    t3=$(now)
    if [ "$status" -ne 0 ]; then
        echo "bench-check: the check of $count failed (exit status $status):" >&2
        head -5 "$work/check-$count.err" "$work/check-$count.out" >&2
    fi
    ok=$(grep -c '  ok  ' "$work/check-$count.out")
    awk -v a="$t2" -v b="$t3" -v one="$one" -v n="$count" -v ok="$ok" -v mem="${memory:-not measured (install the package time)}" 'BEGIN {
        all = b - a
        goal = n >= 1024 ? "1.2" : n <= 64 ? "1.35" : "-"
        memgoal = n == 64 ? " (goal <= 150 MB)" : n >= 1024 ? " (goal <= 200 MB)" : ""
        printf "bench-check: check of %d controllers at once %.2f s (%d ok); ratio %.2f (goal <= %s); peak memory %s%s\n",
               n, all, ok, all / one, goal, mem, memgoal
    }'
done
exit 0
