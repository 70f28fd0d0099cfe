# Bash completion for qz: its commands, each command's options, and .qz files where a file goes.

# Adds compgen's words to COMPREPLY, one a line, so that names with blanks stay whole.
_qz_add() {
    mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen "$@")
}

_qz() {
    local current=${COMP_WORDS[COMP_CWORD]}
    local previous=${COMP_WORDS[COMP_CWORD-1]}
    local options
    COMPREPLY=()

    # A number follows these; there is nothing to offer.
    case $previous in
        --max-steps|--max-memory|--wait) return 0 ;;
    esac

    if [ "$COMP_CWORD" -eq 1 ]; then
        if [[ $current == -* ]]; then
            _qz_add -W "-h --help --version" -- "$current"
        else
            _qz_add -W "run build debug eval test lsp dap" -- "$current"
            _qz_add -f -X '!*.qz' -- "$current"
            _qz_add -d -- "$current"
        fi
        return 0
    fi

    case ${COMP_WORDS[1]} in
        run|*.qz)
            options="-h --help --crlf --tokens --syntax --no-warnings --listing --trace --unbuffered -q --quiet --max-steps --max-memory --wait" ;;
        build) options="-h --help --crlf --tokens --syntax --no-warnings --lines --listing" ;;
        debug) options="-h --help --crlf" ;;
        eval) options="-h --help" ;;
        test) options="-h --help" ;;
        lsp|dap) options="-h --help" ;;
        *) return 0 ;;
    esac

    if [[ $current == -* ]]; then
        _qz_add -W "$options" -- "$current"
    elif [ "${COMP_WORDS[1]}" = test ]; then
        _qz_add -d -- "$current"
    elif [ "${COMP_WORDS[1]}" != eval ] && [ "${COMP_WORDS[1]}" != lsp ] &&
         [ "${COMP_WORDS[1]}" != dap ]; then
        _qz_add -f -X '!*.qz' -- "$current"
        _qz_add -d -- "$current"
    fi
    return 0
}

complete -o filenames -F _qz qz
