# bash completion for qx84rctl                                 -*- shell-script -*-
# shellcheck disable=SC2207  # COMPREPLY=($(compgen ...)) is how completions fill it
# Commands, their options, the values of --unit, serial port names (as
# `qx84rctl ports` lists them), the inventory's controller names after
# check, backup, history, restore, approve and sheet --controller, and file or folder names
# where one is expected.

# The controller names of the inventory in use: --inventory FILE on the line,
# else $QX84R_INVENTORY, else controllers.toml in the configuration folder.
_qx84rctl_inventory_names() {
    local inventory="" i
    for ((i = 1; i < ${#COMP_WORDS[@]} - 1; i++)); do
        case ${COMP_WORDS[i]} in
            --inventory) inventory=${COMP_WORDS[i + 1]} ;;
            --inventory=*) inventory=${COMP_WORDS[i]#--inventory=} ;;
        esac
    done
    [ -n "$inventory" ] || inventory=${QX84R_INVENTORY:-${XDG_CONFIG_HOME:-$HOME/.config}/qx84r/controllers.toml}
    inventory=${inventory/#\~/$HOME}
    [ -r "$inventory" ] || return 0
    # [controllers.NAME] or [controllers."NAME"]
    sed -nE 's/^[[:space:]]*\[[[:space:]]*controllers\.("([^"]*)"|([A-Za-z0-9_-]+))[[:space:]]*\].*/\2\3/p' "$inventory"
}

# The port names of `qx84rctl ports`: its first column.
_qx84rctl_ports() {
    timeout 5 "${COMP_WORDS[0]}" ports 2>/dev/null | awk '$1 == "also" { print $2; next } { print $1 }'
}

_qx84rctl_files() {
    if declare -F _filedir >/dev/null; then
        _filedir "$@"
    else
        local IFS=$'\n'
        if [ "${1-}" = -d ]; then
            COMPREPLY+=($(compgen -d -- "$cur"))
        else
            COMPREPLY+=($(compgen -f -- "$cur"))
        fi
    fi
}

_qx84rctl() {
    local cur prev
    COMPREPLY=()
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}

    local commands="read write apply verify show diff backup ports journal check history sheet restore approve inventory"
    local link="--port --simulate --timeout --trace"
    local -A options=(
        [read]="$link --unit -o --output"
        [write]="$link --verify --no-journal"
        [apply]="$link --dry-run --no-journal --json"
        [verify]="$link --json"
        [show]="--json"
        [diff]="--json"
        [backup]="--to --history --push --inventory --tag --jobs --metrics --unit --timeout --json"
        [ports]="--json"
        [journal]="--since --port --json"
        [check]="--inventory --tag --jobs --json --metrics --timeout --fix --dry-run --yes --history --no-journal"
        [history]="--history --json --show --diff"
        [restore]="--at --history --inventory --timeout --dry-run --yes --no-journal --json"
        [approve]="--from --history --inventory"
        [inventory]="--json"
        [sheet]="--controller --inventory --timeout -o --output"
    )

    # The value of an option that takes one.
    case $prev in
        --unit) COMPREPLY=($(compgen -W "code pps" -- "$cur")); return 0 ;;
        --port) COMPREPLY=($(compgen -W "$(_qx84rctl_ports)" -- "$cur")); return 0 ;;
        -o | --output | --trace | --metrics) _qx84rctl_files; return 0 ;;
        --inventory) _qx84rctl_files '@(toml)'; return 0 ;;
        --to | --history) _qx84rctl_files -d; return 0 ;;
        --timeout | --since | --at | --from | --show | --diff | --push | --tag | --jobs) return 0 ;;
        --controller) COMPREPLY=($(compgen -W "$(_qx84rctl_inventory_names)" -- "$cur")); return 0 ;;
    esac

    # The command: the first word that is neither an option nor its value.
    local command="" i word
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
            --port | --timeout | --unit | -o | --output | --trace | --since | --to | \
                --history | --push | --inventory | --metrics | --controller | --at | --from | --show | \
                --diff | --tag | --jobs) ((i++)) ;;
            -*) ;;
            *) command=$word; break ;;
        esac
    done

    if [ -z "$command" ]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--help --version" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        fi
        return 0
    fi
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "${options[$command]-}" -- "$cur"))
        return 0
    fi
    case $command in
        write | apply | verify | show | diff | sheet) _qx84rctl_files ;;
        check | backup | history | restore | approve)
            COMPREPLY=($(compgen -W "$(_qx84rctl_inventory_names)" -- "$cur")) ;;
        inventory)
            # inventory check [FILE]
            if [ "$prev" = inventory ]; then
                COMPREPLY=($(compgen -W "check" -- "$cur"))
            else
                _qx84rctl_files '@(toml)'
            fi ;;
    esac
    return 0
}
complete -F _qx84rctl qx84rctl
