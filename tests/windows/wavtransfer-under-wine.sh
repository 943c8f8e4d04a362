#!/usr/bin/env bash
# wavtransfer.exe under Wine, as a user runs it: WAV files with non-ASCII names and blanks (and one
# written by sox) through the argument list, build into the roaming working folder and with -o,
# inspect, program --virtual with the comparison of the module's flash, and Ctrl+C in a job. The image must equal,
# byte for byte, the one the Linux wavtransfer builds from the same files.
#
#   wavtransfer-under-wine.sh WAVTRANSFER.exe WORK_FOLDER SOURCE_FOLDER
# WINEPREFIX names the Wine prefix; TORVESK_LINUX_WAVTRANSFER the Linux build's wavtransfer.
set -euo pipefail

exe=$(realpath "$1")
work=$(realpath -m "$2")
source=$(realpath "$3")
wine_run="$source/scripts/wine-run.sh"
linux_wavtransfer=${TORVESK_LINUX_WAVTRANSFER:?the Linux wavtransfer to compare with}

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$work"
mkdir -p "$work/samples"
cd "$work"

# Names as users give them; one file comes from another program than ours.
cp "$source/examples/bell.wav" "samples/é cloche.wav"
cp "$source/examples/pad.wav" "samples/über pad.wav"
cp "$source/examples/pluck.wav" "samples/日本語.wav"
sox -n -r 22050 -b 16 -c 1 "samples/sox tone.wav" synth 0.25 sine 440
inputs=("samples/é cloche.wav" "samples/über pad.wav" "samples/日本語.wav" "samples/sox tone.wav")

# Wine's view of the user's roaming application-data folder.
roaming=$("$wine_run" cmd /c echo %APPDATA% 2> /dev/null | tr -d '\r')
roaming_unix=$(WINEPREFIX=$WINEPREFIX winepath -u "$roaming" 2> /dev/null | tr -d '\r')
rm -f "$roaming_unix/rwtemp.rom"

# 1. build without -o: rwtemp.rom in the roaming folder, every name in the listing.
if ! "$wine_run" "$exe" build "${inputs[@]}" > build.out 2>&1; then
    fail "wavtransfer.exe build failed: $(cat build.out)"
fi
[[ -f $roaming_unix/rwtemp.rom ]] || fail "build wrote no rwtemp.rom into the roaming folder ($roaming)"
grep -qF 'AppData\Roaming\rwtemp.rom' build.out || fail "build did not name the roaming folder's rwtemp.rom: $(cat build.out)"
grep -qF "entries: 5 (4 samples and the silent one)" build.out || fail "build's summary: $(cat build.out)"

# 2. build -o to a file with a non-ASCII name, then byte for byte against Linux.
"$wine_run" "$exe" build -o "image 日本語.rom" "${inputs[@]}" > build-o.out 2>&1 \
    || fail "wavtransfer.exe build -o failed: $(cat build-o.out)"
[[ -f "image 日本語.rom" ]] || fail "build -o wrote no 'image 日本語.rom'"
XDG_CONFIG_HOME=$work "$linux_wavtransfer" build -o linux.rom "${inputs[@]}" > linux.out 2>&1 \
    || fail "the Linux wavtransfer build failed: $(cat linux.out)"
cmp "image 日本語.rom" linux.rom || fail "the images of wavtransfer.exe and the Linux wavtransfer differ"
cmp "image 日本語.rom" "$roaming_unix/rwtemp.rom" || fail "build and build -o made different images"

# 3. inspect shows each sample under its own name.
"$wine_run" "$exe" inspect "image 日本語.rom" > inspect.out 2>&1 || fail "inspect failed: $(cat inspect.out)"
for name in "é cloche.wav" "über pad.wav" "日本語.wav" "sox tone.wav"; do
    grep -qF "$name" inspect.out || fail "inspect does not list '$name': $(cat inspect.out)"
done
grep -q "entries: 5, marker: 0x55aa, checksum: .* (holds)" inspect.out || fail "inspect's summary: $(cat inspect.out)"

# 4. program --virtual: the software module's flash compared with the image.
"$wine_run" "$exe" program --virtual --flash-dump "flash é.bin" "${inputs[@]}" > program.out 2>&1 \
    || fail "program --virtual failed: $(tr '\r' '\n' < program.out | tail -5)"
grep -q "The module's flash matches the image" program.out || fail "no flash comparison: $(tr '\r' '\n' < program.out | tail -5)"
grep -q "Program finished. Please unplug and then plug the power!" program.out || fail "no final status"
[[ -s "flash é.bin" ]] || fail "no flash dump written under its non-ASCII name"

# 5. A fault of the software module is a failed job, with its exit code.
set +e
"$wine_run" "$exe" program --virtual --fault chunk:2:code=1 --image "image 日本語.rom" > fault.out 2>&1
code=$?
set -e
[[ $code == 1 ]] || fail "a refused chunk ended with exit code $code, not 1: $(tr '\r' '\n' < fault.out | tail -3)"

# 6. Ctrl+C in the middle of the write (Wine hands a SIGINT to the console's handlers as Ctrl+C):
# the job ends in order, says how far the write got, and exits with 130.
"$wine_run" "$exe" program --virtual --reply-delay 20 --image "image 日本語.rom" > interrupted.out 2>&1 &
program_pid=$!
for _ in $(seq 1 240); do
    tr '\r' '\n' < interrupted.out | grep -q "^Writing\.\.\. \[##-" && break
    sleep 0.25
done
kill -INT "$program_pid"
set +e
wait "$program_pid"
code=$?
set -e
[[ $code == 130 ]] || fail "Ctrl+C while writing ended with exit code $code, not 130: $(tr '\r' '\n' < interrupted.out | tail -3)"
grep -q "wavtransfer program: interrupted while writing: [0-9]* of [0-9]* bytes ([0-9]*%) were written" interrupted.out \
    || fail "Ctrl+C while writing did not end the job in order: $(tr '\r' '\n' < interrupted.out | tail -3)"

# 7. A file that is not there is named with its non-ASCII name.
set +e
"$wine_run" "$exe" inspect "missing 日本語.rom" > missing.out 2>&1
code=$?
set -e
[[ $code != 0 ]] || fail "inspect of a missing file succeeded"
grep -qF "missing 日本語.rom" missing.out || fail "the missing file's name is not shown as given: $(cat missing.out)"

if (( failures > 0 )); then
    echo "$failures failed"
    exit 1
fi
echo "wavtransfer.exe under Wine: build, inspect, program --virtual, Ctrl+C and non-ASCII names all as on Linux"
