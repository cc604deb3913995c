# shellcheck shell=bash disable=SC2034,SC2154
# A minimal Qt 6 for Windows: Core, Gui, Widgets, Network, Test, the windows
# platform plugin and the windowsvista style; with the MinGW runtime DLLs in
# its bin folder and the licence texts in its licenses folder, for packaging.
# Sourced by tools/windows/build-piece.sh.
piece_source=qt6-base
piece_needs=(qt6-base-dev qt6-base-dev-tools perl python3)

piece_build() {
    local src=$1 prefix=$2 work=$3
    local build=$work/qt-build
    step "configuring Qt for $triple"
    rm -rf "$build"
    mkdir -p "$build"
    (
        cd "$build"
        "$src/configure" \
            -prefix "$prefix" \
            -xplatform win32-g++ \
            -device-option CROSS_COMPILE="$triple"- \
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
    cmake --build "$build" --parallel "$jobs" >"$work/qt-build.log" 2>&1 ||
        { tail -40 "$work/qt-build.log" >&2; die "Qt build failed; see $work/qt-build.log"; }
    step_done

    step "installing Qt into $prefix"
    cmake --install "$build" >"$work/qt-install.log" 2>&1 ||
        { tail -20 "$work/qt-install.log" >&2; die "Qt install failed; see $work/qt-install.log"; }
    step_done

    # The MinGW runtime the programs load, from the MinGW GCC's own folder
    # whatever its version (the newest */-posix folder, as
    # tools/windows/run-tests.sh finds it).
    step "copying the MinGW runtime DLLs into $prefix/bin"
    local gcc_dirs gcc_dir dll
    gcc_dirs=(/usr/lib/gcc/"$triple"/*-posix)
    gcc_dir=$(printf '%s\n' "${gcc_dirs[@]}" | sort -V | tail -n 1)
    for dll in "$gcc_dir/libstdc++-6.dll" "$gcc_dir/libgcc_s_seh-1.dll" "/usr/$triple/lib/libwinpthread-1.dll"; do
        [ -f "$dll" ] || die "missing $dll (package g++-mingw-w64-x86-64-posix)"
        cp "$dll" "$prefix/bin/"
    done
    mkdir -p "$prefix/licenses"
    cp -r "$src/LICENSES" "$prefix/licenses/qt6-base"
    step_done
}
