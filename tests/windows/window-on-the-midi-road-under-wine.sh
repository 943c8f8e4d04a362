#!/usr/bin/env bash
# The real TorveskWavTransfer.exe under Wine on a virtual X display, on a real MIDI stack (WinMM,
# Wine's ALSA driver, the sequencer stand-in) beside the Linux `wavtransfer module`: the window
# connects, takes WAV files dropped onto it as a file manager drops them, and "Send to Module"
# programs them; its final box comes once the module's flash holds the window's rwtemp.rom, and
# OK ends the program. A module that stops answering in the middle of the write brings one box, a
# new search that finds it, and the question whether to go on, which finishes the image; a module
# killed in the middle of the write brings one box, and the window goes on running.
#
#   window-on-the-midi-road-under-wine.sh TorveskWavTransfer.exe WORK_FOLDER SOURCE_FOLDER
# WINEPREFIX names the Wine prefix; TORVESK_LINUX_WAVTRANSFER the Linux build's wavtransfer;
# TORVESK_SEQUENCER_DIR the Linux build's stand-in; TORVESK_DROP_FILES its file dropper;
# TORVESK_MIDI_EXIT_PROBE the probe of how Wine ends MIDI programs.
set -euo pipefail

exe=$(realpath "$1")
work=$(realpath -m "$2")
source=$(realpath "$3")
wine_run="$source/scripts/wine-run.sh"
linux_wavtransfer=${TORVESK_LINUX_WAVTRANSFER:?the Linux wavtransfer, the module}
drop_files=${TORVESK_DROP_FILES:?the file dropper}
probe=${TORVESK_MIDI_EXIT_PROBE:?the probe of how Wine ends MIDI programs}
title="Torvesk Wav Transfer"

source "$source/tests/windows/midi-road-support.sh"
on_the_midi_road "$@"

app_pid=
cleanup() {
    [[ -z $app_pid ]] || kill "$app_pid" 2> /dev/null || true
    stop_module
    wineserver -k 2> /dev/null || true
}
trap cleanup EXIT

# program_windows: how many of the program's windows show, the main window and each box. JUCE
# gives a box four drop-shadow strips, windows of their own some 12 pixels thin, which it shows,
# hides and moves from timers of their own: only windows larger than 40 x 40 pixels are counted.
program_windows() {
    local id count=0
    for id in $(xdotool search --onlyvisible --classname "torveskwavtransfer.exe" 2> /dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id" 2> /dev/null || echo WIDTH=0 HEIGHT=0)"
        [[ ${WIDTH:-0} -le 40 || ${HEIGHT:-0} -le 40 ]] || count=$((count + 1))
    done
    echo "$count"
}
export -f program_windows

# another_box_followed NAME LOG: says what is on the screen when a second box came (its picture,
# the program's windows by name, and the program's output).
another_box_followed() {
    import -window root "$1.png"
    local names
    names=$(xdotool search --onlyvisible --classname "torveskwavtransfer.exe" 2> /dev/null \
        | while read -r id; do
            echo "$(xdotool getwindowname "$id" 2> /dev/null) $(xdotool getwindowgeometry "$id" 2> /dev/null | tr -s ' \n' ' ')"
        done | paste -sd '|')
    fail "another box followed the first ($1.png; windows: $names): $(cat "$2")"
}

# start_window: the program, its X window in $window and its place on the screen in $left, $top.
start_window() {
    "$wine_run" "$exe" > "$1" 2>&1 &
    app_pid=$!
    window=
    wait_for 90 bash -c "xdotool search --onlyvisible --name '^$title\$' > /dev/null 2>&1" || { fail "no window titled '$title'"; return 1; }
    window=$(xdotool search --onlyvisible --name "^$title\$" | tail -n 1)
    eval "$(xdotool getwindowgeometry --shell "$window")"
    left=$X
    top=$Y
}

# send_to_module LOG: "Send to Module" (488, 88, 128 x 24 in the window) until the module takes the
# loader: the button wakes up only once the window has found the module.
send_to_module() {
    for _ in $(seq 20); do
        xdotool mousemove $((left + 552)) $((top + 100)) click 1
        wait_for 2 grep -q "^Loader: chunk 1" "$1" && return 0
    done

    fail "Send to Module never started a job: $(cat "$1")"
    return 1
}

# box_shows SECONDS: a box of the program is on the screen within the time.
box_shows() { wait_for "$1" bash -c '[[ $(program_windows) -gt 1 ]]'; }

# answer_box NAME: Return on the box that shows (its first button), which then goes; its picture
# is kept as NAME.png. The main window may go with it (OK on the final box ends the program, and
# Wine 10 takes its windows down at once); the callers check what must stay.
answer_box() {
    sleep 0.5  # the box's shadow comes first; the picture shows the box itself
    import -window root "$1.png"
    xdotool key Return
    wait_for 10 bash -c '[[ $(program_windows) -le 1 ]]' \
        || fail "the $1 box did not go: $(program_windows) windows"
}

# finished_holds NAME LOG FLASH OUTPUT: the final box comes once the module has written its flash,
# OK ends the program, and the flash holds the window's rwtemp.rom.
finished_holds() {
    local name=$1 log=$2 flash=$3 out=$4 status
    wait_for 120 grep -q "^Flash dump: " "$log" || fail "$name: the module's flash was never written: $(cat "$log")"
    box_shows 30 || fail "$name: no final box"
    answer_box "$name"
    wait_for 20 bash -c "! kill -0 $app_pid 2> /dev/null" || fail "$name: OK on the final box did not end the program"
    wait "$app_pid" && status=0 || status=$?
    app_pid=
    expect_exit "$name: the window" "$status" 0 "" "$out"
    stop_module
    [[ -f $roaming_unix/rwtemp.rom ]] || fail "$name: the window made no rwtemp.rom in the roaming folder ($roaming)"
    cmp -n "$(stat -c %s "$roaming_unix/rwtemp.rom")" "$roaming_unix/rwtemp.rom" "$flash" \
        || fail "$name: the module's flash does not hold the window's rwtemp.rom"
}

probe_wine_midi_exit "$probe"

roaming=$("$wine_run" cmd /c echo %APPDATA% 2> /dev/null | tr -d '\r')
roaming_unix=$(winepath -u "$roaming" 2> /dev/null | tr -d '\r')
rm -f "$roaming_unix/rwtemp.rom" "$roaming_unix/rwtemp.progress"
examples=("$source/examples/bell.wav" "$source/examples/pad.wav" "$source/examples/pluck.wav")

# 1. Connected, files dropped, "Send to Module", the final box, OK: the flash holds rwtemp.rom.
start_module module-1.log --flash-dump flash-1.bin || exit 1
start_window app-1.out || exit 1
"$drop_files" "$window" 200 140 "${examples[@]}" || fail "the window did not take the dropped files"
send_to_module module-1.log || exit 1
finished_holds finished module-1.log flash-1.bin app-1.out

# 2. The module stops answering at chunk 50, in the second sector: one box, then the window
#    searches again and finds it; the next "Send to Module" asks whether to go on, and going on
#    writes from the second sector to the end.
start_module module-2.log --fault chunk:50:silent --flash-dump flash-2.bin || exit 1
start_window app-2.out || exit 1
"$drop_files" "$window" 200 140 "${examples[@]}" || fail "the second window did not take the files"
send_to_module module-2.log || exit 1
box_shows 30 || fail "no box came when the module stopped answering"
answer_box no-response
sleep 2
[[ $(program_windows) -eq 1 ]] || another_box_followed second-box-after-no-response app-2.out
# (The Identify names the module's output by its place among WinMM's outputs, which other
# programs' ports before it move.)
identifies=$(grep -c "^Identify: port " module-2.log || true)
wait_for 30 bash -c "[[ \$(grep -c '^Identify: port ' module-2.log) -gt $identifies ]]" || fail "the window did not search again"

for _ in $(seq 20); do
    xdotool mousemove $((left + 552)) $((top + 100)) click 1
    box_shows 2 && break
done

answer_box go-on
wait_for 60 grep -q "^Write: begins at word 0x5020000" module-2.log || fail "the job did not go on from the second sector: $(cat module-2.log)"
finished_holds finished-after-going-on module-2.log flash-2.bin app-2.out

# 3. The module killed in the middle of the write: one box, and the window goes on running (Wine
#    lists the ports once, so a module started again is found only by a program started after it).
start_module module-3.log --reply-delay 20 || exit 1
start_window app-3.out || exit 1
"$drop_files" "$window" 200 140 "${examples[0]}" || fail "the third window did not take the file"
send_to_module module-3.log || exit 1
wait_for 60 grep -q "^Write: begins" module-3.log || fail "the write never began: $(cat module-3.log)"
sleep 0.5
kill_module
box_shows 20 || fail "no box came after the module died"
answer_box module-killed
sleep 3
[[ $(program_windows) -eq 1 ]] || another_box_followed second-box-after-the-kill app-3.out
kill -0 "$app_pid" 2> /dev/null || fail "the window ended after the module died"

finish "the window on the MIDI road under Wine"
