#!/usr/bin/env bash
# Runs the Windows build under Wine against the Linux simulator:
#
#   tools/windows/run-tests.sh BUILD_WINDOWS_DIR LINUX_SIM
#
# BUILD_WINDOWS_DIR is the cross build (its zip qx84r-VERSION-windows-x64.zip
# and tests/*.exe), LINUX_SIM the Linux qx84r-sim. The programs run as users
# get them: from the zip, unpacked into an empty folder, with nothing but
# what it holds (no WINEPATH); the test binaries run from the build. Wine runs in a prefix of its own,
# BUILD_WINDOWS_DIR/wine-prefix (made once), whose COM1 is the fixed path
# BUILD_WINDOWS_DIR/wine-com1; each case starts the simulator and points that
# path at the simulator's pseudo-terminal. Every Wine call is bounded by
# timeout, the window runs on a virtual X display (xvfb-run), and the Wine
# server of the prefix is stopped on exit.
#
# The Qt and MinGW runtime DLLs reach the programs through WINEPATH: the Qt
# kit's bin folder (the first prefix of CMAKE_PREFIX_PATH in BUILD_WINDOWS_DIR/CMakeCache.txt, or
# $QX84R_WINDOWS_QT) and the MinGW runtime folders of this machine.
#
# Prints one PASS or FAIL line per case (with what went wrong), then a
# summary; exits 1 when any case failed, 2 when it cannot run at all.
set -uo pipefail

say() { printf 'run-tests: %s\n' "$*" >&2; }
die() {
    say "$*"
    exit 2
}

[ $# -eq 2 ] || die "usage: $0 BUILD_WINDOWS_DIR LINUX_SIM"
BUILD=$(readlink -f "$1") || die "no such folder: $1"
SIM=$(readlink -f "$2") || die "no such file: $2"
TESTS=$BUILD/tests
[ -x "$SIM" ] || die "the Linux simulator is missing: $2 (build the qx84r-sim target)"
for tool in wine wineserver wineboot xvfb-run timeout flock unzip; do
    command -v "$tool" >/dev/null || die "$tool is missing (./dev windows-test installs it)"
done

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$BUILD/CMakeCache.txt" 2>/dev/null | head -n 1; }
KIT=${QX84R_WINDOWS_QT:-$(cache_value CMAKE_PREFIX_PATH | cut -d';' -f1)}
[ -d "$KIT/bin" ] || die "the Qt kit was not found (CMAKE_PREFIX_PATH of $BUILD, or QX84R_WINDOWS_QT)"
VERSION=$(cache_value CMAKE_PROJECT_VERSION)
ZIP=$BUILD/qx84r-$VERSION-windows-x64.zip
[ -f "$ZIP" ] || die "missing $ZIP: build it first (./dev windows)"

# A Linux path as Wine's Z: drive shows it.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

export WINEPREFIX=$BUILD/wine-prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
MINGW_RUNTIME=(/usr/lib/gcc/x86_64-w64-mingw32/*-posix /usr/x86_64-w64-mingw32/lib)
WINEPATH=$(winpath "$KIT/bin")
for dir in "${MINGW_RUNTIME[@]}"; do [ -d "$dir" ] && WINEPATH+=";$(winpath "$dir")"; done
export WINEPATH
QT_PLUGIN_PATH=$(winpath "$KIT/plugins")
export QT_PLUGIN_PATH

# One run at a time per build: runs share the prefix and COM1. What a run
# starts (Wine, the simulator) does not inherit the lock.
exec {LOCK_FD}>"$BUILD/wine-test.lock"
if ! flock -n "$LOCK_FD"; then
    say "another run uses $BUILD; waiting for it (at most 10 minutes)"
    flock -w 600 "$LOCK_FD" || die "$BUILD is still in use by another run"
fi

WORK=$BUILD/wine-test
COM1_LINK=$BUILD/wine-com1
rm -rf "$WORK"
mkdir -p "$WORK/unpacked"
unzip -q "$ZIP" -d "$WORK/unpacked" || die "could not unpack $ZIP"
BIN=$WORK/unpacked/qx84r-$VERSION-windows-x64
for exe in "$BIN/qx84rctl.exe" "$BIN/qx84r.exe"; do
    [ -f "$exe" ] || die "$ZIP holds no $(basename "$exe")"
done

# ---- Wine ----

SIM_PID=
SIM_FD=
WINDOW_PID=
cleanup() {
    stop_sim
    if [ -n "$WINDOW_PID" ]; then
        kill -- -"$WINDOW_PID" 2>/dev/null
        kill "$WINDOW_PID" 2>/dev/null
    fi
    timeout 30 wineserver -k 2>/dev/null
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# wine with a bound: SECONDS PROGRAM ARGS...
wine_run() {
    local seconds=$1
    shift
    timeout -k 5 "$seconds" wine "$@" {LOCK_FD}>&-
}

# One of the shipped programs, with a bound: SECONDS PROGRAM ARGS... It
# finds its libraries and plugins in its own folder only.
program_run() {
    local seconds=$1
    shift
    env -u WINEPATH -u QT_PLUGIN_PATH timeout -k 5 "$seconds" wine "$@" {LOCK_FD}>&-
}

prepare_prefix() {
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        say "creating the Wine prefix $WINEPREFIX (once)"
        timeout -k 5 300 wineboot -i >"$WORK/wineboot.log" 2>&1 {LOCK_FD}>&- ||
            die "wineboot failed: $(tail -n 3 "$WORK/wineboot.log")"
    fi
    # One server for all the calls (quicker); it leaves at once for the
    # background and is stopped by cleanup.
    timeout 30 wineserver -p </dev/null >/dev/null 2>&1 {LOCK_FD}>&-
    # COM1 is a fixed path; Wine rewrites its own dosdevices links from the
    # registry at start-up. (Wine gives this machine's /dev/ttyS* the next
    # free COM names; the link tests take COM9 as missing, which holds while
    # there are fewer than eight.)
    local marker=$WINEPREFIX/qx84r-com1
    if [ "$(cat "$marker" 2>/dev/null)" != "$COM1_LINK" ]; then
        timeout -k 5 60 wine reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$COM1_LINK" /f \
            >"$WORK/reg.log" 2>&1 {LOCK_FD}>&- || die "could not map COM1: $(cat "$WORK/reg.log")"
        # The mapping takes effect when the prefix starts again.
        timeout 30 wineserver -k 2>/dev/null
        timeout 30 wineserver -p </dev/null >/dev/null 2>&1 {LOCK_FD}>&-
        printf '%s\n' "$COM1_LINK" >"$marker"
    fi
}

# ---- The simulator ----

SIM_RUNS=0
SIM_LOG=
# start_sim OPTIONS...: a fresh simulator behind COM1, logging to $SIM_LOG.
start_sim() {
    stop_sim
    SIM_RUNS=$((SIM_RUNS + 1))
    SIM_LOG=$WORK/sim-$SIM_RUNS.log
    : >"$SIM_LOG"
    local fifo=$WORK/sim-stdin
    rm -f "$fifo"
    mkfifo "$fifo"
    # The simulator ends when its stdin, a pipe we hold, is closed.
    "$SIM" --log "$SIM_LOG" "$@" <"$fifo" >"$WORK/sim-$SIM_RUNS.out" 2>"$WORK/sim-$SIM_RUNS.err" \
        {LOCK_FD}>&- &
    SIM_PID=$!
    exec {SIM_FD}>"$fifo"
    rm -f "$fifo"
    local pty=
    for _ in $(seq 100); do
        pty=$(head -n 1 "$WORK/sim-$SIM_RUNS.out" 2>/dev/null)
        [ -n "$pty" ] && break
        sleep 0.1
    done
    [ -n "$pty" ] || {
        echo "the simulator did not start: $(cat "$WORK/sim-$SIM_RUNS.err")"
        return 1
    }
    ln -sfn "$pty" "$COM1_LINK"
}

stop_sim() {
    [ -n "$SIM_PID" ] || return 0
    exec {SIM_FD}>&-
    for _ in $(seq 50); do
        kill -0 "$SIM_PID" 2>/dev/null || break
        sleep 0.1
    done
    kill "$SIM_PID" 2>/dev/null
    wait "$SIM_PID" 2>/dev/null
    SIM_PID=
}

# The lines the simulator received, without their times.
sim_lines() { sed 's/^[^ ]* //' "$SIM_LOG"; }

# wait_for_sim_lines N SECONDS: true once the simulator has N lines.
wait_for_sim_lines() {
    local deadline=$((SECONDS + $2))
    while [ "$(wc -l <"$SIM_LOG")" -lt "$1" ]; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.2
    done
}

# ---- Cases ----

# Runs win_test_data.exe (the sample files and the expected traffic).
test_data() { wine_run 60 "$TESTS/win_test_data.exe" "$@" | tr -d '\r'; }

# same_lines WHAT EXPECTED_FILE ACTUAL_FILE: compares, showing the first differences.
same_lines() {
    if ! cmp -s "$2" "$3"; then
        echo "$1: $(wc -l <"$3") lines, $(wc -l <"$2") expected; first differences:"
        diff "$2" "$3" | head -n 20
        return 1
    fi
}

case_ctl_version() {
    local out
    out=$(program_run 60 "$BIN/qx84rctl.exe" --version | tr -d '\r') || {
        echo "exit status $?: $out"
        return 1
    }
    [ "$out" = "qx84rctl $VERSION" ] || {
        echo "printed \"$out\", expected \"qx84rctl $VERSION\""
        return 1
    }
}

# qx84rctl ports lists COM1; a port that is not there is named as missing.
case_ctl_ports() {
    local out status=0
    out=$(program_run 60 "$BIN/qx84rctl.exe" ports | tr -d '\r') || {
        echo "qx84rctl.exe ports failed with status $?"
        return 1
    }
    grep -qx COM1 <<<"$out" || {
        echo "COM1 is not among the ports listed: $out"
        return 1
    }
    out=$(program_run 60 "$BIN/qx84rctl.exe" --port COM9 read 2>&1 | tr -d '\r') || status=$?
    if [ "$status" -eq 0 ] || ! grep -qF "could not open COM9: no such port" <<<"$out"; then
        echo "reading from COM9 (status $status) said: $out"
        return 1
    fi
}

# case_ctl_read UNIT SIM_OPTIONS...: a full read over COM1 of a simulator
# holding the sample file gives that file byte for byte, in 304 exact lines.
case_ctl_read() {
    local unit=$1
    shift
    local sample=$WORK/sample-$unit.txt read=$WORK/read-$unit.txt
    test_data sample "$unit" "$(winpath "$sample")" || return 1
    test_data reads "$unit" >"$WORK/expected-read-$unit.txt" || return 1
    start_sim "$@" --load "$sample" || return 1
    program_run 180 "$BIN/qx84rctl.exe" --port COM1 read --unit "$unit" -o "$(winpath "$read")" || {
        echo "qx84rctl.exe read failed with status $?"
        return 1
    }
    sim_lines >"$WORK/sent-read-$unit.txt"
    same_lines "lines sent" "$WORK/expected-read-$unit.txt" "$WORK/sent-read-$unit.txt" || return 1
    cmp "$sample" "$read" || {
        echo "the file read differs from the simulator's file"
        return 1
    }
}

# A full write sends the file's 272 commands, exactly.
case_ctl_write() {
    local sample=$WORK/sample-write.txt
    test_data sample pps "$(winpath "$sample")" || return 1
    test_data writes "$(winpath "$sample")" >"$WORK/expected-write.txt" || return 1
    start_sim --no-pacing || return 1
    program_run 180 "$BIN/qx84rctl.exe" --port COM1 write "$(winpath "$sample")" || {
        echo "qx84rctl.exe write failed with status $?"
        return 1
    }
    wait_for_sim_lines 272 10
    sim_lines >"$WORK/sent-write.txt"
    same_lines "lines sent" "$WORK/expected-write.txt" "$WORK/sent-write.txt"
}

# A file with an invalid cell is refused: exit status 2, nothing sent.
case_ctl_write_refused() {
    local bad=$WORK/refused.txt status=0
    test_data sample code "$(winpath "$WORK/sample-refused.txt")" || return 1
    sed 's/^COD+/COD*/' "$WORK/sample-refused.txt" >"$bad"
    cmp -s "$bad" "$WORK/sample-refused.txt" && {
        echo "could not spoil the sample file"
        return 1
    }
    start_sim --no-pacing || return 1
    program_run 60 "$BIN/qx84rctl.exe" --port COM1 write "$(winpath "$bad")" || status=$?
    [ "$status" -eq 2 ] || {
        echo "exit status $status, expected 2"
        return 1
    }
    sleep 0.5
    [ ! -s "$SIM_LOG" ] || {
        echo "sent to the controller:"
        sim_lines | head -n 5
        return 1
    }
}

# backup --history writes, through the Windows libgit2, a history that this
# machine's git reads: one commit holding the file as the simulator has it,
# no commit for a run that changed nothing, and history lists it.
case_ctl_history() {
    local sample=$WORK/sample-history.txt hist=$WORK/history out body
    command -v git >/dev/null || {
        echo "git is missing"
        return 1
    }
    rm -rf "$hist"
    test_data sample code "$(winpath "$sample")" || return 1
    start_sim --no-pacing --load "$sample" || return 1
    out=$(program_run 180 "$BIN/qx84rctl.exe" backup --history "$(winpath "$hist")" press=COM1 2>&1 |
        tr -d '\r') || {
        echo "qx84rctl.exe backup --history failed: $out"
        return 1
    }
    body=$(git -C "$hist" log --format='%s|%b' | sed '/^$/d')
    [ "$body" = "backup: 1 changed, 0 unchanged, 0 failed|press: first version" ] || {
        echo "the commits: $body"
        return 1
    }
    git -C "$hist" show HEAD:press.txt | cmp - "$sample" || return 1
    git -C "$hist" fsck --strict --no-dangling || return 1
    [ -z "$(git -C "$hist" status --porcelain)" ] || {
        echo "git status: $(git -C "$hist" status --porcelain)"
        return 1
    }
    out=$(program_run 180 "$BIN/qx84rctl.exe" backup --history "$(winpath "$hist")" press=COM1 2>&1 |
        tr -d '\r') || return 1
    [ "$(printf '%s\n' "$out" | tail -n 1)" = "history: nothing changed, no commit" ] || {
        echo "second run: $out"
        return 1
    }
    out=$(program_run 60 "$BIN/qx84rctl.exe" history --history "$(winpath "$hist")" press 2>&1 |
        tr -d '\r') || {
        echo "qx84rctl.exe history failed: $out"
        return 1
    }
    [ "$(printf '%s\n' "$out" | tail -n 1)" = "  first version" ] || {
        echo "history printed: $out"
        return 1
    }
}

# The window opens COM1 at start-up and sends its two S1R lines; then it is
# closed.
case_window_startup() {
    start_sim --no-pacing || return 1
    setsid xvfb-run -a -s "-screen 0 1280x1024x24" \
        env -u WINEPATH -u QT_PLUGIN_PATH timeout -k 5 90 wine "$BIN/qx84r.exe" --port COM1 >"$WORK/window.out" 2>&1 {LOCK_FD}>&- &
    WINDOW_PID=$!
    local ok=0
    wait_for_sim_lines 2 60 || ok=1
    sleep 1  # anything more would show now
    wine_run 30 taskkill /IM qx84r.exe /F >/dev/null 2>&1
    for _ in $(seq 100); do
        kill -0 "$WINDOW_PID" 2>/dev/null || break
        sleep 0.1
    done
    kill -- -"$WINDOW_PID" 2>/dev/null
    wait "$WINDOW_PID" 2>/dev/null
    WINDOW_PID=
    sim_lines >"$WORK/sent-window.txt"
    printf 'S1R\nS1R\n' >"$WORK/expected-window.txt"
    if [ $ok -ne 0 ]; then
        echo "the window sent $(wc -l <"$SIM_LOG") lines within 60 s; its output:"
        tail -n 20 "$WORK/window.out"
    fi
    same_lines "lines sent at start-up" "$WORK/expected-window.txt" "$WORK/sent-window.txt"
}

# case_gtest EXE [ARGS...]: a GoogleTest binary passes.
case_gtest() {
    local exe=$1
    shift
    [ -f "$TESTS/$exe" ] || {
        echo "missing $TESTS/$exe"
        return 1
    }
    local out=$WORK/$CASE.out
    wine_run 300 "$TESTS/$exe" --gtest_color=no "$@" | tr -d '\r' >"$out"
    local status=${PIPESTATUS[0]}
    grep -E '^\[ *(PASSED|FAILED|SKIPPED) *\]|^\[==========\] [0-9]+ tests? from' "$out" | tail -n 12
    if [ "$status" -ne 0 ]; then
        grep -B 2 -A 12 'Failure$' "$out" | head -n 60
        echo "exit status $status"
        return 1
    fi
}

# case_link SUITES SIM_OPTIONS...: the serial link suites against the
# simulator started as they need.
case_link() {
    local suites=$1
    shift
    start_sim "$@" || return 1
    QX84R_TEST_PORT=COM1 QX84R_TEST_SIM_ARGS="$*" QX84R_TEST_SIM_LOG=$(winpath "$SIM_LOG") \
        case_gtest win_serial_link_tests.exe --gtest_filter="$suites"
}

PASSED=0
FAILED=()
CASE=
# run NAME FUNCTION ARGS...: one case; its output goes to $WORK/NAME.log.
run() {
    local name=$1 start=$SECONDS
    shift
    CASE=$name
    if "$@" >"$WORK/$name.log" 2>&1; then
        printf 'PASS %s (%d s)\n' "$name" $((SECONDS - start))
        PASSED=$((PASSED + 1))
    else
        printf 'FAIL %s (%d s)\n' "$name" $((SECONDS - start))
        sed 's/^/    /' "$WORK/$name.log" | tail -n 40
        FAILED+=("$name")
    fi
    stop_sim
}

STARTED=$SECONDS
prepare_prefix
run qx84rctl-version case_ctl_version
run qx84rctl-ports case_ctl_ports
run qx84rctl-read-code case_ctl_read code
run qx84rctl-read-pps case_ctl_read pps --no-pacing
run qx84rctl-write case_ctl_write
run qx84rctl-write-refused case_ctl_write_refused
run qx84rctl-history case_ctl_history
run window-startup case_window_startup
run core-tests case_gtest core_tests.exe
run transfer-tests case_gtest transfer_tests.exe
run serial-link case_link 'WinSerialLink.*:WinSerialLinkUnopened.*:WinSerialPortNames.*' --no-pacing
run serial-link-in-pieces case_link 'WinSerialLinkInPieces.*' --split-bytes --reply-delay 300
run serial-link-trailing case_link 'WinSerialLinkTrailing.*' --no-pacing --trailing JUNK

echo "${PASSED} passed, ${#FAILED[@]} failed ($((SECONDS - STARTED)) s)${FAILED[*]:+: ${FAILED[*]}}"
[ ${#FAILED[@]} -eq 0 ]
