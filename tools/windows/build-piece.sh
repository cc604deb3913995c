#!/usr/bin/env bash
# Builds one piece of the Windows kit the cross build links against, from
# Debian's own source package, with MinGW-w64, and prints the folder it was
# installed into (its prefix) on stdout; progress goes to stderr.
#   tools/windows/build-piece.sh PIECE
# PIECE names a recipe in tools/windows/pieces/PIECE.sh (qt6-base, googletest,
# ...). Each piece is cached on its own in
#   ${QX84R_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/qx84r/windows}/PIECE-<source version>-<recipe hash>
# and reused as long as <prefix>/.complete exists. The recipe hash covers the
# piece's recipe and the toolchain file, so changing one piece's recipe
# rebuilds that piece alone.
#
# apt-get source runs with a private configuration in the cache (a deb-src
# copy of the system's Debian entries, its own package lists), so the
# system's apt sources are read, never changed.
set -euo pipefail

say() { printf 'dev: %s\n' "$*" >&2; }
die() { say "$*"; exit 1; }

[ $# -eq 1 ] || die "usage: $0 PIECE"
piece=$1
here=$(cd "$(dirname "$(readlink -f "$0")")" && pwd)
repo=$(cd "$here/../.." && pwd)
recipe=$here/pieces/$piece.sh
[ -f "$recipe" ] || die "no recipe for the Windows piece '$piece' ($recipe)"

# Used by the recipes:
# shellcheck disable=SC2034
toolchain=$repo/cmake/mingw-w64-x86_64.cmake
# shellcheck disable=SC2034
jobs=${QX84R_JOBS:-$(nproc 2>/dev/null || echo 2)}
# shellcheck disable=SC2034
triple=x86_64-w64-mingw32
cache=${QX84R_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/qx84r/windows}

# What a recipe sets and defines: piece_source (the Debian source package),
# piece_needs (Debian packages its build takes besides the common ones) and
# piece_build SOURCE_DIR PREFIX WORK_DIR. It may call step/step_done and use
# $toolchain, $jobs and $triple.
piece_source=
piece_needs=()
# shellcheck source=/dev/null
. "$recipe"
[ -n "$piece_source" ] || die "$recipe sets no piece_source"
declare -F piece_build >/dev/null || die "$recipe defines no piece_build"

step_start=0
times=()
step() { step_name=$1; step_start=$SECONDS; say "$piece: $1"; }
step_done() {
    local took=$((SECONDS - step_start))
    say "$piece: $step_name: done in ${took}s"
    times+=("$step_name: ${took}s")
}

# --- Debian packages ------------------------------------------------------
needed=(g++-mingw-w64-x86-64-posix dpkg-dev cmake ninja-build "${piece_needs[@]}")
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

# --- a private apt for apt-get source ----------------------------------------
apt_dir=$cache/apt
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list"
          -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
          -o "Dir::State::Lists=$apt_dir/lists"
          -o "Dir::Cache=$apt_dir/cache"
          -o "APT::Sandbox::User=$(id -un)")

# The system's Debian entries, each turned into a deb-src entry of the same
# mirror, suite and components (one-line and deb822 files alike).
write_private_sources() {
    rm -rf "$apt_dir/sources.list.d"
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    : >"$apt_dir/sources.list"
    local f
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        sed -nE 's/^[[:space:]]*deb([[:space:]]+)/deb-src\1/p' "$f" >>"$apt_dir/sources.list"
    done
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        sed -E 's/^([[:space:]]*Types:[[:space:]]*).*$/\1deb-src/' "$f" \
            >"$apt_dir/sources.list.d/$(basename "$f")"
    done
    grep -Eqs '^[[:space:]]*(deb-src|Types:)' "$apt_dir/sources.list" "$apt_dir"/sources.list.d/*.sources ||
        die "the system's apt sources name no Debian mirror to take the source packages from"
}

# Package lists younger than a day are used as they are.
fresh_lists() {
    [ -n "$(find "$apt_dir/lists" -maxdepth 1 -name '*Sources*' -mmin -1440 2>/dev/null | head -1)" ]
}
update_lists() {
    say "updating the source package lists in $apt_dir"
    write_private_sources
    apt-get "${apt_opts[@]}" update -qq >&2 || die "apt-get update of the source package lists failed; check the network"
}
fresh_lists || update_lists

# The source versions the lists offer, newest first. The newest is taken
# when it can be fetched; a mirror may list a security update whose files it
# does not hold (404), and then the next older version is taken.
src_versions() {
    apt-cache "${apt_opts[@]}" showsrc "$1" 2>/dev/null |
        sed -nE 's/^Version: (.*)$/\1/p' | sort -urV
}
mapfile -t versions < <(src_versions "$piece_source")
[ ${#versions[@]} -gt 0 ] || die "apt-get source cannot find $piece_source in the Debian source lists"

recipe_hash=$(cat "$recipe" "$toolchain" | sha256sum | cut -c1-10)
# A version's folders: $cache/$piece-<version without its epoch>-<recipe hash>.
folder_of() { printf '%s/%s-%s-%s' "$cache" "$piece" "${1#*:}" "$recipe_hash"; }

for version in "${versions[@]}"; do
    prefix=$(folder_of "$version")
    if [ -f "$prefix/.complete" ]; then
        say "$piece ready: $prefix"
        printf '%s\n' "$prefix"
        exit 0
    fi
done

total_start=$SECONDS

# --- the source ---------------------------------------------------------------
src=
for version in "${versions[@]}"; do
    prefix=$(folder_of "$version")
    work=$prefix.work
    step "fetching the $piece_source $version source (apt-get source)"
    mkdir -p "$work"
    src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "${piece_source}-*" ! -name '*.orig' | head -1)
    if [ -n "$src" ] && [ -f "$work/.unpacked" ]; then
        step_done
        break
    fi
    rm -rf "$work/$piece_source"-* "$work/${piece_source}_"* "$work/.unpacked"
    if (cd "$work" && apt-get "${apt_opts[@]}" source -qq "$piece_source=$version" >&2); then
        src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "${piece_source}-*" ! -name '*.orig' | head -1)
        [ -n "$src" ] || die "apt-get source $piece_source left no source folder in $work"
        touch "$work/.unpacked"
        step_done
        break
    fi
    say "apt-get source $piece_source=$version failed; trying the version before it"
    rm -rf "$work"
    src=
done
[ -n "$src" ] || die "no version of $piece_source could be fetched (${versions[*]})"

say "building $piece $version for Windows into $prefix"
say "work folder: $work"
rm -rf "$prefix"
mkdir -p "$prefix"

piece_build "$src" "$prefix" "$work"

total=$((SECONDS - total_start))
{
    printf '%s %s, recipe %s\n' "$piece_source" "$version" "$recipe_hash"
    printf '%s\n' "${times[@]}"
    printf 'total: %ss\n' "$total"
} >"$prefix/build-times.txt"
touch "$prefix/.complete"
say "$piece built in ${total}s: $prefix"
printf '%s\n' "$prefix"
