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
# path at the simulator's pseudo-terminal, and the path is gone again before
# the simulator ends (between cases COM1 leads nowhere). Every Wine call is bounded by
# timeout, every Wine program of the run (the consoles' too) sees the one
# virtual X display of the run (Xvfb), and the Wine server of the prefix is
# stopped on exit.
#
# Why one display for all: Wine's desktop process (explorer.exe) is started by
# the first program of the prefix, loads the display driver its DISPLAY
# allows, and stays while programs follow each other within a second; every
# program started meanwhile takes that driver. Started by a console program
# without DISPLAY, it has none, and a window started after it in time is made
# inside Wine but never shown on X.
#
# The Qt and MinGW runtime DLLs reach the programs through WINEPATH: the Qt
# kit's bin folder (the first prefix of CMAKE_PREFIX_PATH in BUILD_WINDOWS_DIR/CMakeCache.txt, or
# $QX84R_WINDOWS_QT) and the MinGW runtime folders of this machine.
#
# Prints one PASS or FAIL line per case (with what went wrong), then a
# summary; exits 1 when any case failed, 2 when it cannot run at all.
# QX84R_WINE_CASES=PATTERN runs only the cases whose names match it.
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
for tool in wine wineserver wineboot Xvfb xdotool xwininfo script timeout flock unzip python3 wixl msibuild msiinfo osslsigncode openssl cpack; do
    command -v "$tool" >/dev/null || die "$tool is missing (./dev windows-test installs it)"
done

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$BUILD/CMakeCache.txt" 2>/dev/null | head -n 1; }
KIT=${QX84R_WINDOWS_QT:-$(cache_value CMAKE_PREFIX_PATH | cut -d';' -f1)}
[ -d "$KIT/bin" ] || die "the Qt kit was not found (CMAKE_PREFIX_PATH of $BUILD, or QX84R_WINDOWS_QT)"
VERSION=$(cache_value CMAKE_PROJECT_VERSION)
ZIP=$BUILD/qx84r-$VERSION-windows-x64.zip
[ -f "$ZIP" ] || die "missing $ZIP: build it first (./dev windows)"
UNINSTALL_KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
# Makes the MSI and reads a program's version information.
MAKE_MSI=$(readlink -f "$(dirname "$0")/../../packaging/windows/make-msi.py")

# A Linux path as Wine's Z: drive shows it.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

export WINEPREFIX=$BUILD/wine-prefix
export WINEDEBUG=-all
# No Mono or Gecko prompts; and no winemenubuilder, which the installers'
# association changes start: it would write menu entries and MIME types into
# the home of the user who runs the tests, and runs on after the installer.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Set to the run's own display once it is started (start_display).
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
# COM1 leads to a terminal only while this run's simulator holds it (see
# stop_sim); a run that was killed may have left it behind.
rm -f "$COM1_LINK"
rm -rf "$WORK"
mkdir -p "$WORK/unpacked"
unzip -q "$ZIP" -d "$WORK/unpacked" || die "could not unpack $ZIP"
BIN=$WORK/unpacked/qx84r-$VERSION-windows-x64
for exe in "$BIN/qx84rctl.exe" "$BIN/qx84r.exe" "$BIN/qx84r-sim.exe"; do
    [ -f "$exe" ] || die "$ZIP holds no $(basename "$exe")"
done

# ---- Wine ----

SIM_PID=
SIM_FD=
WINDOW_PID=
XVFB_PID=
cleanup() {
    stop_sim
    stop_window
    timeout 30 wineserver -k 2>/dev/null
    stop_display
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The run's virtual X display, for every Wine program of the run (DISPLAY).
start_display() {
    local fd_file=$WORK/display
    rm -f "$fd_file"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fd_file" >"$WORK/xvfb.log" 2>&1 \
        {LOCK_FD}>&- &
    XVFB_PID=$!
    for _ in $(seq 100); do
        [ -s "$fd_file" ] && break
        sleep 0.1
    done
    [ -s "$fd_file" ] || die "Xvfb did not start: $(cat "$WORK/xvfb.log")"
    DISPLAY=:$(head -n 1 "$fd_file")
    export DISPLAY
}

stop_display() {
    [ -n "$XVFB_PID" ] || return 0
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=
}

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
    # Windows of their own, not handed to a window manager: there is none on
    # the virtual display, and Wine would wait 2 s for one at every window
    # that closes, which hides how long the program takes to end.
    if [ ! -f "$WINEPREFIX/qx84r-unmanaged" ]; then
        timeout -k 5 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
            >"$WORK/reg.log" 2>&1 {LOCK_FD}>&- || die "could not set up the X11 driver: $(cat "$WORK/reg.log")"
        : >"$WINEPREFIX/qx84r-unmanaged"
    fi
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

# The link goes first: the simulator's /dev/pts number is free once it ends,
# and the next terminal made on this machine (another test's simulator)
# takes it. A Wine program that opened COM1 then (a window started without a
# simulator, as the installer cases do) would send its lines to that one.
stop_sim() {
    rm -f "$COM1_LINK"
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

# count PATTERN FILE: how many lines of FILE hold PATTERN; 0 without FILE.
count() {
    local n
    n=$(grep -c -- "$1" "$2" 2>/dev/null)
    echo "${n:-0}"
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

# A FILE that is a serial port (\\.\COM1, COM1) is refused at once by show
# and write, with exit status 2, instead of being read for ever while the
# port is held; nothing reaches the controller.
case_ctl_file_is_a_port() {
    local err=$WORK/file-is-a-port.err status
    start_sim --no-pacing || return 1
    for args in "show \\\\.\\COM1" "show COM1" "--port COM1 write \\\\.\\COM1"; do
        status=0
        # shellcheck disable=SC2086 # the words of one case
        program_run 30 "$BIN/qx84rctl.exe" $args 2>"$err" || status=$?
        [ "$status" -eq 2 ] || {
            echo "$args: exit status $status, expected 2: $(cat "$err")"
            return 1
        }
        grep -q "is a terminal or serial port, not a parameter file" "$err" || {
            echo "$args: $(cat "$err")"
            return 1
        }
    done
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

# A history folder too long for git's files in it on Windows (their paths
# over 260 characters) is refused before anything is made there.
case_ctl_history_long_path() {
    local base=$WORK/long-history hist out status
    hist=$base/$(printf 'd%.0s' {1..120})/$(printf 'e%.0s' {1..120})
    rm -rf "$base"
    mkdir -p "$base"
    out=$(program_run 60 "$BIN/qx84rctl.exe" backup --history "$(winpath "$hist")" press=COM1 2>&1)
    status=$?
    out=$(printf '%s' "$out" | tr -d '\r')
    [ "$status" -eq 2 ] || {
        echo "exit status $status: $out"
        return 1
    }
    case $out in
        *"characters long, too long for git's files in it on Windows"*) ;;
        *)
            echo "said: $out"
            return 1
            ;;
    esac
    [ -z "$(find "$base" -mindepth 1 -print -quit)" ] || {
        echo "made: $(find "$base" -mindepth 1 | head -n 5)"
        return 1
    }
}

# Once a case's simulator has stopped, COM1 leads to no terminal. Its
# /dev/pts number is free then and goes to the next terminal made on the
# machine: here a second simulator (as another test's would be; it gets the
# same number unless another terminal was made in between). A program on
# COM1 then, as the installer cases start the window without a simulator,
# must reach neither.
case_com1_gone_with_its_simulator() {
    start_sim --no-pacing || return 1
    local freed
    freed=$(readlink "$COM1_LINK")
    stop_sim
    if [ -e "$COM1_LINK" ] || [ -L "$COM1_LINK" ]; then
        echo "COM1 still leads to $(readlink "$COM1_LINK") after its simulator stopped"
        return 1
    fi
    local log=$WORK/$CASE-other.log fifo=$WORK/$CASE-stdin other_fd status=0 out pty=
    : >"$log"
    rm -f "$fifo"
    mkfifo "$fifo"
    "$SIM" --log "$log" --no-pacing <"$fifo" >"$WORK/$CASE-other.out" 2>&1 {LOCK_FD}>&- &
    local other=$!
    exec {other_fd}>"$fifo"
    rm -f "$fifo"
    for _ in $(seq 100); do
        pty=$(head -n 1 "$WORK/$CASE-other.out" 2>/dev/null)
        [ -n "$pty" ] && break
        sleep 0.1
    done
    out=$(program_run 60 "$BIN/qx84rctl.exe" --port COM1 read 2>&1 | tr -d '\r') || status=$?
    exec {other_fd}>&-
    wait "$other"
    [ -n "$pty" ] || {
        echo "the second simulator did not start: $(cat "$WORK/$CASE-other.out")"
        return 1
    }
    [ ! -s "$log" ] || {
        echo "qx84rctl.exe on COM1 reached $pty (the first simulator's was $freed); it received:"
        sed 's/^[^ ]* //' "$log" | head -n 5
        return 1
    }
    [ "$status" -ne 0 ] || {
        echo "qx84rctl.exe --port COM1 read ended with status 0 with no simulator: $out"
        return 1
    }
}

# The window opens COM1 at start-up and sends its two S1R lines; then it is
# closed.
case_window_startup() {
    start_sim --no-pacing || return 1
    start_window --port COM1 || return 1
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
        tail -n 20 "$WORK/$CASE-window.out"
    fi
    same_lines "lines sent at start-up" "$WORK/expected-window.txt" "$WORK/sent-window.txt"
}

# ---- The window on the run's display, driven by keys ----

# start_window ARGS...: qx84r.exe from the zip on the virtual display.
start_window() {
    setsid env -u WINEPATH -u QT_PLUGIN_PATH timeout -k 5 300 \
        wine "$BIN/qx84r.exe" "$@" >"$WORK/$CASE-window.out" 2>&1 {LOCK_FD}>&- &
    WINDOW_PID=$!
}

stop_window() {
    [ -n "$WINDOW_PID" ] || return 0
    kill -- -"$WINDOW_PID" 2>/dev/null
    kill "$WINDOW_PID" 2>/dev/null
    wait "$WINDOW_PID" 2>/dev/null
    WINDOW_PID=
}

x() { xdotool "$@" 2>/dev/null; }

# running NAME.exe: true while a process of that name runs in the prefix.
running() { wine_run 60 winedbg --command "info proc" 2>/dev/null | tr -d '\r' | grep -qiF "'$1'"; }

# The X windows titled as the main window (the "End of Program" box has the
# same title) that show on the display, oldest first.
titled_windows() {
    local id
    for id in $(x search --name '^QX84R DATA READ WRITE$'); do
        xwininfo -id "$id" 2>/dev/null | grep -q 'IsViewable' && echo "$id"
    done
}

# press_keys WINDOW KEY...: gives WINDOW the focus and types the keys.
press_keys() {
    local window=$1
    shift
    x windowfocus --sync "$window" >/dev/null || x windowfocus "$window" >/dev/null
    x key --clearmodifiers "$@" >/dev/null
}

# close_and_wait: asks the window to close as "taskkill /IM" does (WM_CLOSE,
# no force), answers OK on "End of Program" when it shows, and waits at most
# 10 s for the process to end. Tells how long the end took after the OK.
close_and_wait() {
    local main=$1
    wine_run 30 taskkill /IM qx84r.exe >"$WORK/$CASE-taskkill.log" 2>&1
    local box= deadline=$((SECONDS + 20))
    while [ -z "$box" ] && [ $SECONDS -lt $deadline ]; do
        kill -0 "$WINDOW_PID" 2>/dev/null || break
        box=$(titled_windows | grep -vx "$main" | tail -n 1)
        [ -n "$box" ] || sleep 0.2
    done
    if [ -n "$box" ]; then
        press_keys "$box" Return
    fi
    local okAt=$EPOCHREALTIME
    for _ in $(seq 100); do
        kill -0 "$WINDOW_PID" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$WINDOW_PID" 2>/dev/null; then
        echo "qx84r.exe was still running 10 s after the close${box:+ and the OK on End of Program}"
        return 1
    fi
    wait "$WINDOW_PID" 2>/dev/null
    WINDOW_PID=
    local after="the close (no End of Program box showed)"
    [ -n "$box" ] && after="the OK on End of Program"
    printf 'ended %s s after %s\n' "$(awk -v a="$okAt" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')" \
        "$after"
}

# The main window's X window, once it shows (at most 60 s).
main_window() {
    local id= deadline=$((SECONDS + 60))
    while [ -z "$id" ] && [ $SECONDS -lt $deadline ]; do
        id=$(titled_windows | head -n 1)
        [ -n "$id" ] || sleep 0.2
    done
    printf '%s' "$id"
}

# Says what the display held when the main window was not found in time.
window_not_shown() {
    echo "no viewable window titled QX84R DATA READ WRITE on $DISPLAY within 60 s;" \
        "its top-level X windows:"
    xwininfo -root -children 2>&1 | grep -E '^ +0x' | head -n 20
    echo "qx84r.exe said:"
    tail -n 10 "$WORK/$CASE-window.out"
}

# Once the window started has sent its two start-up lines: its main window
# in MAIN, Data Read pressed (it has the focus at start) and the read's 304
# lines in at the simulator.
read_in_window() {
    wait_for_sim_lines 2 60 || {
        echo "the window sent $(wc -l <"$SIM_LOG") lines within 60 s"
        return 1
    }
    MAIN=$(main_window)
    [ -n "$MAIN" ] || {
        window_not_shown
        return 1
    }
    press_keys "$MAIN" space
    wait_for_sim_lines 306 120 || {
        echo "the read sent $(($(wc -l <"$SIM_LOG") - 2)) of 304 lines within 120 s"
        return 1
    }
}

# A Data Read over COM1, then a close: the process ends, and nothing but the
# read went out.
case_window_read_close() {
    start_sim --no-pacing || return 1
    start_window --port COM1 || return 1
    read_in_window || return 1
    local main=$MAIN
    close_and_wait "$main" || return 1
    sim_lines | tail -n +3 >"$WORK/sent-window-read.txt"
    test_data reads code >"$WORK/expected-window-read.txt" || return 1
    same_lines "lines of the read" "$WORK/expected-window-read.txt" "$WORK/sent-window-read.txt"
}

# --simulate on Windows: qx84r-sim.exe from the zip on a TCP port; a read in
# the window (told by its trace), a close, and both processes end.
case_window_simulate() {
    local trace=$WORK/simulate-trace.txt
    rm -f "$trace"
    start_window --simulate --trace "$(winpath "$trace")" || return 1
    local deadline=$((SECONDS + 60))
    until [ "$(count S1R "$trace")" -ge 2 ]; do
        [ $SECONDS -lt $deadline ] || {
            echo "no S1R in the trace within 60 s; the window said:"
            tail -n 20 "$WORK/$CASE-window.out"
            return 1
        }
        sleep 0.2
    done
    local main
    main=$(main_window)
    [ -n "$main" ] || {
        window_not_shown
        return 1
    }
    press_keys "$main" space
    # The read's lines and the replies it waits for (all but those to S1R).
    test_data reads code >"$WORK/expected-simulate-read.txt" || return 1
    local lines replies
    lines=$(($(wc -l <"$WORK/expected-simulate-read.txt") + 2))
    replies=$(grep -vcx 'S1R' "$WORK/expected-simulate-read.txt")
    deadline=$((SECONDS + 120))
    until [ "$(count ' > ' "$trace")" -ge "$lines" ] && [ "$(count ' < ' "$trace")" -ge "$replies" ]; do
        [ $SECONDS -lt $deadline ] || {
            echo "the read did not end within 120 s: $(count ' > ' "$trace") of $lines lines" \
                "sent, $(count ' < ' "$trace") of $replies replies"
            return 1
        }
        sleep 0.2
    done
    close_and_wait "$main" || return 1
    if running qx84r-sim.exe; then
        echo "qx84r-sim.exe is still running after the window ended"
        return 1
    fi
}

# qx84rctl --simulate: a whole read from qx84r-sim.exe on its TCP port,
# which ends with qx84rctl.
case_ctl_simulate() {
    local out=$WORK/simulated.txt
    rm -f "$out"
    program_run 180 "$BIN/qx84rctl.exe" --simulate read -o "$(winpath "$out")" >"$WORK/$CASE.out" 2>&1 || {
        echo "qx84rctl.exe --simulate read failed with status $?: $(tr -d '\r' <"$WORK/$CASE.out")"
        return 1
    }
    [ "$(head -c 3 "$out" 2>/dev/null)" = COD ] || {
        echo "the file read from the simulator does not start with COD: $(head -c 40 "$out" 2>/dev/null)"
        return 1
    }
    if running qx84r-sim.exe; then
        echo "qx84r-sim.exe is still running after qx84rctl.exe ended"
        return 1
    fi
}

# The path of --trace and of -o with テスト in it, as the programs get them
# from the command line (Unicode, not the ANSI code page).
case_unicode_paths() {
    local dir=$WORK/テスト
    mkdir -p "$dir"
    start_sim --no-pacing || return 1
    program_run 180 "$BIN/qx84rctl.exe" --port COM1 --trace "$(winpath "$dir/ctl-trace.txt")" \
        read -o "$(winpath "$dir/read.txt")" >"$WORK/$CASE.ctl" 2>&1 || {
        echo "qx84rctl.exe failed with status $?: $(tr -d '\r' <"$WORK/$CASE.ctl")"
        return 1
    }
    [ -s "$dir/read.txt" ] && [ -s "$dir/ctl-trace.txt" ] || {
        echo "qx84rctl.exe wrote no file in $dir: $(ls -A "$WORK" | tr '\n' ' ')"
        return 1
    }
    start_sim --no-pacing || return 1
    start_window --port COM1 --trace "$(winpath "$dir/window-trace.txt")" || return 1
    local ok=0
    wait_for_sim_lines 2 60 || ok=1
    local deadline=$((SECONDS + 20))
    until [ "$(count S1R "$dir/window-trace.txt")" -ge 2 ] || [ $SECONDS -ge $deadline ]; do
        sleep 0.2
    done
    stop_window
    [ $ok -eq 0 ] && [ "$(count S1R "$dir/window-trace.txt")" -ge 2 ] || {
        echo "qx84r.exe --trace into $dir: $(ls -A "$dir" | tr '\n' ' '); it said:"
        tail -n 5 "$WORK/$CASE-window.out"
        return 1
    }
}

# Text beyond ASCII in a console: the journal names the user "Müller" and
# the port COM1; "journal --port com1" shows the entry (port names without
# case), and a console shows Müller as such, not as MÃ¼ller.
case_console_text() {
    local journal=$WORK/journal.jsonl sample=$WORK/sample-journal.txt
    rm -f "$journal"
    test_data sample code "$(winpath "$sample")" || return 1
    start_sim --no-pacing || return 1
    USER=Müller QX84R_JOURNAL=$(winpath "$journal") program_run 180 "$BIN/qx84rctl.exe" \
        --port COM1 write "$(winpath "$sample")" >/dev/null 2>&1 || {
        echo "the write failed with status $?"
        return 1
    }
    local out
    out=$(QX84R_JOURNAL=$(winpath "$journal") program_run 60 "$BIN/qx84rctl.exe" journal --port com1 |
        tr -d '\r')
    grep -q 'Müller' <<<"$out" && grep -q 'COM1' <<<"$out" || {
        echo "journal --port com1 to a pipe showed: $out"
        return 1
    }
    # The same on a console (a terminal Wine makes the console of).
    QX84R_JOURNAL=$(winpath "$journal") timeout -k 5 60 script -qec \
        "env -u WINEPATH -u QT_PLUGIN_PATH wine '$BIN/qx84rctl.exe' journal --port com1" \
        "$WORK/console.typescript" >/dev/null 2>&1 {LOCK_FD}>&-
    out=$(tr -d '\r' <"$WORK/console.typescript")
    grep -q 'Müller' <<<"$out" || {
        echo "on a console, journal showed: $out"
        return 1
    }
}

# read -o checks where it will save before it sends a command, and saves to
# a path in the long form (\\?\Z:\...).
case_output_paths() {
    local status=0 out
    start_sim --no-pacing || return 1
    out=$(program_run 60 "$BIN/qx84rctl.exe" --port COM1 read -o 'Z:\nonexistent-qx84r\x.txt' 2>&1 |
        tr -d '\r') || status=$?
    sleep 0.5
    if [ -s "$SIM_LOG" ] || ! grep -q 'could not save to' <<<"$out"; then
        echo "a read into a missing folder said \"$out\" and sent $(wc -l <"$SIM_LOG") lines"
        return 1
    fi
    local long=$WORK/long-form.txt
    rm -f "$long"
    program_run 180 "$BIN/qx84rctl.exe" --port COM1 read -o "\\\\?\\$(winpath "$long")" \
        >"$WORK/$CASE.out" 2>&1 || {
        echo "read -o \\\\?\\... failed with status $?: $(tr -d '\r' <"$WORK/$CASE.out")"
        return 1
    }
    [ -s "$long" ] || {
        echo "nothing saved to $long"
        return 1
    }
}

# read -o to NUL writes the device in place (no file is made, the read is
# whole); a name Windows keeps for a device with an extension, and a file
# another program holds open, are refused before a command is sent; CON is
# the console, or refused before anything is sent when there is none.
case_ctl_device_outputs() {
    local status out here=$WORK/$CASE-folder
    rm -rf "$here"
    mkdir -p "$here"
    start_sim --no-pacing || return 1
    status=0
    (cd "$here" && program_run 180 "$BIN/qx84rctl.exe" --port COM1 read -o NUL) \
        >"$WORK/$CASE.out" 2>&1 || status=$?
    out=$(tr -d '\r' <"$WORK/$CASE.out")
    if [ "$status" -ne 0 ] || [ "$(wc -l <"$SIM_LOG")" -ne 304 ] || [ -n "$(ls -A "$here")" ]; then
        echo "read -o NUL: status $status, $(wc -l <"$SIM_LOG") lines sent, files made: $(ls -A "$here"): $out"
        return 1
    fi
    local name
    for name in nul.txt Com1.txt aux; do
        start_sim --no-pacing || return 1
        status=0
        (cd "$here" && program_run 60 "$BIN/qx84rctl.exe" --port COM1 read -o "$name") \
            >"$WORK/$CASE.out" 2>&1 || status=$?
        out=$(tr -d '\r' <"$WORK/$CASE.out")
        sleep 0.5
        if [ "$status" -ne 1 ] || [ -s "$SIM_LOG" ] || [ -n "$(ls -A "$here")" ] ||
            ! grep -qF "could not save to $name: Windows keeps this name for a device" <<<"$out"; then
            echo "read -o $name: status $status, $(wc -l <"$SIM_LOG") lines sent, files made: $(ls -A "$here"): $out"
            return 1
        fi
    done
    # A file held open by another program.
    local held=$here/held.txt fifo=$WORK/$CASE-hold
    test_data sample code "$(winpath "$held")" || return 1
    cp "$held" "$WORK/$CASE-before.txt"
    # Started before the holder's input is opened, which it must not keep.
    start_sim --no-pacing || return 1
    rm -f "$fifo"
    mkfifo "$fifo"
    # (Outputs to files, never to a pipe waited on: a Wine service that a
    # program starts, such as the serial port's, keeps them open.)
    wine_run 120 "$TESTS/hold_open.exe" "$(winpath "$held")" <"$fifo" >"$WORK/$CASE-hold.out" 2>&1 &
    local holder=$! fd
    exec {fd}>"$fifo"
    local deadline=$((SECONDS + 60))
    until grep -q held "$WORK/$CASE-hold.out" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || break
        sleep 0.2
    done
    status=0
    # The holder's input stays with this shell alone: it ends when it is closed.
    program_run 60 "$BIN/qx84rctl.exe" --port COM1 read -o "$(winpath "$held")" {fd}>&- \
        >"$WORK/$CASE.out" 2>&1 || status=$?
    out=$(tr -d '\r' <"$WORK/$CASE.out")
    exec {fd}>&-
    wait "$holder"
    sleep 0.5
    if [ "$status" -ne 1 ] || [ -s "$SIM_LOG" ] || ! grep -qF "is in use by" <<<"$out" ||
        ! cmp -s "$held" "$WORK/$CASE-before.txt"; then
        echo "read -o a file held open: status $status, $(wc -l <"$SIM_LOG") lines sent: $out" \
            "(the holder said: $(tr -d '\r' <"$WORK/$CASE-hold.out"))"
        return 1
    fi
    # CON: the console; without one, refused before a command goes out.
    start_sim --no-pacing || return 1
    status=0
    program_run 180 "$BIN/qx84rctl.exe" --port COM1 read -o CON >"$WORK/$CASE.out" 2>&1 || status=$?
    out=$(tr -d '\r' <"$WORK/$CASE.out")
    echo "read -o CON: status $status, $(wc -l <"$SIM_LOG") lines sent: $(head -c 200 <<<"$out")"
    if [ "$status" -eq 0 ]; then
        [ "$(wc -l <"$SIM_LOG")" -eq 304 ] && grep -q '^COD' <<<"$out" || return 1
    else
        sleep 0.5
        [ ! -s "$SIM_LOG" ] && grep -qF "could not save to CON: " <<<"$out" || return 1
    fi
    [ -z "$(ls -A "$here" | grep -vx held.txt)" ] || {
        echo "files made: $(ls -A "$here")"
        return 1
    }
}

# ---- Ending a write from outside ----

# journal_value KEY FILE: the number or text of KEY in the one entry of the
# journal FILE ("" when it holds no entry or more than one).
journal_value() {
    [ -f "$2" ] && [ "$(grep -c . "$2")" -eq 1 ] || return 0
    grep -o "\"$1\":\(\"[^\"]*\"\|[0-9]*\)" "$2" | head -n 1 | cut -d: -f2 | tr -d '"'
}

# stopped_between_cells SKIP EXPECTED JOURNAL: the simulator's lines after
# the first SKIP are the first lines of EXPECTED, as many as the journal's
# one entry says were sent, which is a cell boundary (three commands per
# cell in the first 144); the entry is "cancelled".
stopped_between_cells() {
    local skip=$1 expected=$2 journal=$3 sent outcome took
    outcome=$(journal_value outcome "$journal")
    sent=$(journal_value sent "$journal")
    took=$(($(wc -l <"$SIM_LOG") - skip))
    if [ "$outcome" != cancelled ] || [ -z "$sent" ]; then
        echo "the journal's entry: outcome \"$outcome\", sent \"$sent\" ($(grep -c . "$journal" 2>/dev/null || echo 0) entries); the controller took $took commands"
        return 1
    fi
    if [ "$sent" -ne "$took" ]; then
        echo "the journal says $sent commands were sent, the controller took $took"
        return 1
    fi
    if [ "$sent" -lt 144 ] && [ $((sent % 3)) -ne 0 ]; then
        echo "the write stopped inside a cell: after $sent commands"
        return 1
    fi
    sim_lines | tail -n +$((skip + 1)) >"$WORK/$CASE-took.txt"
    head -n "$sent" "$expected" >"$WORK/$CASE-expected.txt"
    same_lines "commands the controller took" "$WORK/$CASE-expected.txt" "$WORK/$CASE-took.txt"
}

# case_ctl_console_event EVENT: EVENT (c, break, close, logoff, shutdown)
# reaches a write at a random moment as Windows delivers it (a thread at
# CtrlRoutine; after a close, logoff or shutdown the program is ended once
# its handler returns). The write stops between two cells, the journal has
# its entry, and nothing more goes out.
case_ctl_console_event() {
    local event=$1 sample=$WORK/sample-$CASE.txt journal=$WORK/journal-$CASE.jsonl
    rm -f "$journal"
    test_data sample code "$(winpath "$sample")" || return 1
    test_data writes "$(winpath "$sample")" >"$WORK/expected-$CASE.txt" || return 1
    start_sim --no-pacing || return 1
    QX84R_JOURNAL=$(winpath "$journal") env -u WINEPATH -u QT_PLUGIN_PATH timeout -k 5 120 \
        wine "$BIN/qx84rctl.exe" --port COM1 write "$(winpath "$sample")" \
        >"$WORK/$CASE.out" 2>"$WORK/$CASE.err" {LOCK_FD}>&- &
    local ctl=$! moment=$((RANDOM % 130 + 1))
    echo "the event after $moment commands"
    wait_for_sim_lines "$moment" 60 || {
        echo "the write sent $(wc -l <"$SIM_LOG") lines within 60 s: $(tr -d '\r' <"$WORK/$CASE.err")"
        kill "$ctl" 2>/dev/null
        return 1
    }
    local said
    said=$(wine_run 60 "$TESTS/console_event.exe" qx84rctl.exe "$event" | tr -d '\r')
    echo "console_event: $said"
    wait "$ctl"
    local status=$?
    echo "qx84rctl.exe: exit status $status: $(tr -d '\r' <"$WORK/$CASE.err")"
    # Anything sent after the end would show by now.
    sleep 0.5
    stopped_between_cells 0 "$WORK/expected-$CASE.txt" "$journal" || return 1
    # The handler held a close, logoff or shutdown until the program had
    # told how the write ended: only then may Windows end it.
    grep -q "write interrupted after" "$WORK/$CASE.err" || {
        echo "no \"write interrupted after\" on stderr"
        return 1
    }
    case $event in
        c | break)
            [ "$status" -eq 1 ] || {
                echo "exit status $status, expected 1"
                return 1
            }
            ;;
    esac
}

# The end of the session (wineboot --end-session sends WM_QUERYENDSESSION
# to every top-level window) during a write of qx84rctl.exe: refused, the
# write stops between two cells with its journal entry, the program ends.
case_ctl_session_end() {
    local sample=$WORK/sample-$CASE.txt journal=$WORK/journal-$CASE.jsonl
    rm -f "$journal"
    test_data sample code "$(winpath "$sample")" || return 1
    test_data writes "$(winpath "$sample")" >"$WORK/expected-$CASE.txt" || return 1
    start_sim --no-pacing || return 1
    QX84R_JOURNAL=$(winpath "$journal") env -u WINEPATH -u QT_PLUGIN_PATH timeout -k 5 120 \
        wine "$BIN/qx84rctl.exe" --port COM1 write "$(winpath "$sample")" \
        >"$WORK/$CASE.out" 2>"$WORK/$CASE.err" {LOCK_FD}>&- &
    local ctl=$! moment=$((RANDOM % 130 + 1))
    echo "the end of the session after $moment commands"
    wait_for_sim_lines "$moment" 60 || {
        kill "$ctl" 2>/dev/null
        echo "the write sent $(wc -l <"$SIM_LOG") lines within 60 s"
        return 1
    }
    local refused=0
    wine_run 60 wineboot --end-session >"$WORK/$CASE-wineboot.log" 2>&1 || refused=1
    wait "$ctl"
    local status=$?
    echo "wineboot --end-session: $([ $refused -eq 1 ] && echo refused || echo accepted);" \
        "qx84rctl.exe: exit status $status: $(tr -d '\r' <"$WORK/$CASE.err")"
    sleep 0.5
    stopped_between_cells 0 "$WORK/expected-$CASE.txt" "$journal" || return 1
    [ $refused -eq 1 ] || {
        echo "the end of the session was not refused during the write"
        return 1
    }
}

# The window during a Data Write: the end of the session is refused, the
# write stops between two cells, the journal has its entry, and the window
# ends by itself, without a box.
case_window_session_end() {
    local sample=$WORK/sample-$CASE.txt journal=$WORK/journal-$CASE.jsonl
    rm -f "$journal"
    test_data sample code "$(winpath "$sample")" || return 1
    test_data writes "$(winpath "$sample")" >"$WORK/expected-$CASE.txt" || return 1
    start_sim --no-pacing --load "$sample" || return 1
    QX84R_JOURNAL=$(winpath "$journal") start_window --port COM1 || return 1
    read_in_window || return 1
    local main=$MAIN # Data Write is next after Data Read
    local moment=$((RANDOM % 120 + 1))
    echo "the end of the session after $moment commands of the write"
    press_keys "$main" Tab space
    wait_for_sim_lines $((306 + moment)) 60 || {
        echo "the write sent $(($(wc -l <"$SIM_LOG") - 306)) lines within 60 s"
        return 1
    }
    local refused=0
    wine_run 60 wineboot --end-session >"$WORK/$CASE-wineboot.log" 2>&1 || refused=1
    for _ in $(seq 300); do
        kill -0 "$WINDOW_PID" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$WINDOW_PID" 2>/dev/null; then
        echo "qx84r.exe still runs 30 s after the end of the session; it said:"
        tail -n 5 "$WORK/$CASE-window.out"
        return 1
    fi
    wait "$WINDOW_PID" 2>/dev/null
    WINDOW_PID=
    stopped_between_cells 306 "$WORK/expected-$CASE.txt" "$journal" || return 1
    [ $refused -eq 1 ] || {
        echo "the end of the session was not refused during the write"
        return 1
    }
}

# What of the installer shows: whether the programs' folder is on the
# machine's PATH, and the desktop icon.
ENVIRONMENT_KEY='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
on_path() {
    wine_run 60 reg query "$ENVIRONMENT_KEY" /v PATH 2>/dev/null | tr -d '\r' |
        grep -qiF 'C:\Program Files\qx84r'
}
desktop_icon() { find "$WINEPREFIX/drive_c/users" -path '*/Desktop/qx84r.lnk' 2>/dev/null | grep -q .; }

# "Open with" for parameter files (.txt): offered through the ProgID
# qx84r.ParameterFile in .txt's OpenWithProgids and through
# Applications\qx84r.exe, each opening the installed qx84r.exe with the
# file; .txt's own default (TXT_DEFAULT, read before the install) is left
# as it was.
PROGID_KEY='HKLM\Software\Classes\qx84r.ParameterFile'
APP_KEY='HKLM\Software\Classes\Applications\qx84r.exe'
TXT_KEY='HKLM\Software\Classes\.txt'
# .txt's default (what a double click opens): empty when it has none.
txt_default() {
    wine_run 60 reg query "$TXT_KEY" /ve 2>/dev/null | tr -d '\r' |
        sed -nE 's/^ +\(Default\) +REG_SZ +//p' | grep -vxF '(value not set)' || true
}
# default_value KEY: KEY's default value; when reg fails, what it said goes
# to standard error and the status is reg's.
default_value() {
    local out status
    out=$(wine_run 60 reg query "$1" /ve 2>&1)
    status=$?
    [ $status -eq 0 ] || {
        printf 'reg query "%s" /ve ended with status %d: %s\n' "$1" $status "$(tr -d '\r' <<<"$out")" >&2
        return $status
    }
    tr -d '\r' <<<"$out" | sed -nE 's/^ +\(Default\) +REG_SZ +//p'
}
open_with_offered() {
    local want='"C:\Program Files\qx84r\qx84r.exe" "%1"' key got
    for key in "$PROGID_KEY" "$APP_KEY"; do
        got=$(default_value "$key\shell\open\command" 2>&1)
        [ "$got" = "$want" ] || {
            echo "$key\shell\open\command is '$got', not '$want'; the key holds:"
            wine_run 60 reg query "$key" /s 2>&1 | tr -d '\r'
            return 1
        }
    done
    wine_run 60 reg query "$TXT_KEY\OpenWithProgids" /v qx84r.ParameterFile >/dev/null 2>&1 ||
        { echo ".txt's OpenWithProgids does not offer qx84r.ParameterFile"; return 1; }
    wine_run 60 reg query "$APP_KEY\SupportedTypes" /v .txt >/dev/null 2>&1 ||
        { echo "Applications\qx84r.exe does not list .txt among its SupportedTypes"; return 1; }
    [ "$(txt_default)" = "$TXT_DEFAULT" ] ||
        { echo ".txt's default changed from '$TXT_DEFAULT' to '$(txt_default)'"; return 1; }
}
open_with_gone() {
    local key
    for key in "$PROGID_KEY" "$APP_KEY"; do
        if wine_run 60 reg query "$key" >/dev/null 2>&1; then
            echo "the removal left $key"
            return 1
        fi
    done
    if wine_run 60 reg query "$TXT_KEY\OpenWithProgids" /v qx84r.ParameterFile >/dev/null 2>&1; then
        echo "the removal left qx84r.ParameterFile in .txt's OpenWithProgids"
        return 1
    fi
    [ "$(txt_default)" = "$TXT_DEFAULT" ] ||
        { echo "after the removal .txt's default is '$(txt_default)', not '$TXT_DEFAULT'"; return 1; }
}

# wait_uninstalled: the uninstaller goes on from a copy of itself
# (%TEMP%\~nsuA.tmp\Un.exe): its end, the vendor key that goes last and
# then the copy's process itself, which after the key still writes the PATH
# (the template's own RemoveFromPath) and would race the next install.
uninstaller_running() {
    wine_run 60 winedbg --command "info proc" 2>/dev/null | tr -d '\r' | grep -qiE "'(Un(_[A-Z])?|Au_)\.exe'"
}
wait_uninstalled() {
    local programs=$1 deadline=$((SECONDS + 60))
    while { [ -e "$programs/qx84r.exe" ] ||
        wine_run 60 reg query 'HKLM\Software\qx84r developers' >/dev/null 2>&1 ||
        uninstaller_running; } &&
        [ $SECONDS -lt $deadline ]; do
        sleep 0.5
    done
}

# The uninstaller refuses while the installed qx84r.exe runs: status 2, the
# program and its Apps entry still there.
uninstall_refused_while_running() {
    local programs=$1 key=$2
    setsid env -u WINEPATH -u QT_PLUGIN_PATH timeout -k 5 300 \
        wine "C:\\Program Files\\qx84r\\qx84r.exe" >"$WORK/$CASE-window.out" 2>&1 {LOCK_FD}>&- &
    WINDOW_PID=$!
    [ -n "$(main_window)" ] || {
        echo "the installed qx84r.exe did not show its window"
        return 1
    }
    # In place (_?=, which must come last and unquoted: a batch file keeps
    # Wine from quoting it), so that the status is the uninstaller's own.
    printf '@"C:\\Program Files\\qx84r\\Uninstall.exe" /S _?=C:\\Program Files\\qx84r\r\n@exit /b %%ERRORLEVEL%%\r\n' \
        >"$WORK/uninstall.cmd"
    wine_run 180 cmd /c "$(winpath "$WORK/uninstall.cmd")"
    local status=$?
    stop_window
    [ "$status" -eq 2 ] || {
        echo "the uninstall while qx84r.exe ran ended with status $status, not 2"
        return 1
    }
    [ -f "$programs/qx84r.exe" ] && [ -f "$programs/Qt6Core.dll" ] || {
        echo "the refused uninstall removed files"
        return 1
    }
    wine_run 60 reg query "$key" >/dev/null 2>&1 || {
        echo "the refused uninstall removed $key"
        return 1
    }
}

# case_installer SWITCHES...: the installer, silent (/S and the switches
# given): the uninstall entry "qx84r" of this version with the values
# Windows reads (DWORDs, the size), the Start-menu folder without the
# version, the PATH and the desktop icon as the switches ask; an uninstall
# refused while the program runs, then one that leaves nothing of ours.
case_installer() {
    local setup=$BUILD/qx84r-$VERSION-windows-x64.exe key want_path=no want_desktop=no switch
    for switch in "$@"; do
        case $switch in
        /PATH) want_path=yes ;;
        /DESKTOP) want_desktop=yes ;;
        esac
    done
    [ -f "$setup" ] || {
        echo "missing $setup (makensis builds it in ./dev windows)"
        return 1
    }
    key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\qx84r'
    TXT_DEFAULT=$(txt_default)
    wine_run 180 "$setup" /S "$@" || {
        echo "the installer failed with status $?"
        return 1
    }
    local values
    values=$(wine_run 60 reg query "$key" | tr -d '\r')
    local expect
    for expect in 'DisplayName +REG_SZ +qx84r$' "DisplayVersion +REG_SZ +$VERSION\$" \
        'NoModify +REG_DWORD +0x1$' 'NoRepair +REG_DWORD +0x1$' \
        'EstimatedSize +REG_DWORD +0x[0-9a-f]+$' 'StartMenu +REG_SZ +qx84r$'; do
        grep -qE "$expect" <<<"$values" || {
            echo "no value like \"$expect\" under $key:"
            echo "$values"
            return 1
        }
    done
    local programs=$WINEPREFIX/drive_c/Program\ Files/qx84r
    for exe in qx84r.exe qx84rctl.exe qx84r-sim.exe; do
        [ -f "$programs/$exe" ] || {
            echo "the installer put no $exe into Program Files\\qx84r"
            return 1
        }
    done
    local got
    got=$(on_path && echo yes || echo no)
    [ "$got" = "$want_path" ] || { echo "after /S $*: on the PATH: $got, wanted $want_path"; return 1; }
    got=$(desktop_icon && echo yes || echo no)
    [ "$got" = "$want_desktop" ] || { echo "after /S $*: desktop icon: $got, wanted $want_desktop"; return 1; }
    open_with_offered || return 1

    uninstall_refused_while_running "$programs" "$key" || return 1

    wine_run 180 "C:\\Program Files\\qx84r\\Uninstall.exe" /S
    wait_uninstalled "$programs"
    if wine_run 60 reg query 'HKLM\Software\qx84r developers' >/dev/null 2>&1; then
        echo "the uninstall left HKLM\\Software\\qx84r developers behind"
        return 1
    fi
    if wine_run 60 reg query "$key" >/dev/null 2>&1; then
        echo "the uninstall left $key behind"
        return 1
    fi
    ! on_path || { echo "the uninstall left Program Files\\qx84r on the PATH"; return 1; }
    ! desktop_icon || { echo "the uninstall left the desktop icon"; return 1; }
    open_with_gone || return 1
}

# The Apps entries of the installer: qx84r or qx84r VERSION, one a line.
nsis_entries() {
    wine_run 60 reg query "$UNINSTALL_KEY" 2>/dev/null | tr -d '\r' | sed -n 's/^HKEY_.*\\Uninstall\\\(qx84r.*\)$/\1/p'
}

# An entry as older installers made it ("qx84r 0.0.9", the version in the
# key's name) over the installed files: the installer installed, its entry
# renamed.
make_older_entry() {
    local key="$UNINSTALL_KEY\\qx84r 0.0.9"
    wine_run 60 reg add "$key" /v DisplayName /t REG_SZ /d "qx84r 0.0.9" /f >/dev/null 2>&1 &&
        wine_run 60 reg add "$key" /v UninstallString /t REG_SZ \
            /d '"C:\Program Files\qx84r\Uninstall.exe"' /f >/dev/null 2>&1 &&
        wine_run 60 reg delete "$UNINSTALL_KEY\\qx84r" /f >/dev/null 2>&1
}

# A newer installer over an older one's entry: while qx84r.exe runs it
# stops (status 2) and leaves the older in place; then it removes the
# older and Apps shows one entry, "qx84r" of this version.
case_installer_over_older() {
    local setup=$BUILD/qx84r-$VERSION-windows-x64.exe programs=$WINEPREFIX/drive_c/Program\ Files/qx84r
    wine_run 180 "$setup" /S || { echo "the first install failed with status $?"; return 1; }
    make_older_entry || { echo "could not make the older entry"; return 1; }

    setsid env -u WINEPATH -u QT_PLUGIN_PATH timeout -k 5 300 \
        wine "C:\\Program Files\\qx84r\\qx84r.exe" >"$WORK/$CASE-window.out" 2>&1 {LOCK_FD}>&- &
    WINDOW_PID=$!
    [ -n "$(main_window)" ] || { echo "the installed qx84r.exe did not show its window"; return 1; }
    wine_run 180 "$setup" /S
    local status=$?
    stop_window
    [ "$status" -eq 2 ] || { echo "installing while qx84r.exe ran ended with status $status, not 2"; return 1; }
    [ "$(nsis_entries)" = "qx84r 0.0.9" ] || {
        echo "after the refused install Apps shows: $(nsis_entries | tr '\n' ',')"
        return 1
    }

    wine_run 180 "$setup" /S || { echo "the install over 0.0.9 failed with status $?"; return 1; }
    [ "$(nsis_entries)" = "qx84r" ] || {
        echo "after the install over 0.0.9 Apps shows: $(nsis_entries | tr '\n' ',')"
        return 1
    }
    wine_run 60 reg query "$UNINSTALL_KEY\\qx84r" /v DisplayVersion | tr -d '\r' | grep -qE "REG_SZ +$VERSION\$" ||
        { echo "the entry qx84r is not of $VERSION"; return 1; }
    [ -f "$programs/qx84r.exe" ] || { echo "the install over 0.0.9 left no qx84r.exe"; return 1; }

    wine_run 180 "C:\\Program Files\\qx84r\\Uninstall.exe" /S
    wait_uninstalled "$programs"
    [ -z "$(nsis_entries)" ] || { echo "the uninstall left $(nsis_entries | tr '\n' ',')"; return 1; }
}

# The version information of each shipped program, as Explorer shows it:
# product, maker, copyright, version and its own file name.
case_version_info() {
    local exe info expect
    for exe in qx84r.exe qx84rctl.exe qx84r-sim.exe; do
        info=$("$MAKE_MSI" --version-info "$BIN/$exe")
        for expect in 'ProductName=qx84r' 'CompanyName=qx84r developers' \
            'LegalCopyright=Copyright \(C\) [0-9-]+ qx84r developers' "ProductVersion=$VERSION" \
            "FileVersion=$VERSION" "OriginalFilename=$exe" 'FileDescription=.+'; do
            grep -qxE "$expect" <<<"$info" || {
                echo "$exe: no \"$expect\" in its version information:"
                echo "${info:-(none)}"
                return 1
            }
        done
    done
    # The installer's own, beside the programs'.
    local setup=$BUILD/qx84r-$VERSION-windows-x64.exe
    info=$("$MAKE_MSI" --version-info "$setup")
    for expect in 'ProductName=qx84r' 'CompanyName=qx84r developers' \
        'LegalCopyright=Copyright \(C\) [0-9-]+ qx84r developers' "ProductVersion=$VERSION"; do
        grep -qxE "$expect" <<<"$info" || {
            echo "the installer: no \"$expect\" in its version information:"
            echo "${info:-(none)}"
            return 1
        }
    done
}

# The user's guide in the zip: README.txt with CRLF line ends only, every
# picture it names beside it (a PNG) and none it does not, and nothing of
# the developers' build.
case_guide() {
    local guide=$BIN/README.txt
    [ -f "$guide" ] || { echo "the zip holds no README.txt"; return 1; }
    [ "$(grep -c $'[^\r]$\|^$' "$guide")" -eq 0 ] || {
        echo "README.txt has lines without CRLF: $(grep -n $'[^\r]$\|^$' "$guide" | head -n 3)"
        return 1
    }
    local named shipped picture
    named=$(grep -o 'pictures\\[A-Za-z0-9_.-]*\.png' "$guide" | sed 's/^pictures\\//' | sort -u)
    shipped=$(cd "$BIN/pictures" 2>/dev/null && ls | sort)
    [ -n "$named" ] || { echo "README.txt names no picture"; return 1; }
    [ "$named" = "$shipped" ] || {
        echo "README.txt names the pictures: $named"
        echo "the zip's pictures folder holds: ${shipped:-(nothing)}"
        return 1
    }
    for picture in $named; do
        [ "$(head -c 8 "$BIN/pictures/$picture" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || {
            echo "pictures\\$picture is not a PNG"
            return 1
        }
    done
    local word
    for word in './dev' 'cmake' 'apt-get' 'build/' 'ctest'; do
        ! grep -qiF -- "$word" "$guide" || {
            echo "README.txt speaks of the developers' $word: $(grep -niF -- "$word" "$guide" | head -n 2)"
            return 1
        }
    done
}

# ---- The MSI ----

MSI=$BUILD/qx84r-$VERSION-windows-x64.msi
PROGRAM_FILES=$WINEPREFIX/drive_c/Program\ Files/qx84r

# msi_variant VERSION OUTPUT [EXTRA_FILE]: a package of the zip's programs
# under another version, with EXTRA_FILE beside them when given (a file
# that only that build has).
msi_variant() {
    local folder=$WORK/msi-$1
    rm -rf "$folder"
    cp -r "$BIN" "$folder"
    [ -z "${3:-}" ] || echo "only in $1" >"$folder/$3"
    "$MAKE_MSI" "$folder" "$1" "$BUILD/bin/msi-running-check.dll" "$2" >"$WORK/make-msi-$1.log" 2>&1 || {
        echo "make-msi.py $1 failed: $(tail -n 3 "$WORK/make-msi-$1.log")"
        return 1
    }
}

# msiexec_run ACTION MSI: msiexec without a window (/qn); its status.
msiexec_run() {
    wine_run 300 msiexec "$1" "$(winpath "$2")" /qn >>"$WORK/msiexec.log" 2>&1
}

# The Apps entries named qx84r, one line each: KEY VERSION.
apps_entries() {
    wine_run 60 reg query "$UNINSTALL_KEY" /s 2>/dev/null | tr -d '\r' | awk '
        /^HKEY_/ { key = $0; name = ""; version = "" }
        /^ +DisplayName +REG_SZ +qx84r$/ { named[key] = 1 }
        /^ +DisplayVersion +REG_SZ / { versions[key] = $3 }
        END { for (k in named) print k, versions[k] }'
}

# Removes what an earlier, failed run left installed.
remove_installed() {
    local key rest
    while read -r key rest; do
        [ -n "$key" ] && wine_run 300 msiexec /x "${key##*\\}" /qn >>"$WORK/msiexec.log" 2>&1
    done <<<"$(apps_entries)"
}

# one_entry VERSION: Apps shows one qx84r, of that version.
one_entry() {
    local entries
    entries=$(apps_entries)
    if [ "$(grep -c . <<<"$entries")" -ne 1 ] || [ "${entries##* }" != "$1" ]; then
        echo "Apps should show one qx84r $1; it shows:"
        echo "${entries:-(none)}"
        return 1
    fi
}

# entry_values: the values of the one qx84r entry in Apps.
entry_values() {
    local key
    key=$(apps_entries | head -n 1)
    wine_run 60 reg query "${key% *}" | tr -d '\r'
}

# Apps shows the icon that Windows Installer keeps with the product
# registration (ProductIcon), a file it copied out of the package.
product_icon() {
    local icon
    icon=$(wine_run 60 reg query 'HKLM\Software\Classes\Installer\Products' /s 2>/dev/null | tr -d '\r' |
        awk '/^HKEY_/ { icon = "" } /^ +ProductIcon +REG_SZ / { icon = $3 } /^ +ProductName +REG_SZ +qx84r$/ { print icon }' |
        head -n 1)
    [ -n "$icon" ] || {
        echo "the product registration of qx84r names no icon"
        return 1
    }
    icon=${icon//\\//}
    [ -s "$WINEPREFIX/drive_c/${icon#C:/}" ] || {
        echo "the product's icon $icon is not there"
        return 1
    }
}

start_menu() { find "$WINEPREFIX/drive_c" -path '*/Start Menu/Programs/qx84r*' 2>/dev/null | sort; }

# The Start menu's command prompt, started as its shortcut says (its
# arguments taken from the package), finds qx84rctl in another folder, with
# nothing on WINEPATH. The command line goes through a batch file: Wine
# would quote the arguments again if they were given to it one by one.
prompt_finds_ctl() {
    local arguments
    arguments=$(msiinfo export "$MSI" Shortcut | awk -F'\t' '$1 == "PromptShortcut" { print $6 }')
    arguments=${arguments//\[INSTALLDIR\]/C:\\Program Files\\qx84r\\}
    [ "${arguments:0:3}" = "/k " ] || {
        echo "the command prompt's arguments are \"$arguments\", not /k ..."
        return 1
    }
    printf '@cmd %s\r\n' "$arguments" >"$WORK/prompt.cmd"
    local out
    out=$(cd "$WORK" && printf 'qx84rctl --version\r\nexit\r\n' |
        program_run 60 cmd /c "$(winpath "$WORK/prompt.cmd")" 2>&1 | tr -d '\r')
    grep -q ">qx84rctl $VERSION$" <<<"$out" || {
        echo "the command prompt did not find qx84rctl: $out"
        return 1
    }
}

# not_running NAME.exe: waits at most 30 s until no process of that name
# runs in the prefix.
not_running() {
    local deadline=$((SECONDS + 30))
    while running "$1"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.5
    done
}

# While the installed qx84r.exe runs (Windows lists it), a removal (/x) and
# an upgrade (/i of a rebuild) are refused, each twice: msiexec fails, Apps
# still shows this version and the program is still there. Each msiexec
# keeps its log (/l*v), where the check says what it saw.
msi_refused_while_running() {
    local rebuilt=$1
    # The window waited for must be this one, not one of an earlier case.
    not_running qx84r.exe || { echo "a qx84r.exe of an earlier case still runs"; return 1; }
    setsid env -u WINEPATH -u QT_PLUGIN_PATH timeout -k 5 300 \
        wine "C:\\Program Files\\qx84r\\qx84r.exe" >"$WORK/$CASE-window.out" 2>&1 {LOCK_FD}>&- &
    WINDOW_PID=$!
    if [ -z "$(main_window)" ] || ! running qx84r.exe; then
        echo "the installed qx84r.exe did not show its window"
        stop_window
        return 1
    fi
    local action n=0 log
    for action in "/x $MSI" "/i $rebuilt" "/x $MSI" "/i $rebuilt"; do
        n=$((n + 1))
        log=$WORK/msiexec-refused-$n.log
        if wine_run 300 msiexec ${action%% *} "$(winpath "${action#* }")" /qn /l*v "$(winpath "$log")" \
            >>"$WORK/msiexec.log" 2>&1; then
            echo "msiexec $action (attempt $n) succeeded while qx84r.exe ran; the check said:"
            tr -d '\r\0' <"$log" 2>/dev/null | grep 'qx84r running check' || echo "(nothing: it did not run)"
            kill -0 "$WINDOW_PID" 2>/dev/null || echo "(the window had ended by then: $(tail -n 3 "$WORK/$CASE-window.out"))"
            stop_window
            return 1
        fi
        tr -d '\r\0' <"$log" 2>/dev/null | grep -qF 'qx84r running check: looking for qx84r.exe of C:\Program Files\qx84r\' || {
            echo "msiexec $action (attempt $n): the check did not know the programs' folder:"
            tr -d '\r\0' <"$log" 2>/dev/null | grep 'qx84r running check' | head -n 5
            stop_window
            return 1
        }
        tr -d '\r\0' <"$log" 2>/dev/null | grep -q 'qx84r running check: .*: the installed one' || {
            echo "msiexec $action (attempt $n) failed, but not for the running qx84r.exe:"
            tr -d '\r\0' <"$log" 2>/dev/null | grep -E 'qx84r running check|Return value 3|error' | head -n 10
            stop_window
            return 1
        }
        one_entry "$VERSION" || { stop_window; return 1; }
        [ -f "$PROGRAM_FILES/qx84r.exe" ] && [ -f "$PROGRAM_FILES/README.txt" ] || {
            echo "the refused msiexec $action removed files"
            stop_window
            return 1
        }
    done
    stop_window
    not_running qx84r.exe || { echo "the window did not end"; return 1; }
}

# The MSI under msiexec: an older build, upgraded in place by this one (its
# own file gone, one entry in Apps), the older refused over the newer, a
# rebuild of the same version replacing it, removals and upgrades refused
# while the installed qx84r.exe runs, and a removal (while a qx84r.exe of
# another folder runs) that leaves nothing of ours.
case_msi() {
    [ -f "$MSI" ] || {
        echo "missing $MSI (./dev windows makes it)"
        return 1
    }
    local old=$WORK/qx84r-0.0.1.msi rebuilt=$WORK/qx84r-$VERSION-rebuilt.msi
    remove_installed
    msi_variant 0.0.1 "$old" old-only.txt || return 1
    msi_variant "$VERSION" "$rebuilt" || return 1

    TXT_DEFAULT=$(txt_default)
    msiexec_run /i "$old" || { echo "installing 0.0.1 failed with status $?"; return 1; }
    one_entry 0.0.1 || return 1
    [ -f "$PROGRAM_FILES/old-only.txt" ] || { echo "0.0.1 did not install old-only.txt"; return 1; }

    msiexec_run /i "$MSI" || { echo "the upgrade to $VERSION failed with status $?"; return 1; }
    one_entry "$VERSION" || return 1
    [ ! -e "$PROGRAM_FILES/old-only.txt" ] || { echo "the upgrade left 0.0.1's old-only.txt"; return 1; }
    local exe
    for exe in qx84r.exe qx84rctl.exe qx84r-sim.exe platforms/qwindows.dll README.txt pictures/window.png; do
        [ -f "$PROGRAM_FILES/$exe" ] || { echo "no $exe in Program Files\\qx84r"; return 1; }
    done
    local values expect
    values=$(entry_values)
    for expect in 'Publisher +REG_SZ +qx84r developers$' \
        'NoModify +REG_DWORD +0x1$' 'NoRepair +REG_DWORD +0x1$'; do
        grep -qE "$expect" <<<"$values" || {
            echo "no value like \"$expect\" in the Apps entry:"
            echo "$values"
            return 1
        }
    done
    product_icon || return 1
    local menu
    menu=$(start_menu)
    for expect in 'qx84r/qx84r.lnk' 'qx84r/qx84r command prompt.lnk'; do
        grep -qF "$expect" <<<"$menu" || {
            echo "no Start-menu entry $expect; there are:"
            echo "${menu:-(none)}"
            return 1
        }
    done
    prompt_finds_ctl || return 1
    open_with_offered || return 1
    msi_refused_while_running "$rebuilt" || return 1

    if msiexec_run /i "$old"; then
        echo "0.0.1 installed over $VERSION"
        return 1
    fi
    one_entry "$VERSION" || return 1
    msiexec_run /i "$rebuilt" || { echo "the rebuild of $VERSION failed with status $?"; return 1; }
    one_entry "$VERSION" || return 1

    # A qx84r.exe of another folder (the zip's) is no obstacle to the removal.
    start_window
    if [ -z "$(main_window)" ] || ! running qx84r.exe; then
        echo "the zip's qx84r.exe did not show its window"
        stop_window
        return 1
    fi
    msiexec_run /x "$rebuilt" || {
        echo "msiexec /x failed with status $? while the zip's qx84r.exe ran"
        stop_window
        return 1
    }
    stop_window
    local left
    left=$(apps_entries)
    [ -z "$left" ] || { echo "after msiexec /x Apps still shows: $left"; return 1; }
    [ ! -e "$PROGRAM_FILES" ] || {
        echo "after msiexec /x Program Files\\qx84r holds:"
        find "$PROGRAM_FILES" | head -n 10
        return 1
    }
    menu=$(start_menu)
    [ -z "$menu" ] || { echo "after msiexec /x the Start menu holds: $menu"; return 1; }
    if wine_run 60 reg query 'HKLM\Software\qx84r' >/dev/null 2>&1; then
        echo "after msiexec /x HKLM\\Software\\qx84r is left"
        return 1
    fi
    open_with_gone || return 1
}

# ---- Signing ----

SIGN=$(readlink -f "$(dirname "$0")/../../packaging/windows/sign.sh")

# signature_ok CERT FILE: FILE carries a signature that verifies against CERT.
signature_ok() {
    osslsigncode verify -CAfile "$1" -in "$2" >"$WORK/verify.log" 2>&1 &&
        grep -q 'Signature verification: ok' "$WORK/verify.log"
}

# Signing with a throw-away certificate: without one nothing changes; with
# one, the programs packed into the zip and the MSI carry signatures that
# verify, still run and install, and a file changed after signing fails.
case_signing() {
    local dir=$WORK/signing
    rm -rf "$dir"
    mkdir -p "$dir"
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=qx84r throw-away" \
        -addext extendedKeyUsage=codeSigning -keyout "$dir/key.pem" -out "$dir/cert.pem" \
        >"$dir/openssl.log" 2>&1 || {
        echo "openssl could not make a certificate: $(tail -n 3 "$dir/openssl.log")"
        return 1
    }
    cp "$MSI" "$dir/unsigned.msi"
    env -u QX84R_SIGN_CERT "$SIGN" "$dir/unsigned.msi" || { echo "sign.sh without a certificate failed"; return 1; }
    cmp -s "$MSI" "$dir/unsigned.msi" || { echo "sign.sh changed the MSI without a certificate"; return 1; }

    export QX84R_SIGN_CERT=$dir/cert.pem QX84R_SIGN_KEY=$dir/key.pem
    (cd "$BUILD" && cpack -G ZIP -B "$dir/pack" >"$dir/cpack.log" 2>&1)
    local status=$?
    cp "$MSI" "$dir/signed.msi"
    "$SIGN" "$dir/signed.msi" || status=1
    unset QX84R_SIGN_CERT QX84R_SIGN_KEY
    [ "$status" -eq 0 ] || { echo "packing or signing with a certificate failed: $(tail -n 3 "$dir/cpack.log")"; return 1; }

    unzip -q "$dir/pack/qx84r-$VERSION-windows-x64.zip" -d "$dir/unpacked" || return 1
    local folder=$dir/unpacked/qx84r-$VERSION-windows-x64 exe
    for exe in qx84r.exe qx84rctl.exe qx84r-sim.exe; do
        signature_ok "$dir/cert.pem" "$folder/$exe" || {
            echo "$exe in the zip packed with a certificate: $(tail -n 3 "$WORK/verify.log")"
            return 1
        }
    done
    signature_ok "$dir/cert.pem" "$dir/signed.msi" || { echo "the MSI: $(tail -n 3 "$WORK/verify.log")"; return 1; }
    ! signature_ok "$dir/cert.pem" "$MSI" || { echo "the unsigned MSI verifies"; return 1; }

    local out
    out=$(program_run 60 "$folder/qx84rctl.exe" --version | tr -d '\r')
    [ "$out" = "qx84rctl $VERSION" ] || { echo "the signed qx84rctl.exe says \"$out\""; return 1; }

    # One byte of the code changed after signing.
    cp "$folder/qx84rctl.exe" "$dir/changed.exe"
    printf 'X' | dd of="$dir/changed.exe" bs=1 seek=4096 conv=notrunc 2>/dev/null
    ! signature_ok "$dir/cert.pem" "$dir/changed.exe" || { echo "a changed qx84rctl.exe still verifies"; return 1; }

    remove_installed
    msiexec_run /i "$dir/signed.msi" || { echo "the signed MSI did not install: status $?"; return 1; }
    one_entry "$VERSION" || return 1
    msiexec_run /x "$dir/signed.msi" || { echo "the signed MSI did not uninstall: status $?"; return 1; }
    [ -z "$(apps_entries)" ] || { echo "the signed MSI's removal left its Apps entry"; return 1; }
}

# ---- git's credential helpers ----

# A stand-in http git server on 127.0.0.1 that refuses every request with
# 401 (Basic), writing "METHOD PATH AUTHORIZATION" for each to $1; its port
# in $STANDIN_PORT, its process in $STANDIN_PID.
STANDIN_PID=
start_standin() {
    local out=$WORK/standin.out
    : >"$out"
    python3 -c '
import http.server, sys
class Refuse(http.server.BaseHTTPRequestHandler):
    def answer(self):
        with open(sys.argv[1], "a") as log:
            log.write("%s %s %s\n" % (self.command, self.path, self.headers.get("Authorization", "-")))
        self.send_response(401)
        self.send_header("WWW-Authenticate", "Basic realm=\"qx84r\"")
        self.send_header("Content-Length", "0")
        self.end_headers()
    do_GET = do_POST = answer
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Refuse)
print(server.server_address[1], flush=True)
server.serve_forever()
' "$1" >"$out" 2>&1 {LOCK_FD}>&- &
    STANDIN_PID=$!
    STANDIN_PORT=
    for _ in $(seq 100); do
        STANDIN_PORT=$(head -n 1 "$out")
        [ -n "$STANDIN_PORT" ] && break
        sleep 0.1
    done
    [ -n "$STANDIN_PORT" ] || { echo "the stand-in server did not start: $(cat "$out")"; return 1; }
}

stop_standin() {
    [ -n "$STANDIN_PID" ] || return 0
    kill "$STANDIN_PID" 2>/dev/null
    wait "$STANDIN_PID" 2>/dev/null
    STANDIN_PID=
}

# push_with_fake_git FOLDER MODE ARGS...: qx84rctl.exe with FOLDER (holding
# a stand-in git.exe, or none) first on PATH, the stand-in in MODE; prints
# what it said, returns its status.
push_with_fake_git() {
    local folder=$1 mode=$2
    shift 2
    local said=$WORK/push-with-fake-git.out status=0
    # Into a file: the Wine services a first program starts hold its output
    # open for as long as they run.
    env -u QT_PLUGIN_PATH WINEPATH="$(winpath "$folder")" QX84R_FAKE_GIT_MODE="$mode" \
        QX84R_FAKE_GIT_RECORD="$(winpath "$WORK/fake-git-record")" \
        timeout -k 5 120 wine "$BIN/qx84rctl.exe" "$@" >"$said" 2>&1 {LOCK_FD}>&- || status=$?
    tr -d '\r' <"$said"
    return "$status"
}

# backup --push to an http:// server that asks for a login: qx84rctl.exe asks
# git's credential helpers through the git.exe of PATH (a stand-in that
# answers backup/s3cret), sends that login, and tells the helpers it was
# refused; a git.exe that hangs is ended after 30 s and said so; without a
# git.exe on PATH the push says git could not be started.
case_ctl_push_credential() {
    local hist=$WORK/push-history fake=$WORK/fake-git log=$WORK/standin.log out status url expect
    command -v git >/dev/null || {
        echo "git is missing"
        return 1
    }
    rm -rf "$hist" "$fake" "$WORK/fake-git-record" "$WORK/no-git"
    mkdir -p "$hist" "$fake" "$WORK/fake-git-record" "$WORK/no-git"
    cp "$TESTS/win_fake_git.exe" "$fake/git.exe" || return 1
    # A history as backup --history leaves one, with a commit on main.
    git -C "$hist" init -q -b main && printf '*.txt diff=qx84r\n' >"$hist/.gitattributes" &&
        git -C "$hist" add .gitattributes &&
        git -C "$hist" -c user.name=t -c user.email=t@example.org commit -q -m first || return 1
    : >"$log"
    start_standin "$log" || return 1
    url=http://127.0.0.1:$STANDIN_PORT/hall2.git
    status=0
    out=$(push_with_fake_git "$fake" "" backup --history "$(winpath "$hist")" --push "$url" press=COM9) ||
        status=$?
    expect="push: could not reach $url: the server refused the user name and password of git's credential helpers"
    [ "$status" -eq 1 ] && grep -qF "$expect" <<<"$out" || {
        echo "exit status $status, expected 1 and \"$expect\":"
        echo "$out"
        stop_standin
        return 1
    }
    # backup:s3cret, as the stand-in git.exe answered.
    grep -q ' Basic YmFja3VwOnMzY3JldA==$' "$log" || {
        echo "the server never got the helpers' login; it got:"
        cat "$log"
        stop_standin
        return 1
    }
    local calls
    calls=$(cat "$WORK/fake-git-record/calls")
    # In the history's folder, so that its own configuration's helpers count.
    expect=$(printf 'git -C %s credential fill\nprotocol=http\nhost=127.0.0.1:%s\npath=hall2.git\n\n--\ngit -C %s credential reject\nprotocol=http\nhost=127.0.0.1:%s\npath=hall2.git\nusername=backup\npassword=s3cret\n\n--' \
        "$(winpath "$hist")" "$STANDIN_PORT" "$(winpath "$hist")" "$STANDIN_PORT")
    [ "$calls" = "$expect" ] || {
        echo "git.exe was run as:"
        echo "$calls"
        echo "expected:"
        echo "$expect"
        stop_standin
        return 1
    }
    [ "$(tr -d '\0' <"$WORK/fake-git-record/prompt")" = 0 ] || {
        echo "git.exe had GIT_TERMINAL_PROMPT=$(tr -d '\0' <"$WORK/fake-git-record/prompt")"
        stop_standin
        return 1
    }

    status=0
    out=$(push_with_fake_git "$fake" hang backup --history "$(winpath "$hist")" --push "$url" press=COM9) ||
        status=$?
    expect="push: could not reach $url: could not get a credential: git credential fill was ended, as git did not answer within 30 s"
    [ "$status" -eq 1 ] && grep -qF "$expect" <<<"$out" || {
        echo "with a git.exe that hangs: exit status $status, expected 1 and \"$expect\":"
        echo "$out"
        stop_standin
        return 1
    }

    status=0
    out=$(push_with_fake_git "$WORK/no-git" "" backup --history "$(winpath "$hist")" --push "$url" press=COM9) ||
        status=$?
    stop_standin
    expect="push: could not reach $url: could not get a credential: git could not be started: no git.exe in a folder of PATH"
    [ "$status" -eq 1 ] && grep -qF "$expect" <<<"$out" || {
        echo "without git.exe: exit status $status, expected 1 and \"$expect\":"
        echo "$out"
        return 1
    }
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
# QX84R_WINE_CASES, when set, is a pattern (grep -E) of the cases to run.
run() {
    local name=$1 start=$SECONDS
    shift
    if [ -n "${QX84R_WINE_CASES:-}" ] && ! grep -qE -- "$QX84R_WINE_CASES" <<<"$name"; then
        return 0
    fi
    CASE=$name
    if "$@" >"$WORK/$name.log" 2>&1; then
        printf 'PASS %s (%d s)\n' "$name" $((SECONDS - start))
        PASSED=$((PASSED + 1))
    else
        printf 'FAIL %s (%d s)\n' "$name" $((SECONDS - start))
        sed 's/^/    /' "$WORK/$name.log" | tail -n 40
        FAILED+=("$name")
    fi
    stop_window
    stop_sim
}

STARTED=$SECONDS
start_display
prepare_prefix
run qx84rctl-version case_ctl_version
run qx84rctl-ports case_ctl_ports
run qx84rctl-read-code case_ctl_read code
run qx84rctl-read-pps case_ctl_read pps --no-pacing
run qx84rctl-write case_ctl_write
run qx84rctl-write-refused case_ctl_write_refused
run qx84rctl-file-is-a-port case_ctl_file_is_a_port
run qx84rctl-history case_ctl_history
run qx84rctl-history-long-path case_ctl_history_long_path
run window-startup case_window_startup
run window-read-close case_window_read_close
run window-simulate case_window_simulate
run qx84rctl-simulate case_ctl_simulate
run unicode-paths case_unicode_paths
run console-text case_console_text
run output-paths case_output_paths
run qx84rctl-device-outputs case_ctl_device_outputs
for event in c break close logoff shutdown; do
    run "qx84rctl-console-$event" case_ctl_console_event "$event"
done
run qx84rctl-session-end case_ctl_session_end
run window-session-end case_window_session_end
run com1-gone-with-its-simulator case_com1_gone_with_its_simulator
run installer case_installer
run installer-path-desktop case_installer /PATH /DESKTOP
run installer-over-older case_installer_over_older
run version-info case_version_info
run guide case_guide
run msi case_msi
run signing case_signing
run core-tests case_gtest core_tests.exe
run transfer-tests case_gtest transfer_tests.exe
run file-tests case_gtest win_file_tests.exe
run git-program-tests case_gtest win_git_program_tests.exe
run qx84rctl-push-credential case_ctl_push_credential
run serial-link case_link 'WinSerialLink.*:WinSerialLinkUnopened.*:WinSerialPortNames.*' --no-pacing
run serial-link-in-pieces case_link 'WinSerialLinkInPieces.*' --split-bytes --reply-delay 300
run serial-link-trailing case_link 'WinSerialLinkTrailing.*' --no-pacing --trailing JUNK

echo "${PASSED} passed, ${#FAILED[@]} failed ($((SECONDS - STARTED)) s)${FAILED[*]:+: ${FAILED[*]}}"
[ ${#FAILED[@]} -eq 0 ]
