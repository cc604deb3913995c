#!/usr/bin/env bash
# Takes the README's pictures of the window on the simulated controller:
#
#   tools/screenshot.sh [BUILD_DIR] [OUT_DIR]
#
#   OUT_DIR/window.png     after a Data Read and the Load of a parameter file
#                          that differs from the controller in a few cells,
#                          which the window marks
#   OUT_DIR/traffic.png    the Traffic window during a read
#   OUT_DIR/window-ja.png  the first picture, with the window in Japanese
#
# BUILD_DIR defaults to build, OUT_DIR to docs. The pictures show nothing of
# the machine they are taken on: the programs run in a root of their own (a
# private mount namespace and chroot, made of the system's /usr and /etc)
# whose only home is /home/engineer, with a controllers/ folder of parameter
# files that the file panel opens. Needs root or user namespaces, Xvfb,
# xdotool and ImageMagick's import.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

BUILD_DIR=$(readlink -f "${1:-build}")
OUT_DIR=$(readlink -f "${2:-docs}")
say() { printf 'screenshot: %s\n' "$*" >&2; }

for program in qx84r qx84r-sim qx84rctl; do
    [ -x "$BUILD_DIR/bin/$program" ] || {
        say "no $BUILD_DIR/bin/$program; build first (./dev build)"
        exit 1
    }
done
for tool in unshare chroot Xvfb xdotool import; do
    command -v "$tool" >/dev/null || {
        say "$tool is missing; install util-linux, xvfb, xdotool and imagemagick"
        exit 1
    }
done
mkdir -p "$OUT_DIR"

# The root: a tmpfs with the system's /usr, /etc, /dev, /proc and /sys bound
# in, the programs in /opt/qx84r, the pictures' folder in /out.
make_root() {
    local root=$1
    mount -t tmpfs -o mode=0755 qx84r-shot "$root"
    for dir in usr etc dev proc sys; do
        mkdir "$root/$dir"
        mount --rbind "/$dir" "$root/$dir"
    done
    # Debian's merged /usr: /bin, /lib, ... are links into it.
    for link in bin sbin lib lib32 lib64 libx32; do
        if [ -L "/$link" ]; then
            ln -s "$(readlink "/$link")" "$root/$link"
        elif [ -d "/$link" ]; then
            mkdir "$root/$link"
            mount --rbind "/$link" "$root/$link"
        fi
    done
    mkdir -p "$root/opt/qx84r" "$root/out" "$root/tmp" "$root/home/engineer/controllers"
    chmod 1777 "$root/tmp"
    mount --bind "$BUILD_DIR/bin" "$root/opt/qx84r"
    mount --bind "$OUT_DIR" "$root/out"
}

# Inside the root: three parameter files (one the controller's values with a
# few cells changed), then the pictures.
inner=$(
    cat <<'INNER'
set -euo pipefail
export HOME=/home/engineer XDG_CONFIG_HOME=/home/engineer/.config XDG_RUNTIME_DIR=/tmp/runtime
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
cd /home/engineer/controllers
bin=/opt/qx84r
"$bin/qx84rctl" --simulate read -o spare-stage.txt >/dev/null
base=$(tr -d '\r\n' <spare-stage.txt)
# Position CH2, HSPD CH5 and the backlash of CHA differ from the controller.
changed=${base:0:19}+0003300${base:27}
changed=${changed:0:397}40${changed:399}
changed=${changed:0:661}00012${changed:666}
printf '%s\r\n' "$changed" >line-a-press.txt
"$bin/qx84rctl" --simulate read --unit pps -o line-b-feeder.txt >/dev/null

Xvfb :7 -screen 0 1280x1024x24 -dpi 96 -nolisten tcp >/tmp/xvfb.log 2>&1 &
xvfb=$!
export DISPLAY=:7
for _ in $(seq 100); do [ -e /tmp/.X11-unix/X7 ] && break; sleep 0.1; done

# waits until the trace holds N replies (lines the controller sent; a whole
# read has 272)
replies() { grep -c ' < ' /tmp/trace.txt 2>/dev/null || true; }
wait_replies() {
    for _ in $(seq 300); do [ "$(replies)" -ge "$1" ] && return 0; sleep 0.1; done
    echo "the read did not get $1 replies" >&2
    return 1
}
shown() {
    for _ in $(seq 100); do xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 && return 0; sleep 0.1; done
    echo "no window \"$1\"" >&2
    return 1
}
# Ends the window as a SIGTERM does; tells when it had ended before.
stop() {
    if ! kill -TERM "$1" 2>/dev/null; then
        echo "qx84r ended before the picture was taken:" >&2
        cat /tmp/window.log >&2
        return 1
    fi
    wait "$1" || true
}
# window LANG PICTURE: a Data Read, a click on the first file (line-a-press.txt)
# and on Load; then the window.
window() {
    rm -f /tmp/trace.txt
    "$bin/qx84r" --simulate --lang "$1" --no-journal --trace /tmp/trace.txt >/tmp/window.log 2>&1 &
    local app=$!
    shown 'QX84R'
    sleep 1
    xdotool mousemove 72 472 click 1
    wait_replies 272
    sleep 0.5
    xdotool mousemove 709 304 click 1
    sleep 0.3
    xdotool mousemove 712 468 click 1
    sleep 0.5
    xdotool mousemove 1000 900
    sleep 0.5
    import -window root -crop 813x593+0+0 +repage "/out/$2"
    stop "$app"
}
window en window.png
window ja window-ja.png

# The Traffic window, half-way through a read.
rm -f /tmp/trace.txt
"$bin/qx84r" --simulate --no-journal --trace /tmp/trace.txt >/tmp/window.log 2>&1 &
app=$!
shown 'QX84R'
sleep 1
xdotool mousemove 705 123 click 1
shown '^Traffic$'
xdotool mousemove 72 472 click 1
wait_replies 90
traffic=$(xdotool search --onlyvisible --name '^Traffic$' | head -n 1)
import -window "$traffic" /out/traffic.png
stop "$app"
kill "$xvfb" 2>/dev/null || true
INNER
)

root=$(mktemp -d)
trap 'rmdir "$root" 2>/dev/null || true' EXIT
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(--user --map-root-user)
# In a mount namespace of its own: every mount goes with it.
unshare "${as_root[@]}" --mount --propagation private bash -c "
    set -euo pipefail
    $(declare -f make_root)
    BUILD_DIR='$BUILD_DIR' OUT_DIR='$OUT_DIR'
    make_root '$root'
    chroot '$root' /usr/bin/env -i PATH=/usr/bin:/bin bash -c \"\$1\"
" screenshot "$inner"
say "wrote $OUT_DIR/window.png, $OUT_DIR/traffic.png and $OUT_DIR/window-ja.png"
