#!/usr/bin/env bash
# tools/check-layers.sh against copies of src/, each with one fault put in:
# each fault is refused with its own line, and the untouched copy passes.
#   tests/tools/check-layers-test.sh SCRIPT SRC_DIR
set -uo pipefail
script=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# case NAME EXPECTED FAULT: runs FAULT (a shell command) in a fresh copy of
# src/, then the script; EXPECTED is a line the script must print ("" for
# the untouched copy, which must pass).
case_() {
    local name=$1 expected=$2 fault=$3
    rm -rf "$work/src" && cp -r "$src" "$work/src" || exit 2
    (cd "$work/src" && eval "$fault") || {
        echo "FAIL: $name: the fault could not be put in"
        failures=$((failures + 1))
        return
    }
    local out rc
    out=$(bash "$script" "$work/src" 2>&1)
    rc=$?
    if [ -z "$expected" ]; then
        if [ $rc -ne 0 ] || [ "$out" != "every folder keeps to its layer" ]; then
            echo "FAIL: $name: refused (status $rc):"
            echo "$out"
            failures=$((failures + 1))
        fi
        return
    fi
    if [ $rc -eq 0 ] || ! grep -qxF -- "$expected" <<<"$out"; then
        echo "FAIL: $name: status $rc; expected the line"
        echo "  $expected"
        echo "got:"
        echo "$out"
        failures=$((failures + 1))
    elif [ "$(wc -l <<<"$out")" -ne 1 ]; then
        echo "FAIL: $name: more than the one problem:"
        echo "$out"
        failures=$((failures + 1))
    fi
}

case_ "the tree as it is" "" "true"
case_ "a mention in a comment is no include" "" \
    "sed -i '1a // see #include \"Parse.h\" for the rest' cli/Help.cpp"
case_ "an include without its folder" \
    "src/cli/Help.cpp:2: an include without its folder (\"cli/...\" or another folder of src/): #include \"Parse.h\"" \
    "sed -i '1a #include \"Parse.h\"' cli/Help.cpp"
case_ "a relative include" \
    "src/fleet/Check.cpp:2: an include without its folder (\"fleet/...\" or another folder of src/): #include \"../table/Text.h\"" \
    "sed -i '1a #include \"../table/Text.h\"' fleet/Check.cpp"
case_ "an include of a folder that is no layer" \
    "src/table/Text.cpp:2: an include without its folder (\"table/...\" or another folder of src/): #include \"toml++/toml.h\"" \
    "sed -i '1a #include \"toml++/toml.h\"' table/Text.cpp"
case_ "an include upwards" \
    "src/table/Text.cpp:2: table may not include from io: #include \"io/SerialLink.h\"" \
    "sed -i '1a #include \"io/SerialLink.h\"' table/Text.cpp"
case_ "the Qt-free link pieces taking Qt" \
    "src/link/PortUrl.cpp:2: Qt include in the Qt-free folder link: #include <QString>" \
    "sed -i '1a #include <QString>' link/PortUrl.cpp"
case_ "fleet taking a Qt module header" \
    "src/fleet/Inventory.cpp:2: Qt include in the Qt-free folder fleet: #include <QtCore/QFile>" \
    "sed -i '1a #include <QtCore/QFile>' fleet/Inventory.cpp"
case_ "a folder that no longer includes what its line allows" \
    "src/print: may include from report, but nothing in it does; take report off its line in tools/check-layers.sh" \
    "sed -i '/#include \"report\\//d' print/*.cpp print/*.h"
case_ "a link line without a folder it includes from" \
    "src/print/CMakeLists.txt: includes from report but does not link qx84r_report" \
    "sed -i 's/ qx84r_report / /' print/CMakeLists.txt && ! grep -q 'qx84r_report ' print/CMakeLists.txt"
case_ "a library linked that the folder does not include from" \
    "src/fleet/CMakeLists.txt: links qx84r_io, which fleet does not include from" \
    "echo 'target_link_libraries(qx84r_fleet PRIVATE qx84r_io)' >> fleet/CMakeLists.txt"
case_ "a library named only in a comment is not linked" "" \
    "echo '# (qx84r_io is the Qt layer, above this one)' >> fleet/CMakeLists.txt"
case_ "Qt linked into a Qt-free folder" \
    "src/link/CMakeLists.txt: links Qt in the Qt-free folder link" \
    "echo 'target_link_libraries(qx84r_link PRIVATE Qt6::Core)' >> link/CMakeLists.txt"
case_ "a new folder without a layer" \
    "src/extra: a folder without a layer; add it to tools/check-layers.sh" \
    "mkdir extra && echo '#include \"table/Text.h\"' > extra/Extra.cpp"
case_ "a folder of the table that is gone" \
    "src/history: in the table of tools/check-layers.sh, but there is no such folder" \
    "rm -r history"

[ $failures -eq 0 ] && echo "check-layers: every fault refused, the tree passes"
exit $((failures > 0))
