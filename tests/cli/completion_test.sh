#!/usr/bin/env bash
# Drives the bash completion of qx84rctl as bash does: COMP_WORDS and
# COMP_CWORD set, the completion function called, COMPREPLY checked. Also
# checks that every command and long option qx84rctl's --help names is known
# to the bash, zsh and fish completions.
#   completion_test.sh QX84RCTL COMPLETION_DIR
set -uo pipefail
qx84rctl=$(readlink -f "$1")
dir=$(readlink -f "$2")
failures=0
fail() { printf 'FAIL: %s\n' "$*"; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# bash-completion's helpers (_filedir) when the system has them, as in a shell.
if [ -r /usr/share/bash-completion/bash_completion ]; then
    # shellcheck source=/dev/null
    . /usr/share/bash-completion/bash_completion
fi
# shellcheck source=/dev/null
. "$dir/qx84rctl.bash"
[ "$(complete -p qx84rctl 2>/dev/null)" = "complete -F _qx84rctl qx84rctl" ] ||
    fail "the completion is not registered for qx84rctl"

# A stand-in for the program where the completion asks it for its ports.
cat >"$work/qx84rctl" <<'STUB'
#!/bin/sh
[ "$1" = ports ] && printf '/dev/ttyUSB0  FT232R USB UART, FTDI, serial number A1\n  also /dev/serial/by-id/usb-FTDI_A1-if00-port0 (the same after a re-plug)\n/dev/ttyS0\n'
STUB
chmod +x "$work/qx84rctl"

mkdir -p "$work/files/sub" "$work/config/qx84r"
: >"$work/files/press.txt"
: >"$work/files/lathe.txt"
cat >"$work/config/qx84r/controllers.toml" <<'TOML'
# the default inventory
[controllers.press-1]
port = "rfc2217://ts-hall2:7001"
[ controllers."lathe.7" ]
port = "/dev/ttyUSB3"
[other]
x = 1
TOML
printf '[controllers.mill-4]\nport = "/dev/ttyS1"\n' >"$work/other.toml"

# complete LINE: COMPREPLY for the last word of LINE (a trailing space starts
# a new, empty word), sorted, one line.
complete_line() {
    local line=$1
    read -r -a COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_WORDS[0]=$work/qx84rctl
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    _qx84rctl qx84rctl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

export XDG_CONFIG_HOME=$work/config
unset QX84R_INVENTORY
cd "$work/files" || exit 2

# line | what COMPREPLY must be
cases=(
    "qx84rctl |apply approve backup check diff history inventory journal ports read restore sheet show verify write"
    "qx84rctl re|read restore"
    "qx84rctl --|--help --version"
    "qx84rctl read --u|--unit"
    "qx84rctl read --unit |code pps"
    "qx84rctl --timeout 500 read --unit p|pps"
    "qx84rctl write --|--no-journal --port --simulate --timeout --trace --verify"
    "qx84rctl apply --d|--dry-run"
    "qx84rctl read --port |/dev/serial/by-id/usb-FTDI_A1-if00-port0 /dev/ttyS0 /dev/ttyUSB0"
    "qx84rctl journal --port /dev/ttyU|/dev/ttyUSB0"
    "qx84rctl show |lathe.txt press.txt sub"
    "qx84rctl diff press.txt l|lathe.txt"
    "qx84rctl check |lathe.7 press-1"
    "qx84rctl check p|press-1"
    "qx84rctl backup --inventory $work/other.toml |mill-4"
    "qx84rctl history --history sub l|lathe.7"
    "qx84rctl backup --to |sub"
    "qx84rctl ports |"
    "qx84rctl ports --|--json"
    "qx84rctl verify --|--json --port --simulate --timeout --trace"
    "qx84rctl check --|--dry-run --fix --history --inventory --jobs --json --metrics --no-journal --tag --timeout --yes"
    "qx84rctl restore |lathe.7 press-1"
    "qx84rctl restore press-1 --at HEAD~1 --y|--yes"
    "qx84rctl approve --from 4be1c0a p|press-1"
    "qx84rctl history press-1 --show |"
    "qx84rctl inventory |check"
    "qx84rctl inventory check |sub"
    "qx84rctl sheet --controller |lathe.7 press-1"
    "qx84rctl sheet --controller p|press-1"
    "qx84rctl sheet |lathe.txt press.txt sub"
    "qx84rctl sheet --controller press-1 -o l|lathe.txt"
)
for entry in "${cases[@]}"; do
    line=${entry%%|*}
    want=${entry#*|}
    got=$(complete_line "$line")
    [ "$got" = "$want" ] || fail "'$line': got '$got', want '$want'"
done

# $QX84R_INVENTORY stands in for the default inventory.
QX84R_INVENTORY=$work/other.toml
export QX84R_INVENTORY
got=$(complete_line "qx84rctl check ")
[ "$got" = mill-4 ] || fail "with QX84R_INVENTORY: got '$got', want 'mill-4'"
unset QX84R_INVENTORY

# No inventory at all: nothing offered, nothing printed.
XDG_CONFIG_HOME=$work/none
got=$(complete_line "qx84rctl check " 2>&1)
[ -z "$got" ] || fail "without an inventory: got '$got', want nothing"
export XDG_CONFIG_HOME=$work/config

# Every command and long option of --help is known to each completion.
help=$("$qx84rctl" --help 2>/dev/null)
commands=$(printf '%s\n' "$help" | sed -n '/^Arguments:/,/^Commands:/p' |
    grep -oE '\b(read|write|apply|verify|show|diff|backup|ports|journal|check|history|[a-z]+)\b' |
    grep -vxE 'command|or|below|arguments|commands' | sort -u)
options=$(printf '%s\n' "$help" | sed -n '/^Options:/,/^Arguments:/p' | grep -oE -- '--[a-z][a-z-]*' |
    grep -vxE -- '--help-all' | sort -u)
[ -n "$commands" ] && [ -n "$options" ] || fail "could not read the commands and options of $qx84rctl --help"
for file in qx84rctl.bash _qx84rctl qx84rctl.fish; do
    for word in $commands; do
        grep -qE "(^|[^a-z-])$word([^a-z-]|$)" "$dir/$file" || fail "$file does not know the command $word"
    done
    for option in $options; do
        case $file in
            qx84rctl.fish) pattern="-l ${option#--}( |$)" ;;
            *) pattern="(^|[^a-z-])$option([^a-z-]|$)" ;;
        esac
        grep -qE -- "$pattern" "$dir/$file" || fail "$file does not know the option $option"
    done
done

# The other shells' own syntax checks, where they are installed.
if command -v zsh >/dev/null; then zsh -n "$dir/_qx84rctl" || fail "_qx84rctl: zsh -n failed"; fi
if command -v fish >/dev/null; then fish -n "$dir/qx84rctl.fish" || fail "qx84rctl.fish: fish -n failed"; fi

if [ "$failures" -ne 0 ]; then
    printf '%d failure(s)\n' "$failures"
    exit 1
fi
echo "completion: all cases pass"
