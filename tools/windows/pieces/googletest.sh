# shellcheck shell=bash disable=SC2034,SC2154
# GoogleTest and GoogleMock for the Windows test programs, as static
# libraries. Sourced by tools/windows/build-piece.sh.
piece_source=googletest
piece_needs=()

piece_build() {
    local src=$1 prefix=$2 work=$3
    local build=$work/gtest-build
    step "building GoogleTest for $triple"
    rm -rf "$build"
    {
        cmake -S "$src" -B "$build" -G Ninja \
            -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
            -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_INSTALL_PREFIX="$prefix" \
            -DBUILD_SHARED_LIBS=OFF \
            -DBUILD_GMOCK=ON \
            -DINSTALL_GTEST=ON &&
            cmake --build "$build" --parallel "$jobs" &&
            cmake --install "$build"
    } >"$work/gtest.log" 2>&1 || { tail -30 "$work/gtest.log" >&2; die "GoogleTest build failed; see $work/gtest.log"; }
    step_done
}
