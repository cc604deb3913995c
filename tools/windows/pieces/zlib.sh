# shellcheck shell=bash disable=SC2034,SC2154
# zlib for libgit2, as a static library (libz.a) of zlib's own sources (the
# Debian source has no MinGW makefile). Sourced by
# tools/windows/build-piece.sh.
piece_source=zlib
piece_needs=()

piece_build() {
    local src=$1 prefix=$2 work=$3
    local objects=$work/zlib-objects f
    step "building zlib for $triple"
    rm -rf "$objects"
    mkdir -p "$objects" "$prefix/include" "$prefix/lib" "$prefix/licenses"
    (
        for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast \
                 inflate inftrees trees uncompr zutil; do
            "$triple-gcc-posix" -O2 -c "$src/$f.c" -o "$objects/$f.o" || exit 1
        done
        "$triple-ar" rcs "$prefix/lib/libz.a" "$objects"/*.o &&
            cp "$src/zlib.h" "$src/zconf.h" "$prefix/include/"
    ) >"$work/zlib.log" 2>&1 || { tail -30 "$work/zlib.log" >&2; die "zlib build failed; see $work/zlib.log"; }
    cp "$src/debian/copyright" "$prefix/licenses/zlib.txt"
    step_done
}
