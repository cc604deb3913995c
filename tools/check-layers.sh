#!/usr/bin/env bash
# Checks that each folder of src/ keeps to its layer: no Qt include in the
# Qt-free folders, and no include of a folder above it.
#   tools/check-layers.sh [SRC_DIR]
set -euo pipefail
src=${1:-$(dirname "$0")/../src}

# folder: the folders it may include from (besides the standard library).
declare -A may=(
    [table]="table"
    [files]="table files"
    [protocol]="table protocol"
    [transfer]="table protocol transfer"
    [report]="table files protocol transfer fleet report"
    [io]="table files protocol io"
    [sim]="table files protocol sim"
    [history]="table files history"
    [fleet]="table files protocol transfer fleet"
    [print]="table fleet report print"
    [options]="options"
    [cli]="table files protocol transfer report io history fleet print options cli"
    [app]="table files protocol transfer io fleet report print options app"
)
qt_free="table files protocol transfer report sim history fleet options"

status=0
for dir in "$src"/*/; do
    folder=$(basename "$dir")
    if [ -z "${may[$folder]+set}" ]; then
        echo "src/$folder: a folder without a layer; add it to tools/check-layers.sh"
        status=1
        continue
    fi
    while IFS= read -r -d '' file; do
        rel=${file#"$src"/}
        while IFS=: read -r line text; do
            if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<(Q[A-Za-z]*)[/\>] ]]; then
                if [[ " $qt_free " == *" $folder "* ]]; then
                    echo "src/$rel:$line: Qt include in the Qt-free folder $folder: $text"
                    status=1
                fi
            elif [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([a-z]+)/ ]]; then
                target=${BASH_REMATCH[1]}
                if [[ " ${may[$folder]} " != *" $target "* ]]; then
                    echo "src/$rel:$line: $folder may not include from $target: $text"
                    status=1
                fi
            fi
        done < <(grep -n '#[[:space:]]*include' "$file" || true)
    done < <(find "$dir" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
done
[ $status -eq 0 ] && echo "every folder keeps to its layer"
exit $status
