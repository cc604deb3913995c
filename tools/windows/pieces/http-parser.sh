# shellcheck shell=bash disable=SC2034,SC2154
# http-parser 2 for libgit2 (which needs it whatever transports it has), as a
# static library. Sourced by tools/windows/build-piece.sh.
piece_source=http-parser
piece_needs=()

piece_build() {
    local src=$1 prefix=$2 work=$3
    step "building http-parser for $triple"
    {
        mkdir -p "$prefix/include" "$prefix/lib" &&
            "$triple-gcc-posix" -O2 -c "$src/http_parser.c" -o "$work/http_parser.o" &&
            "$triple-ar" rcs "$prefix/lib/libhttp_parser.a" "$work/http_parser.o" &&
            cp "$src/http_parser.h" "$prefix/include/"
    } >"$work/http-parser.log" 2>&1 || { tail -30 "$work/http-parser.log" >&2; die "http-parser build failed; see $work/http-parser.log"; }
    mkdir -p "$prefix/licenses"
    cp "$src/debian/copyright" "$prefix/licenses/http-parser.txt"
    step_done
}
