#!/usr/bin/env bash
# The layers of src/, written once: the table below says, for each folder,
# whether Qt may appear in it and which other folders it includes from. It
# is the whole truth, checked both ways:
#   - every include of the project's own headers names its folder
#     ("cli/Failure.h", not "Failure.h"), and that folder is on the line;
#   - no Qt include, and no Qt library, in a folder without Qt;
#   - every folder on a line is included from somewhere in the folder (a
#     line that allows more than the code takes is refused too);
#   - the folder's CMakeLists.txt links exactly the libraries of the folders
#     on its line (qx84r_FOLDER; sim's is qx84r_sim_model).
#   tools/check-layers.sh [SRC_DIR]
set -euo pipefail
src=${1:-$(dirname "$0")/../src}

# folder    Qt   includes from (besides itself and the standard library)
layers='
table       no   -
files       no   table
protocol    no   table
transfer    no   table protocol
link        no   table protocol
fleet       no   table files protocol link
report      no   table transfer fleet
history     no   table files link
sim         no   table files protocol
options     no   -
io          yes  table files protocol transfer link
print       yes  report
cli         yes  table files protocol transfer link report io history fleet print options
app         yes  table files protocol transfer link io fleet report print options
'
# The one header without a folder: the programs' version, made by the build
# from src/Version.h.in.
unfoldered="Version.h"

declare -A may qt
while read -r folder withQt from; do
    [ -n "$folder" ] || continue
    qt[$folder]=$withQt
    may[$folder]=${from/#-/}
done <<<"$layers"

status=0
problem() {
    echo "$1"
    status=1
}

for folder in "${!may[@]}"; do
    [ -d "$src/$folder" ] || problem "src/$folder: in the table of tools/check-layers.sh, but there is no such folder"
done

for dir in "$src"/*/; do
    folder=$(basename "$dir")
    if [ -z "${may[$folder]+set}" ]; then
        problem "src/$folder: a folder without a layer; add it to tools/check-layers.sh"
        continue
    fi
    declare -A used=()
    while IFS= read -r -d '' file; do
        rel=${file#"$src"/}
        while IFS=: read -r line text; do
            if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<(Q[A-Za-z]*)[/\>] ]]; then
                [ "${qt[$folder]}" = yes ] ||
                    problem "src/$rel:$line: Qt include in the Qt-free folder $folder: $text"
            elif [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]*)\" ]]; then
                header=${BASH_REMATCH[1]}
                if [[ " $unfoldered " == *" $header "* ]]; then
                    continue
                elif [[ $header =~ ^([a-z]+)/ && -n "${may[${BASH_REMATCH[1]}]+set}" ]]; then
                    target=${BASH_REMATCH[1]}
                    [ "$target" = "$folder" ] && continue
                    used[$target]=1
                    [[ " ${may[$folder]} " == *" $target "* ]] ||
                        problem "src/$rel:$line: $folder may not include from $target: $text"
                else
                    problem "src/$rel:$line: an include without its folder (\"$folder/...\" or another folder of src/): $text"
                fi
            fi
        done < <(grep -n '#[[:space:]]*include' "$file" || true)
    done < <(find "$dir" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)

    for target in ${may[$folder]}; do
        [ -n "${used[$target]+set}" ] ||
            problem "src/$folder: may include from $target, but nothing in it does; take $target off its line in tools/check-layers.sh"
    done
    unset used

    # The libraries its CMakeLists.txt names, comments left out.
    cmake="$dir/CMakeLists.txt"
    if [ ! -f "$cmake" ]; then
        problem "src/$folder: no CMakeLists.txt"
        continue
    fi
    code=$(sed 's/#.*//' "$cmake")
    declare -A linked=()
    for name in $(grep -oE 'qx84r_[a-z]+' <<<"$code" | sort -u); do
        target=${name#qx84r_}
        [ -n "${may[$target]+set}" ] && [ "$target" != "$folder" ] && linked[$target]=1
    done
    for target in ${may[$folder]}; do
        [ -n "${linked[$target]+set}" ] ||
            problem "src/$folder/CMakeLists.txt: includes from $target but does not link qx84r_$target"
    done
    for target in "${!linked[@]}"; do
        [[ " ${may[$folder]} " == *" $target "* ]] ||
            problem "src/$folder/CMakeLists.txt: links qx84r_$target, which $folder does not include from"
    done
    unset linked
    if [ "${qt[$folder]}" != yes ] && grep -qE 'Qt6::|Qt::' <<<"$code"; then
        problem "src/$folder/CMakeLists.txt: links Qt in the Qt-free folder $folder"
    fi
done
[ $status -eq 0 ] && echo "every folder keeps to its layer"
exit $status
