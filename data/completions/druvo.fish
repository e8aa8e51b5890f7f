# fish completion for druvo: commands in first place, then the options of that command, and the
# group names after -g.

complete -c druvo -f

complete -c druvo -n __fish_use_subcommand -a scan -d 'Scan and display all artifact directories (default)'
complete -c druvo -n __fish_use_subcommand -a s -d 'Scan and display all artifact directories (default)'
complete -c druvo -n __fish_use_subcommand -a clean -d 'Remove all artifact directories'
complete -c druvo -n __fish_use_subcommand -a c -d 'Remove all artifact directories'
complete -c druvo -n __fish_use_subcommand -a clean-old -d 'Remove artifacts older than N days'
complete -c druvo -n __fish_use_subcommand -a co -d 'Remove artifacts older than N days'
complete -c druvo -n __fish_use_subcommand -a help -d 'Show this help'
complete -c druvo -n __fish_use_subcommand -s h -l help -d 'Show this help'
complete -c druvo -n __fish_use_subcommand -s V -l version -d 'Show the version'

complete -c druvo -n "__fish_seen_subcommand_from scan s clean c clean-old co" -s g -l group -x \
    -a 'rust node build caches simulators toolchains' -d 'Keep only the artifacts of one group'
complete -c druvo -n "__fish_seen_subcommand_from clean-old co" -s d -l days -x -d 'Age threshold in days'
complete -c druvo -n "__fish_seen_subcommand_from clean c clean-old co" -s i -l interactive \
    -d 'Pick the folders in a full-screen list first'
complete -c druvo -n "__fish_seen_subcommand_from clean c clean-old co" -s n -l dry-run \
    -d 'Show what would be cleaned without deleting'
complete -c druvo -n "__fish_seen_subcommand_from scan s" -l json -d 'Print one JSON document instead of the table'
complete -c druvo -n "__fish_seen_subcommand_from clean c clean-old co" -l ignore-unknown-keys \
    -d 'Clean although config.toml holds unknown keys'
