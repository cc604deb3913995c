# fish completion for qx84rctl: commands, their options, the values of
# --unit, serial port names (as `qx84rctl ports` lists them), the inventory's
# controller names after check, backup, history, restore and approve, and file or folder names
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

set -l commands read write apply verify show diff backup ports journal check history sheet restore approve inventory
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
complete -c qx84rctl -n "not __fish_seen_subcommand_from $commands" -a restore -d 'Put a version of the history back on a controller'
complete -c qx84rctl -n "not __fish_seen_subcommand_from $commands" -a approve -d 'Make a backed-up version the golden file'
complete -c qx84rctl -n "not __fish_seen_subcommand_from $commands" -a inventory -d 'Check an inventory'

# The line to the controller.
set -l link read write apply verify
complete -c qx84rctl -n "__fish_seen_subcommand_from $link journal" -l port -x -a '(__qx84rctl_ports)' -d 'Serial port or socket:// rfc2217:// URL'
complete -c qx84rctl -n "__fish_seen_subcommand_from $link" -l simulate -d 'Talk to a simulated controller'
complete -c qx84rctl -n "__fish_seen_subcommand_from $link backup check sheet restore" -l timeout -x -d 'Longest wait for each reply (ms)'
complete -c qx84rctl -n "__fish_seen_subcommand_from $link" -l trace -r -F -d 'Write every line on the wire to FILE'
complete -c qx84rctl -n "__fish_seen_subcommand_from read backup" -l unit -x -a 'code pps' -d 'Form of the speeds'
complete -c qx84rctl -n "__fish_seen_subcommand_from read" -s o -l output -r -F -d 'Write the parameter file to FILE'
complete -c qx84rctl -n "__fish_seen_subcommand_from sheet" -s o -l output -r -F -d 'Write the PDF to FILE'
complete -c qx84rctl -n "__fish_seen_subcommand_from sheet" -l controller -x -a '(__qx84rctl_inventory_names)' -d 'Read the inventory\'s controller NAME'
complete -c qx84rctl -n "__fish_seen_subcommand_from write" -l verify -d 'Read everything back'
complete -c qx84rctl -n "__fish_seen_subcommand_from apply check restore" -l dry-run -d 'List the cells that differ, write nothing'
complete -c qx84rctl -n "__fish_seen_subcommand_from write apply check restore" -l no-journal -d 'Add nothing to the journal'
complete -c qx84rctl -n "__fish_seen_subcommand_from check" -l fix -d 'Write the golden cells that differ, and read them back'
complete -c qx84rctl -n "__fish_seen_subcommand_from check restore" -l yes -d 'Write without asking'
complete -c qx84rctl -n "__fish_seen_subcommand_from restore" -l at -x -d 'The version of COMMIT or DATE'
complete -c qx84rctl -n "__fish_seen_subcommand_from approve" -l from -x -d 'The version of COMMIT'
complete -c qx84rctl -n "__fish_seen_subcommand_from history" -l show -x -d 'Print the version of COMMIT'
complete -c qx84rctl -n "__fish_seen_subcommand_from history" -l diff -x -d 'The cells that differ from A to B'
complete -c qx84rctl -n "__fish_seen_subcommand_from inventory; and not __fish_seen_subcommand_from check" -a check -d 'Check an inventory'
complete -c qx84rctl -n "__fish_seen_subcommand_from inventory; and __fish_seen_subcommand_from check" -F
complete -c qx84rctl -n "__fish_seen_subcommand_from write apply verify show diff sheet" -F
complete -c qx84rctl -n "__fish_seen_subcommand_from backup" -l to -x -a '(__fish_complete_directories)' -d 'Save the files in DIR'
complete -c qx84rctl -n "__fish_seen_subcommand_from backup history check restore approve" -l history -x -a '(__fish_complete_directories)' -d 'The git history folder'
complete -c qx84rctl -n "__fish_seen_subcommand_from backup check sheet restore approve" -l inventory -r -F -d 'The inventory of controllers'
complete -c qx84rctl -n "__fish_seen_subcommand_from backup" -l push -x -d 'Push the history to REMOTE'
complete -c qx84rctl -n "__fish_seen_subcommand_from backup check" -l metrics -r -F -d 'Write metrics to FILE'
complete -c qx84rctl -n "__fish_seen_subcommand_from backup check" -l tag -x -d 'Only controllers tagged TAG'
complete -c qx84rctl -n "__fish_seen_subcommand_from backup check" -l jobs -x -d 'Read at most N controllers at once'
complete -c qx84rctl -n "__fish_seen_subcommand_from show diff verify apply backup ports check history journal restore inventory" -l json -d 'Print JSON'
complete -c qx84rctl -n "__fish_seen_subcommand_from journal" -l since -x -d 'Entries from DATE on'
complete -c qx84rctl -n "__fish_seen_subcommand_from check backup history restore approve" -a '(__qx84rctl_inventory_names)' -d 'Controller'
