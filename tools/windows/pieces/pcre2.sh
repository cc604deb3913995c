# shellcheck shell=bash disable=SC2034,SC2154
# PCRE2 (8-bit, no JIT) for libgit2's regular expressions, as a static
# library: its users define PCRE2_STATIC. Sourced by
# tools/windows/build-piece.sh.
piece_source=pcre2
piece_needs=()

piece_build() {
    local src=$1 prefix=$2 work=$3
    local build=$work/pcre2-build
    step "building PCRE2 for $triple"
    rm -rf "$build"
    {
        cmake -S "$src" -B "$build" -G Ninja \
            -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
            -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_INSTALL_PREFIX="$prefix" \
            -DBUILD_SHARED_LIBS=OFF \
            -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_PCRE2_16=OFF -DPCRE2_BUILD_PCRE2_32=OFF \
            -DPCRE2_SUPPORT_JIT=OFF -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF \
            -DPCRE2_SUPPORT_LIBZ=OFF -DPCRE2_SUPPORT_LIBBZ2=OFF -DPCRE2_SUPPORT_LIBREADLINE=OFF \
            -DPCRE2_SUPPORT_LIBEDIT=OFF &&
            cmake --build "$build" --parallel "$jobs" &&
            cmake --install "$build"
    } >"$work/pcre2.log" 2>&1 || { tail -30 "$work/pcre2.log" >&2; die "PCRE2 build failed; see $work/pcre2.log"; }
    mkdir -p "$prefix/licenses"
    cp "$src/debian/copyright" "$prefix/licenses/pcre2.txt"
    step_done
}
