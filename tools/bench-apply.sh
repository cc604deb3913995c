#!/usr/bin/env bash
# qx84rctl apply against the simulator at its 9600 bit/s pacing: a full read,
# and an apply of a file that differs from the controller in three cells (two
# byte cells and one Position), which is that same full read plus the change
# write. What the change write adds is set beside the full write's 13.6 s.
# Prints only; it fails when a command does, never on a time.
# usage: tools/bench-apply.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
BUILD_DIR=${1:-build}
ROUNDS=${2:-3}
case $BUILD_DIR in /*) ;; *) BUILD_DIR=$PWD/$BUILD_DIR ;; esac
cmake --build "$BUILD_DIR" --target qx84rctl qx84r-sim -j "${QX84R_JOBS:-2}" >/dev/null
BIN=$BUILD_DIR/bin
FULL_WRITE=13.6  # 272 commands, 50 ms before each

work=$(mktemp -d)
sim_pid=
cleanup() {
    if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# The simulator keeps its default values and paces its replies; it also ends
# on its own should this script be killed.
"$BIN/qx84r-sim" --exit-after-idle 60 </dev/null >"$work/port" 2>"$work/sim.err" &
sim_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(head -n 1 "$work/port")
[ -n "$port" ] || { echo "bench-apply: the simulator did not start" >&2; cat "$work/sim.err" >&2; exit 1; }

now() { date +%s.%N; }
ctl() { "$BIN/qx84rctl" --port "$port" "$@"; }

# The middle one of the numbers given.
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Two files three cells apart: CH5 Position, CH3 Rate and CH1 Jog (a COD file
# is "COD", then 16 cells of 8 characters for each of the three 24-bit
# columns, 16 of 2 for every other column up to the backlash).
ctl read -o "$work/a.txt"
a=$(cat "$work/a.txt")
other() { if [ "$1" = "$2" ]; then echo "$3"; else echo "$2"; fi; }
put() { local s=$1 at=$2 text=$3; printf '%s' "${s:0:at}$text${s:at+${#text}}"; }
pos=$((3 + 5 * 8))
rate=$((3 + 3 * 128 + 3 * 32 + 3 * 2))
jog=$((3 + 3 * 128 + 3 * 32 + 2 * 32 + 1 * 2))
b=$(put "$a" "$pos" "$(other "${a:pos:8}" +0123456 -0123456)")
b=$(put "$b" "$rate" "$(other "${a:rate:2}" 1F 2E)")
b=$(put "$b" "$jog" "$(other "${a:jog:2}" AB BA)")
printf '%s\r\n' "$b" >"$work/b.txt"
printf '%s\r\n' "$a" >"$work/a.txt"

reads=()
applies=()
summary=
for round in $(seq "$ROUNDS"); do
    t0=$(now)
    ctl read -o "$work/read.txt"
    t1=$(now)
    reads+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')")

    # Back and forth between the two files: every apply finds three cells.
    if [ $((round % 2)) -eq 1 ]; then file=$work/b.txt; else file=$work/a.txt; fi
    t0=$(now)
    out=$(ctl apply "$file")
    t1=$(now)
    applies+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')")
    summary=$(printf '%s\n' "$out" | tail -n 1)
done

read_s=$(median "${reads[@]}")
apply_s=$(median "${applies[@]}")
awk -v r="$read_s" -v a="$apply_s" -v w="$FULL_WRITE" -v n="$ROUNDS" -v s="$summary" 'BEGIN {
    d = a - r
    printf "apply bench: simulator at 9600 bit/s, median of %d rounds\n", n
    printf "  full read (qx84rctl read):            %6.2f s\n", r
    printf "  apply of 3 changed cells:             %6.2f s   (%s)\n", a, s
    printf "  apply minus read:                     %6.2f s   (goal: at most 0.6 s: %s)\n", d, (d <= 0.6 ? "met" : "NOT met")
    printf "  full write, 272 commands:             %6.1f s   (apply minus read is %.3f of it, %.0f times less)\n", w, d / w, (d > 0 ? w / d : 0)
}'
