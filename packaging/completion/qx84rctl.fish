# fish completion for qx84rctl: commands, their options, the values of
# --unit, serial port names (as `qx84rctl ports` lists them), the inventory's
# controller names after check, backup and history, and file or folder names
# where one is expected.

function __qx84rctl_inventory_names
    set -l inventory
    set -l words (commandline -opc)
    for i in (seq (count $words))
        if test "$words[$i]" = --inventory; and test $i -lt (count $words)
            set inventory $words[(math $i + 1)]
        end
    end
    if test -z "$inventory"
        if set -q QX84R_INVENTORY
            set inventory $QX84R_INVENTORY
        else if set -q XDG_CONFIG_HOME
            set inventory $XDG_CONFIG_HOME/qx84r/controllers.toml
        else
            set inventory $HOME/.config/qx84r/controllers.toml
        end
    end
    test -r "$inventory"; or return
    sed -nE 's/^[[:space:]]*\[[[:space:]]*controllers\.("([^"]*)"|([A-Za-z0-9_-]+))[[:space:]]*\].*/\2\3/p' $inventory
end

function __qx84rctl_ports
    timeout 5 (commandline -opc)[1] ports 2>/dev/null | awk '$1 == "also" { print $2; next } { print $1 }'
end

set -l commands read write apply verify show diff backup ports journal check history sheet
complete -c qx84rctl -f
complete -c qx84rctl -s h -l help -d 'Show the help'
complete -c qx84rctl -s v -l version -d 'Show the version'
complete -c qx84rctl -n "not __fish_seen_subcommand_from $commands" -a read -d 'Read every parameter'
complete -c qx84rctl -n "not __fish_seen_subcommand_from $commands" -a write -d 'Write a parameter file'
complete -c qx84rctl -n "not __fish_seen_subcommand_from $commands" -a apply -d 'Write only the cells that differ'
complete -c qx84rctl -n "not __fish_seen_subcommand_from $commands" -a verify -d 'Compare the controller with a file'
complete -c qx84rctl -n "not __fish_seen_subcommand_from $commands" -a show -d 'Print a parameter file as a table'
complete -c qx84rctl -n "not __fish_seen_subcommand_from $commands" -a diff -d 'Compare two parameter files'
complete -c qx84rctl -n "not __fish_seen_subcommand_from $commands" -a backup -d 'Read several controllers at once'
complete -c qx84rctl -n "not __fish_seen_subcommand_from $commands" -a ports -d 'List the serial ports'
complete -c qx84rctl -n "not __fish_seen_subcommand_from $commands" -a journal -d 'Show the journal of writes'
complete -c qx84rctl -n "not __fish_seen_subcommand_from $commands" -a check -d 'Compare controllers with their approved files'
complete -c qx84rctl -n "not __fish_seen_subcommand_from $commands" -a history -d 'What changed on a controller'
complete -c qx84rctl -n "not __fish_seen_subcommand_from $commands" -a sheet -d 'A parameter sheet as a PDF'

# The line to the controller.
set -l link read write apply verify
complete -c qx84rctl -n "__fish_seen_subcommand_from $link journal" -l port -x -a '(__qx84rctl_ports)' -d 'Serial port or socket:// rfc2217:// URL'
complete -c qx84rctl -n "__fish_seen_subcommand_from $link" -l simulate -d 'Talk to a simulated controller'
complete -c qx84rctl -n "__fish_seen_subcommand_from $link backup check sheet" -l timeout -x -d 'Longest wait for each reply (ms)'
complete -c qx84rctl -n "__fish_seen_subcommand_from $link" -l trace -r -F -d 'Write every line on the wire to FILE'
complete -c qx84rctl -n "__fish_seen_subcommand_from read backup" -l unit -x -a 'code pps' -d 'Form of the speeds'
complete -c qx84rctl -n "__fish_seen_subcommand_from read" -s o -l output -r -F -d 'Write the parameter file to FILE'
complete -c qx84rctl -n "__fish_seen_subcommand_from sheet" -s o -l output -r -F -d 'Write the PDF to FILE'
complete -c qx84rctl -n "__fish_seen_subcommand_from sheet" -l controller -x -a '(__qx84rctl_inventory_names)' -d 'Read the inventory\'s controller NAME'
complete -c qx84rctl -n "__fish_seen_subcommand_from write" -l verify -d 'Read everything back'
complete -c qx84rctl -n "__fish_seen_subcommand_from apply" -l dry-run -d 'List the cells that differ, write nothing'
complete -c qx84rctl -n "__fish_seen_subcommand_from write apply" -l no-journal -d 'Add nothing to the journal'
complete -c qx84rctl -n "__fish_seen_subcommand_from write apply verify show diff sheet" -F
complete -c qx84rctl -n "__fish_seen_subcommand_from backup" -l to -x -a '(__fish_complete_directories)' -d 'Save the files in DIR'
complete -c qx84rctl -n "__fish_seen_subcommand_from backup history" -l history -x -a '(__fish_complete_directories)' -d 'The git history folder'
complete -c qx84rctl -n "__fish_seen_subcommand_from backup check sheet" -l inventory -r -F -d 'The inventory of controllers'
complete -c qx84rctl -n "__fish_seen_subcommand_from backup check" -l metrics -r -F -d 'Write metrics to FILE'
complete -c qx84rctl -n "__fish_seen_subcommand_from backup check" -l tag -x -d 'Only controllers tagged TAG'
complete -c qx84rctl -n "__fish_seen_subcommand_from backup check" -l jobs -x -d 'Read at most N controllers at once'
complete -c qx84rctl -n "__fish_seen_subcommand_from show diff verify apply backup ports check history journal" -l json -d 'Print JSON'
complete -c qx84rctl -n "__fish_seen_subcommand_from journal" -l since -x -d 'Entries from DATE on'
complete -c qx84rctl -n "__fish_seen_subcommand_from check backup history" -a '(__qx84rctl_inventory_names)' -d 'Controller'
