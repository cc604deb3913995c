#!/usr/bin/env bash
# Checks that a folder of Windows programs is complete: every DLL that one of
# its .exe or .dll files imports is either in the folder (or the subfolder
# given with it) or a DLL that Windows itself provides. Wine's own build of the
# Windows system DLLs serves as the list of those.
#   tools/windows/check-dlls.sh FOLDER
set -euo pipefail

folder=${1:?usage: check-dlls.sh FOLDER}
objdump=x86_64-w64-mingw32-objdump
system_dir=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows

[ -d "$system_dir" ] || { echo "check-dlls: $system_dir is missing (package wine64)" >&2; exit 1; }

declare -A shipped=()
while IFS= read -r -d '' f; do
    shipped[$(basename "${f,,}")]=1
done < <(find "$folder" -type f \( -iname '*.dll' -o -iname '*.exe' \) -print0)

status=0
while IFS= read -r -d '' f; do
    while read -r dll; do
        dll=${dll,,}
        [ -n "${shipped[$dll]+set}" ] && continue
        [ -f "$system_dir/$dll" ] && continue
        case $dll in api-ms-win-* | ext-ms-win-*) continue ;; esac
        echo "check-dlls: ${f#"$folder"/} needs $dll, which is neither shipped nor part of Windows" >&2
        status=1
    done < <("$objdump" -p "$f" | sed -n 's/^[[:space:]]*DLL Name: //p')
done < <(find "$folder" -type f \( -iname '*.dll' -o -iname '*.exe' \) -print0)
exit $status
