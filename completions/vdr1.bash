# bash completion for the programs of the vendor directory. Each program's
# options come from its own --help (bash-completion's _longopt reads them), so
# they are never out of date; the data tool's commands, and each command's
# options, come from the lines of its usage.

_vdr1_tool_commands() {
    vdr1-tool --help 2>/dev/null |
        awk '/^Commands:/ { on = 1; next } on && /^  [a-z]/ { print $1 } on && /^$/ { exit }'
}

# The options listed under COMMAND in the usage.
_vdr1_tool_options() {
    vdr1-tool --help 2>/dev/null |
        awk -v c="$1" '/^Commands:/ { on = 1; next }
            on && $1 == c { mine = 1; next }
            mine && /^      --/ { print $1; next }
            mine { exit }'
}

_vdr1_tool() {
    local cur prev words cword
    _init_completion || return
    if [[ $prev == -C || $prev == --directory ]]; then
        _filedir -d
        return
    fi
    local i command=""
    for ((i = 1; i < cword; i++)); do
        case "${words[i]}" in
        -C | --directory) ((i++)) ;;
        -*) ;;
        *)
            command="${words[i]}"
            break
            ;;
        esac
    done
    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "-C --directory --help --version" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$(_vdr1_tool_commands)" -- "$cur"))
        fi
        return
    fi
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_vdr1_tool_options "$command") --help" -- "$cur"))
        return
    fi
    _filedir
}

complete -F _vdr1_tool vdr1-tool
complete -F _longopt vdr1 vdr1-print vdr1-help vdr1-script vdr1-keys
