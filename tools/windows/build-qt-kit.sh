#!/usr/bin/env bash
# Builds the Windows kit the cross build links against: a minimal Qt 6 (Core,
# Gui, Widgets, Network, Test, the windows platform plugin and the
# windowsvista style) cross-built with MinGW-w64 from Debian's own qt6-base
# source package, plus GoogleTest from Debian's googletest source package, and
# the MinGW runtime DLLs. Nothing is fetched but Debian packages.
#
# The kit goes to $QX84R_WINDOWS_QT, or else to
#   ${XDG_CACHE_HOME:-$HOME/.cache}/qx84r/qt6-windows-x64-<qt6-base version>-<recipe hash>
# and is reused as long as <kit>/.complete exists. The recipe hash covers this
# script and the toolchain file, so changing either builds a new kit.
# Prints the kit's path on stdout; progress goes to stderr.
set -euo pipefail

say() { printf 'dev: %s\n' "$*" >&2; }
die() { say "$*"; exit 1; }

repo=$(cd "$(dirname "$(readlink -f "$0")")/../.." && pwd)
toolchain=$repo/cmake/mingw-w64-x86_64.cmake
jobs=${QX84R_JOBS:-$(nproc 2>/dev/null || echo 2)}
triple=x86_64-w64-mingw32
# The MinGW GCC's own folder (its runtime DLLs), whatever its version: the
# newest */-posix folder, as tools/windows/run-tests.sh finds it.
mingw_gcc_dir() {
    local dirs=(/usr/lib/gcc/$triple/*-posix)
    printf '%s\n' "${dirs[@]}" | sort -V | tail -n 1
}
mingw_lib_dir=/usr/$triple/lib

# What the kit build itself needs from Debian.
needed=(g++-mingw-w64-x86-64-posix dpkg-dev qt6-base-dev qt6-base-dev-tools cmake ninja-build perl python3)

step_start=0
step() { step_name=$1; step_start=$SECONDS; say "$1"; }
step_done() {
    local took=$((SECONDS - step_start))
    say "$step_name: done in ${took}s"
    times+=("$step_name: ${took}s")
}
times=()

# --- Debian packages ------------------------------------------------------
missing=()
for p in "${needed[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -ne 0 ]; then
    [ "$(id -u)" -eq 0 ] || die "missing Debian packages: ${missing[*]} (install them with: sudo apt-get install ${missing[*]})"
    say "installing ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# --- deb-src: apt-get source needs source entries ---------------------------
sources=/etc/apt/sources.list.d/debian.sources
have_deb_src() {
    grep -Eqs '^[[:space:]]*Types:.*deb-src' "$sources" ||
        grep -Eqs '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null
}
if ! have_deb_src; then
    [ -f "$sources" ] || die "no deb-src entry and no $sources to add one to; add a deb-src line for Debian 12 and retry"
    [ "$(id -u)" -eq 0 ] || die "apt has no deb-src entry; as root, add deb-src to the Types: lines of $sources and run apt-get update"
    say "adding deb-src to the Types of the Debian stanzas in $sources (apt-get source needs it)"
    cp "$sources" "$sources.qx84r-backup"
    sed -i -E 's/^([[:space:]]*Types:[[:space:]]*)deb[[:space:]]*$/\1deb deb-src/' "$sources"
    DEBIAN_FRONTEND=noninteractive apt-get update -qq
elif ! apt-cache showsrc qt6-base >/dev/null 2>&1 || [ -z "$(apt-cache showsrc qt6-base 2>/dev/null)" ]; then
    [ "$(id -u)" -eq 0 ] && DEBIAN_FRONTEND=noninteractive apt-get update -qq
fi

# The exact source versions apt-get source would fetch.
src_version() {
    apt-get source --print-uris "$1" 2>/dev/null |
        sed -nE "s/^'[^']*' ${1}_([^ ]*)\.dsc .*/\1/p" | head -1
}
qt_version=$(src_version qt6-base)
gtest_version=$(src_version googletest)
[ -n "$qt_version" ] || die "apt-get source cannot find qt6-base; check the deb-src entries"
[ -n "$gtest_version" ] || die "apt-get source cannot find googletest; check the deb-src entries"

recipe_hash=$(cat "$0" "$toolchain" | sha256sum | cut -c1-10)
kit=${QX84R_WINDOWS_QT:-${XDG_CACHE_HOME:-$HOME/.cache}/qx84r/qt6-windows-x64-${qt_version}-${recipe_hash}}
work=$kit.work

if [ -f "$kit/.complete" ]; then
    say "Windows kit ready: $kit"
    printf '%s\n' "$kit"
    exit 0
fi

say "building the Windows kit (Qt $qt_version, GoogleTest $gtest_version) into $kit"
say "work folder: $work"
total_start=$SECONDS
mkdir -p "$work" "$kit"

# --- sources ----------------------------------------------------------------
fetch() {
    local pkg=$1 version=$2 dir
    dir=$(find "$work" -maxdepth 1 -type d -name "${pkg}-*" ! -name '*.orig' | head -1)
    if [ -n "$dir" ] && [ -f "$work/.$pkg-unpacked" ]; then
        printf '%s\n' "$dir"
        return
    fi
    rm -rf "$work/$pkg"-* "$work/${pkg}_"*
    (cd "$work" && apt-get source -qq "$pkg=$version" >&2) || die "apt-get source $pkg failed"
    dir=$(find "$work" -maxdepth 1 -type d -name "${pkg}-*" ! -name '*.orig' | head -1)
    [ -n "$dir" ] || die "apt-get source $pkg left no source folder in $work"
    touch "$work/.$pkg-unpacked"
    printf '%s\n' "$dir"
}

step "fetching the qt6-base and googletest sources (apt-get source)"
qt_src=$(fetch qt6-base "$qt_version")
gtest_src=$(fetch googletest "$gtest_version")
step_done

# --- Qt ---------------------------------------------------------------------
qt_build=$work/qt-build
step "configuring Qt for $triple"
rm -rf "$qt_build"
mkdir -p "$qt_build"
(
    cd "$qt_build"
    "$qt_src/configure" \
        -prefix "$kit" \
        -xplatform win32-g++ \
        -device-option CROSS_COMPILE=$triple- \
        -qt-host-path /usr \
        -release -opensource -confirm-license \
        -nomake examples -nomake tests \
        -no-pkg-config \
        -no-opengl \
        -no-feature-direct2d -no-feature-directwrite -no-feature-directwrite3 \
        -no-feature-tabletevent \
        -no-feature-sql -no-dbus -no-openssl \
        -no-feature-printsupport \
        -- \
        -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DQT_HOST_PATH=/usr \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
) >"$work/qt-configure.log" 2>&1 || { tail -40 "$work/qt-configure.log" >&2; die "Qt configure failed; see $work/qt-configure.log"; }
step_done

step "building Qt ($jobs jobs)"
cmake --build "$qt_build" --parallel "$jobs" >"$work/qt-build.log" 2>&1 ||
    { tail -40 "$work/qt-build.log" >&2; die "Qt build failed; see $work/qt-build.log"; }
step_done

step "installing Qt into $kit"
cmake --install "$qt_build" >"$work/qt-install.log" 2>&1 ||
    { tail -20 "$work/qt-install.log" >&2; die "Qt install failed; see $work/qt-install.log"; }
step_done

# --- GoogleTest -------------------------------------------------------------
gtest_build=$work/gtest-build
step "building GoogleTest for $triple"
rm -rf "$gtest_build"
{
    cmake -S "$gtest_src" -B "$gtest_build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$kit" \
        -DBUILD_SHARED_LIBS=OFF \
        -DBUILD_GMOCK=ON \
        -DINSTALL_GTEST=ON &&
        cmake --build "$gtest_build" --parallel "$jobs" &&
        cmake --install "$gtest_build"
} >"$work/gtest.log" 2>&1 || { tail -30 "$work/gtest.log" >&2; die "GoogleTest build failed; see $work/gtest.log"; }
step_done

# --- MinGW runtime ------------------------------------------------------------
step "copying the MinGW runtime DLLs into $kit/bin"
gcc_dir=$(mingw_gcc_dir)
for dll in "$gcc_dir/libstdc++-6.dll" "$gcc_dir/libgcc_s_seh-1.dll" "$mingw_lib_dir/libwinpthread-1.dll"; do
    [ -f "$dll" ] || die "missing $dll (package g++-mingw-w64-x86-64-posix)"
    cp "$dll" "$kit/bin/"
done
# The licence texts that go with them and with Qt, for packaging.
mkdir -p "$kit/licenses"
cp -r "$qt_src/LICENSES" "$kit/licenses/qt6-base"
cp "/usr/share/doc/gcc-mingw-w64-base/copyright" "$kit/licenses/mingw-w64-gcc-runtime.copyright" 2>/dev/null || true
cp "/usr/share/doc/mingw-w64-common/copyright" "$kit/licenses/mingw-w64.copyright" 2>/dev/null || true
step_done

total=$((SECONDS - total_start))
{
    printf 'Qt %s, GoogleTest %s, recipe %s\n' "$qt_version" "$gtest_version" "$recipe_hash"
    printf '%s\n' "${times[@]}"
    printf 'total: %ss\n' "$total"
} >"$kit/build-times.txt"
touch "$kit/.complete"
say "Windows kit built in ${total}s: $kit"
printf '%s\n' "$kit"
