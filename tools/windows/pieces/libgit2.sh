# shellcheck shell=bash disable=SC2034,SC2154
# libgit2 for qx84rctl's backup history, as a static library without any
# network transport feature (no HTTPS, SSH, NTLM or WinHTTP): the history is
# local. The Debian source carries no bundled dependencies; zlib,
# http-parser and PCRE2 are pieces of their own (built here first when
# missing) that qx84rctl links too. Sourced by tools/windows/build-piece.sh.
piece_source=libgit2
piece_needs=()

piece_build() {
    local src=$1 prefix=$2 work=$3
    local build=$work/libgit2-build deps="" dep dir
    for dep in zlib http-parser pcre2; do
        dir=$("$here/build-piece.sh" "$dep") || die "the piece $dep, which libgit2 needs, failed"
        deps+="${deps:+;}$dir"
    done
    step "building libgit2 for $triple"
    rm -rf "$build"
    {
        cmake -S "$src" -B "$build" -G Ninja \
            -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
            -DCMAKE_PREFIX_PATH="$deps" \
            -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_INSTALL_PREFIX="$prefix" \
            -DCMAKE_C_FLAGS=-DPCRE2_STATIC \
            -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTS=OFF -DBUILD_CLI=OFF -DBUILD_EXAMPLES=OFF \
            -DUSE_HTTPS=OFF -DUSE_SSH=OFF -DUSE_NTLMCLIENT=OFF -DUSE_WINHTTP=OFF -DUSE_GSSAPI=OFF \
            -DUSE_HTTP_PARSER=system -DREGEX_BACKEND=pcre2 -DUSE_BUNDLED_ZLIB=OFF \
            -DUSE_SHA1=CollisionDetection -DUSE_SHA256=Builtin &&
            cmake --build "$build" --parallel "$jobs" &&
            cmake --install "$build"
    } >"$work/libgit2.log" 2>&1 || { tail -30 "$work/libgit2.log" >&2; die "libgit2 build failed; see $work/libgit2.log"; }
    mkdir -p "$prefix/licenses"
    cp "$src/COPYING" "$prefix/licenses/libgit2.txt"
    step_done
}
