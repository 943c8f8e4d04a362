#!/usr/bin/env bash
# Completes wavtransfer command lines as bash does when Tab is pressed: sources the completion
# script, sets COMP_WORDS and COMP_CWORD, calls its function and compares COMPREPLY with what the
# program's help says. The program completed is a small wrapper around the real wavtransfer that
# can add a command of its own (one the script has never heard of) and can stand in for the MIDI
# system's port list with names that need quoting.
#   check-completion.sh COMPLETION-SCRIPT WAVTRANSFER
set -euo pipefail
# A user's shell runs in a UTF-8 locale; in the C locale (as under `env -i`) bash quotes a name
# with é as $'...\303\251', which completes the same name but reads otherwise.
export LC_ALL=C.UTF-8
completion=$(realpath "$1")
real_wavtransfer=$(realpath "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() { echo "check-completion: $*" >&2; failures=$((failures + 1)); }

# The wrapper: with EXTRA_COMMAND=1 its help lists one more command, "zap", with options of its
# own; with PORTS_FIXTURE set, "ports --json" prints that file.
wrapper=$scratch/bin/wavtransfer
mkdir -p "$scratch/bin"
cat >"$wrapper" <<WRAPPER
#!/usr/bin/env bash
real='$real_wavtransfer'
if [ "\${EXTRA_COMMAND:-}" = 1 ] && [ "\$*" = "--help" ]; then
    "\$real" --help | sed 's/^  help  /  zap                     Zaps things\n  help  /'
    exit
fi
if [ "\${EXTRA_COMMAND:-}" = 1 ] && [ "\$*" = "help zap" ]; then
    printf '%s\n' "Zaps things" "Usage: wavtransfer zap [OPTIONS]" "" "Options:" \
        "  -h,--help               Prints this help" \
        "  --mode fast|slow|N Needs: --zing" \
        "                          How to zap" \
        "  --zing                  Zings first" "" "Exit codes: 0 zapped."
    exit
fi
if [ -n "\${PORTS_FIXTURE:-}" ] && [ "\$*" = "ports --json" ]; then
    cat "\$PORTS_FIXTURE"
    exit
fi
exec "\$real" "\$@"
WRAPPER
chmod +x "$wrapper"

# Files whose names need care: blanks, é, 日本語, a leading dash.
files=$scratch/files
mkdir -p "$files/sub folder"
touch "$files/é take.wav" "$files/日本語.ini" "$files/-lead.wav" "$files/old image.rom" "$files/notes.txt"

# A port list as "ports --json" prints it, with names that need quoting and JSON's escapes; the
# same name as input and output is offered once.
cat >"$scratch/ports.json" <<'JSON'
{
  "midiSystem": true,
  "inputs": [
    { "index": 0, "name": "Torvesk Module é", "identifier": "20:0", "route": null, "module": "Torvesk" },
    { "index": 1, "name": "Say \"QOR\" \\ here", "identifier": "21:0", "route": null, "module": "QOR" }
  ],
  "outputs": [
    { "index": 0, "name": "Torvesk Module é", "identifier": "20:0", "route": null, "module": "Torvesk" }
  ]
}
JSON

# complete "WORDS..." prints COMPREPLY, one a line, sorted: the last word is the one completed.
complete_words() {
    (
        cd "$files"
        # shellcheck source=/dev/null
        source "$completion"
        COMP_WORDS=("$wrapper" "$@")
        COMP_CWORD=$#
        _wavtransfer
        printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
    )
}

# expect "WORDS" "EXPECTED..." (the expected words joined by newlines, sorted)
expect() {
    local line=$1 expected=$2 got
    local -a words
    eval "words=($line)"
    got=$(complete_words "${words[@]}")
    expected=$(printf '%s' "$expected" | LC_ALL=C sort)
    [ "$got" = "$expected" ] || fail "completing [$line] gave
$got
instead of
$expected"
}

lines() { printf '%s\n' "$@"; }

# The commands are those "wavtransfer --help" lists, read here in a way of the test's own.
commands=$("$real_wavtransfer" --help | awk '/^Commands:$/ {on = 1; next} on && /^$/ {on = 0} on {print $1}')
grep -qx program <<<"$commands" && grep -qx help <<<"$commands" || fail "the help lists no commands: $commands"

# Cases: the words of the command line (in shell quoting, the last one being completed) and what
# the completion must offer.
expect "''" "$commands"
expect "p" "$(lines ports program)"
expect "-" "$(lines -V --version -h --help)"
expect "help ''" "$commands"
expect "help ins" "inspect"
expect "help info ''" ""
expect "ports ''" ""
expect "ports --" "$(lines --help --virtual --json --)"
expect "module --link-rate ''" "$(lines din usb)"
expect "module --link-rate d" "din"
# bash splits "--link-rate=" at the "=": the word completed is "=" itself right after it.
expect "module --link-rate =" "$(lines din usb)"
expect "module --link-rate = ''" "$(lines din usb)"
expect "module --link-rate = u" "usb"
expect "module --link-rate=" "$(lines --link-rate=din --link-rate=usb)"
expect "module --link-rate=d" "--link-rate=din"
# An option's value is not taken for the command or a file: after "--name build" come options.
expect "module --name build --c" "--card"
expect "program --v" "$(lines --virtual --verbose)"
expect "program -" "$(lines -h --help --image --port --timeout --virtual --fault --reply-delay --resume --force --trace --flash-dump -q --quiet -v --verbose --)"
# Files where a FILE is taken, named as they are; .rom only for --image FILE.rom.
expect "build -o ''" "$(lines "é take.wav" "日本語.ini" "-lead.wav" "old image.rom" "notes.txt" "sub folder")"
expect "build -o é" "é take.wav"
expect "program --image ''" "$(lines "old image.rom" "sub folder")"
expect "info ''" "$(lines "é take.wav" "日本語.ini" "-lead.wav" "old image.rom" "notes.txt" "sub folder")"
expect "build -o out.rom 日" "日本語.ini"
# After "--" a word with a leading dash is a file, not an option.
expect "build -- -" "-lead.wav"
expect "build -- -lead.wav --" ""
# The first "--" is the mark even where an option's value was due, as the program takes it.
expect "build -o -- -" "-lead.wav"

# The ports from the program's JSON: each name once, quoted for the shell, JSON's escapes undone.
export PORTS_FIXTURE=$scratch/ports.json
expect "program --port ''" "$(lines 'Torvesk\ Module\ é' 'Say\ \"QOR\"\ \\\ here')"
expect "program --port Tor" 'Torvesk\ Module\ é'
expect "program --port Torvesk\\\\\\ M" 'Torvesk\ Module\ é'
expect "program --port=S" '--port=Say\ \"QOR\"\ \\\ here'
unset PORTS_FIXTURE
# The software module's ports, as the real program prints them.
virtual=$("$real_wavtransfer" ports --virtual --json)
printf '%s\n' "$virtual" >"$scratch/virtual.json"
PORTS_FIXTURE=$scratch/virtual.json expect "program --port ''" 'Torvesk\ Virtual\ Module'

# A command the script has never heard of is completed from the help alone.
export EXTRA_COMMAND=1
expect "z" "zap"
expect "help z" "zap"
expect "zap --" "$(lines --help --mode --zing --)"
expect "zap --mode ''" "$(lines fast slow)"
unset EXTRA_COMMAND

[ "$failures" -eq 0 ] || { echo "check-completion: $failures cases failed" >&2; exit 1; }
echo "check-completion: every command line was completed as the help says"
