#!/usr/bin/env bash
# wavtransfer.exe on a real MIDI stack: WinMM under Wine, Wine's ALSA driver (winealsa.drv) over
# the sequencer stand-in, and the Linux `wavtransfer module` as the peer, each its own process.
# The program finds the module through WinMM, by the names WinMM gives its ports, programs an image
# that the module's flash then holds byte for byte, and reports a module that dies in the middle
# of the write once and in time.
#
#   midi-road-under-wine.sh WAVTRANSFER.exe WORK_FOLDER SOURCE_FOLDER
# WINEPREFIX names the Wine prefix; TORVESK_LINUX_WAVTRANSFER the Linux build's wavtransfer;
# TORVESK_SEQUENCER_DIR the Linux build's stand-in; TORVESK_MIDI_EXIT_PROBE and
# TORVESK_REPLY_BURST_PROBE the two probes.
set -euo pipefail

exe=$(realpath "$1")
work=$(realpath -m "$2")
source=$(realpath "$3")
wine_run="$source/scripts/wine-run.sh"
linux_wavtransfer=${TORVESK_LINUX_WAVTRANSFER:?the Linux wavtransfer, the module}
probe=${TORVESK_MIDI_EXIT_PROBE:?the probe of how Wine ends MIDI programs}
burst_probe=${TORVESK_REPLY_BURST_PROBE:?the probe of answers that come one right after the other}

source "$source/tests/windows/midi-road-support.sh"
on_the_midi_road "$@"
trap stop_module EXIT

probe_wine_midi_exit "$probe"
start_module module-1.log --flash-dump flash.bin || exit 1

# 1. ports: the module's two ports by the names WinMM gives them ("client - port").
"$wine_run" "$exe" ports > ports.out 2>&1 && status=0 || status=$?
tr -d '\r' < ports.out > ports.txt
echo "ports ended with $status"
expect_exit "ports" "$status" 0 "MIDI outputs:" ports.txt
grep -q "^  0  JUCE - Torvesk Virtual Module .*<- module (Torvesk)" ports.txt \
    || fail "ports does not list the module's ports as WinMM names them: $(cat ports.txt)"
[[ $(grep -c "JUCE - Torvesk Virtual Module" ports.txt) -eq 2 ]] || fail "ports lists the module's ports not once each: $(cat ports.txt)"

# 2. Twenty answers one right after the other, through the program's port layer: every one
#    arrives. (The module answers each request once, or busy and then once; more answers than the
#    port's 32 buffers at one moment would find no buffer, in Windows as under Wine.)
"$wine_run" "$burst_probe" "Torvesk Virtual Module" 20 > burst.out 2>&1 && status=0 || status=$?
tr -d '\r' < burst.out > burst.txt
echo "the burst probe ended with $status: $(grep answers= burst.txt)"
expect_exit "the burst probe" "$status" 0 "answers=20 of 20" burst.txt

# 3. program: the image that the Linux wavtransfer builds from the examples, into the module.
XDG_CONFIG_HOME=$work "$linux_wavtransfer" build -o image.rom "$source"/examples/*.wav > build.out 2>&1 \
    || fail "the Linux wavtransfer build failed: $(cat build.out)"
timeout 300 "$wine_run" "$exe" program --port "Torvesk Virtual Module" --image image.rom > program.out 2>&1 && status=0 || status=$?
tr -d '\r' < program.out > program.txt
echo "program ended with $status"
expect_exit "program" "$status" 0 "Program finished. Please unplug and then plug the power!" program.txt
grep -qF "Connected to the Module !" program.txt || fail "program did not connect: $(cat program.txt)"
stop_module
grep -q "^Flash dump: " module-1.log || fail "the module wrote no flash dump: $(cat module-1.log)"
cmp -n "$(stat -c %s image.rom)" image.rom flash.bin || fail "the module's flash does not hold the image"

# 4. The module dies in the middle of the write: "Device no response" once, and the program ends
#    in time instead of waiting for ever.
start_module module-2.log --reply-delay 20 || exit 1
timeout 300 "$wine_run" "$exe" program --port "Torvesk Virtual Module" --image image.rom > killed.out 2>&1 &
program_pid=$!

# A bar of the image's write that is not yet full (the loader's goes from nothing to full at once).
for _ in $(seq 600); do
    grep -qE "Writing\.\.\. \[#+-" killed.out 2> /dev/null && break
    sleep 0.1
done

kill_module
wait "$program_pid" && status=0 || status=$?
tr -d '\r' < killed.out > killed.txt
echo "program with the module killed ended with $status: $(tail -n 1 killed.txt)"
[[ $status -ne 124 ]] || fail "program still waited 300 s after the module died: $(cat killed.txt)"
expect_exit "program with the module killed" "$status" 1 "(status 41)" killed.txt
[[ $(grep -c "Device no response,Please restart!" killed.txt) -eq 1 ]] \
    || fail "the module's death was not reported once as 'Device no response': $(cat killed.txt)"

finish "the MIDI road under Wine"
