# bash completion for wavtransfer.
# Everything it offers is read from the program's own help when it is needed: the commands from
# "wavtransfer --help", each command's options and what they take from "wavtransfer help COMMAND",
# and the module's ports for --port from "wavtransfer ports --json". A command or an option added
# to the program is completed without an edit here.

# The heads of the items of one section of a help text ("Options:", "Commands:", "Arguments:"):
# the names and what they take, without the parser's rules ("Needs:", "Excludes:"). The titles are
# matched in any letter case, as versions of the parser print them differently.
_wavtransfer_section()
{
    local text=$1 title=$2
    awk -v title="$title:" '
        tolower($0) == tolower(title) { inside = 1; next }
        inside && /^$/ { inside = 0 }
        inside && /^  [^ ]/ {
            sub(/^  /, "")
            sub(/  .*/, "")
            sub(/ (Needs|Excludes):.*/, "")
            print
        }' <<<"$text"
}

# What an option of the help takes ("FILE", "din|usb|BYTES_PER_SECOND"), or nothing for a flag.
_wavtransfer_value_of()
{
    local options=$1 option=$2 head names
    while IFS= read -r head; do
        names=${head%% *}
        if [[ ",$names," == *",$option,"* ]]; then
            [[ $head == *" "* ]] && printf '%s\n' "${head#* }"
            return 0
        fi
    done <<<"$options"
    return 1
}

# Every name of every option of the help, one a line.
_wavtransfer_option_names()
{
    local head
    while IFS= read -r head; do
        [[ -n $head ]] && tr ',' '\n' <<<"${head%% *}"
    done <<<"$1"
}

# The names of the MIDI ports, inputs and outputs, each once, as "ports --json" gives them.
_wavtransfer_port_names()
{
    "$1" ports --json 2>/dev/null \
        | grep -o '"name": *"\([^"\\]\|\\.\)*"' \
        | sed 's/^"name": *"//; s/"$//; s/\\"/"/g; s/\\\\/\\/g' \
        | awk '!seen[$0]++'
}

# Files for a FILE, FILE.ext keeps to that extension (and the folders on the way).
_wavtransfer_files()
{
    local cur=$1 placeholder=$2 extension=
    [[ $placeholder == FILE.* ]] && extension=${placeholder#FILE.}
    [[ $extension == *" "* ]] && extension=${extension%% *}
    compopt -o filenames 2>/dev/null
    if [[ -n $extension ]]; then
        mapfile -t COMPREPLY < <(compgen -d -- "$cur"; compgen -f -X "!*.$extension" -- "$cur")
    else
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    fi
}

# COMPREPLY: the values of OPTION (taking PLACEHOLDER) that begin with CUR.
_wavtransfer_values()
{
    local program=$1 option=$2 placeholder=$3 cur=$4 prefix=${5-} value word
    if [[ $option == --port ]]; then
        local unquoted=${cur//\\/}
        unquoted=${unquoted#[\"\']}
        COMPREPLY=()
        while IFS= read -r value; do
            [[ -n $value && $value == "$unquoted"* ]] && COMPREPLY+=("$prefix$(printf '%q' "$value")")
        done < <(_wavtransfer_port_names "$program")
    elif [[ $placeholder == FILE* ]]; then
        _wavtransfer_files "$cur" "$placeholder"
    elif [[ $placeholder == *"|"* ]]; then
        # A choice of words; the upper-case ones say what else may be written (a number).
        COMPREPLY=()
        for word in ${placeholder//|/ }; do
            [[ $word =~ ^[a-z] && $word == "$cur"* ]] && COMPREPLY+=("$prefix$word")
        done
    else
        COMPREPLY=()
    fi
}

_wavtransfer()
{
    local program=${COMP_WORDS[0]} cur=${COMP_WORDS[COMP_CWORD]}
    program=${program/#\~/$HOME}
    local top commands command= help= options= arguments= after_mark= i word value
    COMPREPLY=()

    top=$("$program" --help 2>/dev/null) || return 0
    commands=$(_wavtransfer_section "$top" Commands)
    options=$(_wavtransfer_section "$top" Options)

    # The command, and where the options end: the program takes the first "--" after the command
    # as the mark, also where an option's value was due. The options before the command take no
    # value.
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ -n $after_mark ]]; then
            continue
        elif [[ -n $command && $word == -- ]]; then
            after_mark=1
        elif [[ -z $command && $word != -* ]] && grep -qxF -- "$word" <<<"$commands"; then
            command=$word
            help=$("$program" help "$command" 2>/dev/null)
            options=$(_wavtransfer_section "$help" Options)
            arguments=$(_wavtransfer_section "$help" Arguments)
        fi
    done

    # A value after "--option=", "--option =" or "--option".
    local prev=${COMP_WORDS[COMP_CWORD - 1]-} option= prefix=
    if [[ -z $after_mark ]]; then
        if [[ $cur == = ]]; then
            option=$prev cur=
        elif [[ $prev == = && COMP_CWORD -ge 2 ]]; then
            option=${COMP_WORDS[COMP_CWORD - 2]}
        elif [[ $cur == --*=* ]]; then
            option=${cur%%=*} prefix=${cur%%=*}= cur=${cur#*=}
        elif [[ $prev == -* ]]; then
            option=$prev
        fi
        if [[ -n $option ]] && value=$(_wavtransfer_value_of "$options" "$option") && [[ -n $value ]]; then
            _wavtransfer_values "$program" "$option" "$value" "$cur" "$prefix"
            return 0
        fi
    fi

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "$(_wavtransfer_option_names "$options")" -- "$cur")
        else
            mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
        fi
    elif [[ $command == help ]]; then
        # "help" takes one command.
        local named=0
        for ((i = 1; i < COMP_CWORD; i++)); do
            [[ ${COMP_WORDS[i]} != -* && ${COMP_WORDS[i]} != help ]] && named=1
        done
        ((named)) || mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
    elif [[ -z $after_mark && $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(_wavtransfer_option_names "$options") --" -- "$cur")
    elif grep -q 'FILE' <<<"$arguments"; then
        _wavtransfer_files "$cur" ""
    fi
    return 0
}

complete -F _wavtransfer wavtransfer
