# What the tests of the Windows programs on the MIDI road under Wine share; sourced by them, after
# they have set source (the repository), work (their folder) and linux_wavtransfer.
#
# on_the_midi_road "$@": runs the script again on a private broker, with the sequencer stand-in
# preloaded into every process (Wine's too), and on a display: without one, Wine loses messages
# that one thread posts to another's window. Then it makes the test's folder and goes there.
on_the_midi_road() {
    if [[ -z ${TORVESK_SEQUENCER_SOCKET:-} ]]; then
        exec "$source/scripts/with-sequencer.sh" "$0" "$@"
    fi

    if [[ -z ${DISPLAY:-} ]]; then
        exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
    fi

    rm -rf "$work"
    mkdir -p "$work"
    cd "$work"
}

# The name the software module publishes its ports under, unless told another.
module_port_name="Torvesk Virtual Module"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# finish NAME: the test's end, with the count of failed checks.
finish() {
    if [[ $failures -gt 0 ]]; then
        echo "$failures check(s) failed"
        exit 1
    fi

    echo "$1 holds"
}

# wait_for SECONDS COMMAND...: true once the command is, false after the time.
wait_for() {
    local tenths=$(($1 * 10))
    shift

    for _ in $(seq "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done

    return 1
}

module_pid=
# start_module LOG OPTIONS...: the Linux software module, once its ports are published. Wine lists
# the MIDI ports once, when its driver loads in a process, so a module starts before the program
# that looks for it.
start_module() {
    local log=$1
    shift
    "$linux_wavtransfer" module "$@" > "$log" 2>&1 &
    module_pid=$!
    wait_for 10 grep -q "waiting for the host" "$log" || { fail "the module did not start: $(cat "$log")"; return 1; }
}

stop_module() {
    if [[ -n $module_pid ]]; then
        kill -TERM "$module_pid" 2> /dev/null || true
        wait "$module_pid" 2> /dev/null || true
        module_pid=
    fi
}

kill_module() {
    kill -KILL "$module_pid"
    wait "$module_pid" 2> /dev/null || true
    module_pid=
}

# probe_wine_midi_exit PROBE.exe: Wine 8.0 kills a process that found MIDI devices at its end, on
# its ALSA driver's notification thread, whatever the process did (nearly always: a run now and
# then ends well, and on a loaded machine a run without a device was seen to end so too). The
# probe, which only counts the devices, finds out whether this Wine does
# (wine_kills_midi_programs), in up to five runs; Wine 8 is taken to do so whatever its runs
# showed, since a probe that ended well five times said nothing about the window's next end.
wine_kills_midi_programs=no
probe_wine_midi_exit() {
    local probe=$1 alone beside=0 runs=0
    "$source/scripts/wine-run.sh" "$probe" > probe-alone.out 2>&1 && alone=0 || alone=$?
    [[ $alone -eq 0 || $alone -eq 139 ]] || fail "the probe without any MIDI device ended with $alone: $(cat probe-alone.out)"

    start_module probe-module.log || return 1

    while [[ $runs -lt 5 && $beside -eq 0 ]]; do
        "$source/scripts/wine-run.sh" "$probe" > probe.out 2>&1 && beside=0 || beside=$?
        runs=$((runs + 1))
    done

    stop_module
    # The module's two ports, by the names WinMM gives them. Wine lists every sequencer port that
    # can be written to as an output, also ones nothing may subscribe to, such as the
    # "announcements" port that JUCE 8 gives every client of its own (the module's too).
    # (A Windows program's lines end in CR LF.)
    tr -d '\r' < probe.out > probe-lines.out
    grep -q "^input [0-9]*: JUCE - $module_port_name$" probe-lines.out &&
        grep -q "^output [0-9]*: JUCE - $module_port_name (" probe-lines.out ||
        fail "WinMM does not see the module's two ports: $(cat probe.out)"
    echo "the probe ended with $alone without a MIDI device, with $beside beside the module (run $runs)"

    if [[ $beside -ne 0 && $beside -ne 139 ]]; then
        fail "the probe ended with $beside: $(cat probe.out)"
    elif [[ $beside -eq 139 || $alone -eq 139 ]] || wine --version 2> /dev/null | grep -q '^wine-8\.'; then
        wine_kills_midi_programs=yes
        echo "note: this Wine ends processes that found MIDI devices with a segmentation fault (exit status 139)"
    fi
}

# expect_exit NAME STATUS WANTED LAST_LINE OUTPUT: the program ended with WANTED; where this Wine
# kills MIDI programs at their end, 139 counts as WANTED once the program's last line was written
# (an empty LAST_LINE, for the window, which writes none: once it was told to end).
expect_exit() {
    local name=$1 status=$2 wanted=$3 last=$4 out=$5

    if [[ $status -eq $wanted ]]; then
        return 0
    fi

    if [[ $status -eq 139 && $wine_kills_midi_programs == yes ]] && { [[ -z $last ]] || grep -qF -- "$last" "$out"; }; then
        return 0
    fi

    fail "$name ended with $status instead of $wanted: $(tail -n 5 "$out")"
}
