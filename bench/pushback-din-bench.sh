#!/usr/bin/env bash
# pushback-din-bench.sh [BUILD_DIR]: a job through the real kernel to a USB MIDI device that takes
# the host's bytes at a DIN cable's pace and refuses the rest (tests/kernel/pushback-device), on
# Debian 12's and Debian 13's kernels, each in a new guest. The wire's own limit is the bytes the
# device took at 3,125 bytes a second; the figure is the job's time, from the module's answer to
# "Program finished", divided by that limit (goal: at most 1.03).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/guest.sh" <<'GUEST'
set -euo pipefail
source=$1 build=$2
wavtransfer=$build/tools/wavtransfer/wavtransfer_artefacts/Release/wavtransfer
out=$GUEST_RUN_DIR
export XDG_CONFIG_HOME=/tmp/config
mkdir -p "$XDG_CONFIG_HOME"

# Two short samples: an image of about 270 KB, some 90 s at DIN pace.
python3 - /tmp/a.wav /tmp/b.wav <<'PY'
import math, struct, sys, wave
for n, path in enumerate(sys.argv[1:]):
    with wave.open(path, "wb") as w:
        w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100)
        w.writeframes(b"".join(struct.pack("<h", int(12000 * math.sin(i / (7.0 + n)))) for i in range(35000)))
PY
"$wavtransfer" build -o /tmp/x.rom /tmp/a.wav /tmp/b.wav > /dev/null

eval "$("$source/tests/kernel/guest/plug-pushback-device.sh" "$build" /tmp/device.log --rate din)"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
# (The guest has no /dev/fd: the lines are read from a pipe, the moments kept in files.)
"$wavtransfer" program --port "Torvesk Virtual Module MIDI 1" --image /tmp/x.rom 2>&1 |
    while IFS= read -r line; do
        case "$line" in
            "Connected to the Module !"*) now_ms > /tmp/connected ;;
            *"Program finished."*) now_ms > /tmp/finished ;;
        esac
    done
connected=$(cat /tmp/connected 2> /dev/null || true)
finished=$(cat /tmp/finished 2> /dev/null || true)

kill -INT "$DEVICE_PID"
for _ in $(seq 1 100); do kill -0 "$DEVICE_PID" 2> /dev/null || break; sleep 0.1; done
taken=$(sed -n 's/.*after taking \([0-9]*\) bytes.*/\1/p' /tmp/device.log | tail -n 1)
echo "$connected $finished $taken $(stat -c %s /tmp/x.rom)" > "$out/figures.txt"
GUEST

for suite in ${TORVESK_KERNEL_SUITES:-bookworm trixie}; do
    echo "== in the guest: Debian's $suite kernel"
    run=$work/run-$suite
    mkdir -p "$run"
    "$here/../tests/kernel/run-in-guest.sh" --suite "$suite" --timeout 1200 --keep "$run" -- bash "$work/guest.sh" "$here/.." "$build" > "$run/output.txt" 2>&1 \
        || { cat "$run/output.txt"; exit 1; }
    read -r connected finished taken image < "$run/figures.txt"
    [[ -n $connected && -n $finished && -n $taken ]] || { cat "$run/output.txt"; echo "no figures"; exit 1; }
    awk -v c="$connected" -v f="$finished" -v t="$taken" -v i="$image" 'BEGIN {
        limit = t / 3125.0
        job = (f - c) / 1000.0
        printf "  %-46s %10d\n", "image (bytes)", i
        printf "  %-46s %10d\n", "bytes the device took (MIDI bytes)", t
        printf "  %-46s %10.1f\n", "the wire at 3,125 bytes/s (s)", limit
        printf "  %-46s %10.1f\n", "the job, answer to \"Program finished\" (s)", job
        printf "  %-46s %10.4f   <= 1.03\n", "job / wire", job / limit
    }'
done
