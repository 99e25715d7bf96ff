# fish completion for tessaloom(1).

set -l commands init validate generate spdx

# No file names unless a flag takes one.
complete -c tessaloom -f

# Configuration files (*.yaml, *.yml, *.json) and directories that start
# with the word being completed.
function __tessaloom_config_files
    set -l word (commandline -ct)
    for f in $word*
        if test -d $f
            echo $f/
        else if string match -qr -- '\.(yaml|yml|json)$' $f
            echo $f
        end
    end
end

complete -c tessaloom -n "not __fish_seen_subcommand_from $commands" -a init -d 'Write a starter app configuration'
complete -c tessaloom -n "not __fish_seen_subcommand_from $commands" -a validate -d 'Check an app configuration'
complete -c tessaloom -n "not __fish_seen_subcommand_from $commands" -a generate -d 'Write the packaging files of one target'
complete -c tessaloom -n "not __fish_seen_subcommand_from $commands" -a spdx -d 'Download the SPDX licence lists again'

complete -c tessaloom -n "__fish_seen_subcommand_from init" -l json -d 'Write the starter in JSON'
complete -c tessaloom -n "__fish_seen_subcommand_from init" -l system -d 'Write the system configuration'

complete -c tessaloom -n "__fish_seen_subcommand_from validate generate" -l config -x \
    -a "(__tessaloom_config_files)" -d 'App configuration'
complete -c tessaloom -n "__fish_seen_subcommand_from generate" -l target -x -a "native flatpak" -d 'Packaging target'
complete -c tessaloom -n "__fish_seen_subcommand_from generate" -l dry-run -d 'Render only: no fetch, no build'

complete -c tessaloom -n "__fish_seen_subcommand_from spdx; and not __fish_seen_subcommand_from update" \
    -a update -d 'Download the SPDX licence lists again'
