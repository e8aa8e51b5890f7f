# bash completion for druvo                                      -*- shell-script -*-
# Commands in first place, then the options of that command, and the group names after -g.

_druvo() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    local commands="scan s clean c clean-old co help -h --help --version -V"
    local groups="rust node build caches simulators toolchains"
    local options=""

    if ((COMP_CWORD == 1)); then
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        return
    fi
    case $prev in
        -g | --group)
            COMPREPLY=($(compgen -W "$groups" -- "$cur"))
            return
            ;;
        -d | --days)
            COMPREPLY=()
            return
            ;;
    esac
    case ${COMP_WORDS[1]} in
        scan | s) options="-g --group --json" ;;
        clean | c) options="-g --group -i --interactive -n --dry-run --ignore-unknown-keys" ;;
        clean-old | co) options="-g --group -d --days -i --interactive -n --dry-run --ignore-unknown-keys" ;;
    esac
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
}
complete -F _druvo druvo
