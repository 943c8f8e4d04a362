#!/usr/bin/env bash
# The same 2 MB job from wavtransfer.exe under Wine (WinMM, Wine's ALSA driver) and from the Linux
# wavtransfer (JUCE's ALSA code), both to the Linux `wavtransfer module` through the sequencer
# stand-in: wall time and host time (user + system) per chunk, each the median of three runs, side
# by side, and their ratio beside the goal of 1.5.
#
#   bench/windows-midi-road-bench.sh
# Needs the Linux build (build/) with its tests, the Windows build (build-windows/) and sox.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [[ -z ${TORVESK_SEQUENCER_SOCKET:-} ]]; then
    exec scripts/with-sequencer.sh "$0" "$@"
fi

if [[ -z ${DISPLAY:-} ]]; then
    exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

linux=$root/build/tools/wavtransfer/wavtransfer_artefacts/Release/wavtransfer
windows=$root/build-windows/tools/wavtransfer/wavtransfer_artefacts/Release/wavtransfer.exe
export WINEPREFIX=${WINEPREFIX:-$root/build-windows/wine}

work=$(mktemp -d)
module_pid=
cleanup() {
    [[ -z $module_pid ]] || kill -TERM "$module_pid" 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# 2 MB of samples: 23.8 s of 16-bit mono noise, made into an image by the Linux wavtransfer.
image=$work/image.rom
sox -V1 -n -r 44100 -b 16 -c 1 "$work/noise.wav" synth 23.8 whitenoise
XDG_CONFIG_HOME=$work "$linux" build -o "$image" "$work/noise.wav" > /dev/null
chunks=$(( ($(stat -c %s "$image") + 4095) / 4096 + 1 ))  # the image's and the loader's

# run_job PROGRAM...: one job against a module started for it; prints "wall host" in seconds.
run_job() {
    "$linux" module > "$work/module.log" 2>&1 &
    module_pid=$!

    until grep -q "waiting for the host" "$work/module.log"; do sleep 0.05; done

    local TIMEFORMAT="%R %U %S" times
    times=$( { time "$@" program --port "Torvesk Virtual Module" --image "$image" > "$work/job.log" 2>&1 || true; } 2>&1 )
    kill -TERM "$module_pid"; wait "$module_pid" 2> /dev/null || true
    module_pid=

    grep -q "Program finished" "$work/job.log" || { echo "the job failed: $(tail -n 2 "$work/job.log")" >&2; exit 1; }
    awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' <<< "$times"
}

median() { sort -n | sed -n 2p; }

declare -A wall host

for side in linux windows; do
    runs=()

    for _ in 1 2 3; do
        if [[ $side == linux ]]; then
            runs+=("$(run_job "$linux")")
        else
            runs+=("$(run_job "$root/scripts/wine-run.sh" "$windows")")
        fi
    done

    wall[$side]=$(printf '%s\n' "${runs[@]}" | awk '{ print $1 }' | median)
    host[$side]=$(printf '%s\n' "${runs[@]}" | awk '{ print $2 }' | median)
done

echo "The 2 MB job ($chunks chunks) to the module process through the sequencer stand-in, median of 3:"
printf '  %-26s %14s %14s %8s %6s\n' "" "wavtransfer.exe" "Linux" "ratio" "goal"
awk -v c="$chunks" -v wl="${wall[linux]}" -v ww="${wall[windows]}" -v hl="${host[linux]}" -v hw="${host[windows]}" 'BEGIN {
    printf "  %-26s %12.3f s %12.3f s %8.2f %6s\n", "wall time", ww, wl, ww / wl, "1.5"
    printf "  %-26s %11.2f ms %11.2f ms %8.2f\n", "wall time per chunk", ww * 1000 / c, wl * 1000 / c, ww / wl
    printf "  %-26s %11.2f ms %11.2f ms %8.2f\n", "host time per chunk", hw * 1000 / c, hl * 1000 / c, hw / hl
}'
