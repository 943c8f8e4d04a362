#!/usr/bin/env bash
# pushback-on-the-kernel.sh BUILD_DIR CASE   (in the guest, as root)
# Programs through a USB MIDI device that pushes back as a USB-to-DIN interface does
# (plug-pushback-device.sh): its bulk OUT endpoint takes the host's bytes only at the DIN
# cable's 3,125 bytes/s and NAKs the rest, so the kernel's raw MIDI buffer fills and
# wavtransfer program's raw writes wait. CASE:
#   din-job    a small image at DIN pace ends with the module's flash equal to the image
#   interrupt  Ctrl+C (SIGINT) while the kernel's buffer holds a chunk the device has not taken
#              ends the job at once, in order, with exit 130; prints how long it took to end
#   stall      the device stops taking bytes in the middle of a chunk (its firmware hung): the
#              job ends with "no response" (status 41, exit 1) within the chunk's time on the
#              cable and a margin, and does not wait for ever
# A case that does not end in time prints the guest's kernel stacks of the waiting programs.
set -uo pipefail

build=${1:?usage: pushback-on-the-kernel.sh BUILD_DIR CASE}
case_name=${2:?usage: pushback-on-the-kernel.sh BUILD_DIR CASE}
here=$(cd "$(dirname "$0")" && pwd)
wavtransfer=$build/tools/wavtransfer/wavtransfer_artefacts/Release/wavtransfer

work=$(mktemp -d "/tmp/pushback é ü 日本語.XXXXXX")
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME"

fail() { echo "pushback-on-the-kernel.sh ($case_name): FAILED: $*"; exit 1; }

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# The stacks of the programs that wait, their threads' in the kernel and in the program, and the
# kernel's last words: what a hang is.
print_stacks() {
    echo "== the stacks of the waiting programs"
    for pid in $(pgrep -f "wavtransfer|torvesk_pushback_device"); do
        echo "-- $pid: $(tr '\0' ' ' < /proc/$pid/cmdline)"
        for task in /proc/$pid/task/*; do
            echo "   task ${task##*/} ($(cat "$task/comm")): $(cat "$task/wchan" 2>/dev/null)"
            sed 's/^/      /' "$task/stack" 2>/dev/null
        done
        if command -v gdb > /dev/null; then
            gdb -p "$pid" -batch -nx -ex "thread apply all bt" 2>/dev/null | grep -E '^(Thread|#)' | sed 's/^/   /'
        fi
    done
    echo "== the host's card"
    cat /proc/asound/card"${HOST_CARD:-0}"/midi0 2>/dev/null
    echo "== the kernel"
    dmesg | tail -n 40
}

# The smallest image of one short sample (the entry table alone is 128 KiB), built as the user
# builds one.
python3 - "$work/-tone é.wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100)
    w.writeframes(b"".join(struct.pack("<h", int(12000 * math.sin(i / 7.0))) for i in range(2000)))
PY
"$wavtransfer" build -o "$work/x.rom" -- "$work/-tone é.wav" || fail "the image could not be built"
image_bytes=$(stat -c %s "$work/x.rom")
echo "the image: $image_bytes bytes"

device_log=$work/device.log
device_options=(--rate din)
case "$case_name" in
    din-job) device_options+=(--flash-dump "$work/flash dump.bin") ;;
    interrupt) ;;
    # Identify, BeginLoader and 3,000 bytes of the loader's first chunk (4,689 bytes) get through.
    stall) device_options+=(--stall-after 3000) ;;
    *) echo "pushback-on-the-kernel.sh: unknown case $case_name" >&2; exit 2 ;;
esac

plugged=$("$here/plug-pushback-device.sh" "$build" "$device_log" "${device_options[@]}") || fail "the device could not be plugged in"
eval "$plugged"
echo "guest: the host's card $HOST_DEVICE"
cat /proc/asound/cards
"$wavtransfer" ports

stop_device() {
    kill -INT "$DEVICE_PID" 2>/dev/null
    for _ in $(seq 1 100); do kill -0 "$DEVICE_PID" 2>/dev/null || break; sleep 0.1; done
    echo "== the device's output"
    cat "$device_log"
}

job_log=$work/job.log
start_job() {
    "$wavtransfer" program --port "Torvesk Virtual Module MIDI 1" --image "$work/x.rom" > "$job_log" 2>&1 &
    job_pid=$!
}

# wait_job SECONDS: waits for the job to end; 124 if it did not within SECONDS (it is then killed).
wait_job() {
    local limit_ms=$(( $1 * 1000 )) started
    started=$(now_ms)
    while kill -0 "$job_pid" 2>/dev/null; do
        if [ $(( $(now_ms) - started )) -ge "$limit_ms" ]; then
            print_stacks
            kill -KILL "$job_pid"
            wait "$job_pid" 2>/dev/null
            return 124
        fi
        sleep 0.05
    done
    wait "$job_pid"
}

# Bytes waiting in the host's output buffer that the device has not taken, while wavtransfer has
# it open.
output_waiting() {
    awk '/^Output 0/ { out = 1 } out && /Buffer size/ { size = $4 } out && /Avail/ { print size - $3; exit }' \
        /proc/asound/card"$HOST_CARD"/midi0
}

case "$case_name" in
din-job)
    start_job
    wait_job 300
    status=$?
    echo "== wavtransfer program (exit $status)"
    cat "$job_log"
    stop_device
    [ "$status" = 0 ] || fail "the job ended with $status"
    cmp -n "$image_bytes" "$work/x.rom" "$work/flash dump.bin" || fail "the module's flash differs from the image"
    echo "the module's flash holds the image, $image_bytes bytes"
    ;;

interrupt)
    start_job
    # wavtransfer writes each message whole into a buffer it grows to 64 KiB, and waits for it to
    # drain: the kernel then holds most of a chunk that the device has not taken, and the job
    # waits on it.
    full=
    for _ in $(seq 1 1200); do
        waiting=$(output_waiting)
        last_seen=$(cat /proc/asound/card"$HOST_CARD"/midi0)
        if [ -n "$waiting" ] && [ "$waiting" -ge 3000 ]; then full=yes; break; fi
        kill -0 "$job_pid" 2>/dev/null || break
        sleep 0.05
    done
    [ -n "$full" ] || { cat "$job_log"; stop_device; echo "$last_seen"; fail "the host's buffer never held 3,000 bytes that the device had not taken"; }
    echo "the host's output buffer holds $waiting bytes the device has not taken: $(grep -A5 '^Output 0' /proc/asound/card"$HOST_CARD"/midi0 | tr -s ' \n' ' ')"
    sent=$(now_ms)
    kill -INT "$job_pid"
    wait_job 30
    status=$?
    took=$(( $(now_ms) - sent ))
    echo "== wavtransfer program (exit $status, ended $took ms after SIGINT)"
    cat "$job_log"
    stop_device
    [ "$status" = 130 ] || fail "the job ended with $status, not 130"
    grep -q "nterrupted" "$job_log" || fail "the job did not say that it was interrupted"
    echo "SIGINT with $waiting bytes waiting in the kernel's buffer: ended with 130 after $took ms"
    ;;

stall)
    start_job
    for _ in $(seq 1 1200); do
        grep -q "stalled after" "$device_log" && break
        kill -0 "$job_pid" 2>/dev/null || break
        sleep 0.05
    done
    grep -q "stalled after" "$device_log" || { cat "$job_log"; stop_device; fail "the device never stalled"; }
    stalled=$(now_ms)
    # The send of a chunk is limited to its time on the cable, 4,689 bytes at 3,125 bytes/s (1.5 s),
    # and a margin; a job still waiting after twice that and more has no such limit.
    send_limit=$(( (4689 + 3124) / 3125 + 8 ))
    wait_job "$send_limit"
    status=$?
    took=$(( $(now_ms) - stalled ))
    if [ "$status" = 124 ]; then
        echo "== wavtransfer program (did not end within $send_limit s after the device stalled; killed)"
    else
        echo "== wavtransfer program (exit $status, ended $took ms after the device stalled)"
    fi
    cat "$job_log"
    stop_device
    [ "$status" != 124 ] || fail "the job still waited $send_limit s after the device stopped taking bytes"
    [ "$status" = 1 ] || fail "the job ended with $status, not 1"
    grep -q "status 41" "$job_log" || fail "the job did not end with no response (status 41)"
    echo "the device stalled: the job ended with status 41 after $took ms"
    ;;
esac
