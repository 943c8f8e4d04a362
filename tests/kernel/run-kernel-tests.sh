#!/usr/bin/env bash
# run-kernel-tests.sh [BUILD_DIR]: the tests that need the real kernel, on Debian 12's and Debian
# 13's own current kernels, each group in a new guest (tests/kernel/run-in-guest.sh): the MIDI
# road's job tests with the module behind a real USB MIDI device (the program, the window, a
# resume, an unplugged device, a held output or input, an image on a network share), the job
# through a device that pushes back at a DIN cable's pace, and the contract that the sequencer
# stand-in keeps with the kernel. Prints each group's result and time, and fails if
# any group failed twice or a kernel could not be had; a group that passes only the second time is
# named FLAKY, with its first run's output. TORVESK_KERNEL_SUITES narrows the suites.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
suites=${TORVESK_KERNEL_SUITES:-bookworm trixie}

# name | command in the guest. Each group starts with the device freshly plugged in.
groups=(
    "job|$here/guest/midi-road-on-the-kernel.sh $build ModuleBehindACard.*:*ProgramBehindACard.*:*CardsOutputHeld.*:*CardsInputHeld.*:*SequencerDeviceRights.*:-*DeviceUnplugged*"
    "unplug|$here/guest/midi-road-on-the-kernel.sh $build ModuleBehindACard.DeviceUnplugged*"
    "resume|$here/guest/midi-road-on-the-kernel.sh $build *ModuleKilled.*BehindAUsbCard*"
    "window|$here/guest/midi-road-on-the-kernel.sh $build *WindowOnTheSequencer.*:WindowBesideAHeldInput.*"
)
# Through a device of our own that takes bytes only at a DIN cable's pace and pushes back: a job,
# Ctrl+C while the kernel holds what the device refused, and a device that stops taking bytes.
groups+=(
    "pushback-din|$here/guest/pushback-on-the-kernel.sh $build din-job"
    "pushback-ctrl-c|$here/guest/pushback-on-the-kernel.sh $build interrupt"
    "pushback-stall|$here/guest/pushback-on-the-kernel.sh $build stall"
)
if [ -x "$here/guest/contract-on-the-kernel.sh" ]; then
    groups+=("contract|$here/guest/contract-on-the-kernel.sh $build")
fi

failed=()
flaky=()
results=()

# run_group SUITE NAME KEEP COMMAND...: one group in a new guest, its output in $logs/KEEP.log.
run_group() {
    local suite=$1 keep=$3
    shift 3
    "$here/run-in-guest.sh" --suite "$suite" --timeout 900 --keep "$logs/$keep" -- "$@" > "$logs/$keep.log" 2>&1
}
logs=$build/kernel-tests
mkdir -p "$logs"

for suite in $suites; do
    # A kernel that cannot be had fails the stage, naming the package; it never passes quietly.
    if ! "$here/kernel-cache.sh" "$suite" >/dev/null; then
        failed+=("$suite: no kernel")
        continue
    fi

    for group in "${groups[@]}"; do
        name=${group%%|*}
        read -r -a command <<< "${group#*|}"
        started=$SECONDS
        echo "== kernel tests: $suite $name"
        if run_group "$suite" "$name" "$suite-$name" "${command[@]}"; then
            results+=("$(printf '%5d s  %-9s %-8s passed' $((SECONDS - started)) "$suite" "$name")")
        else
            echo "== kernel tests: $suite $name FAILED (exit $?); its output, then a second run:"
            grep -v "^Identify: port" "$logs/$suite-$name.log" | tail -n 150
            if run_group "$suite" "$name" "$suite-$name-again" "${command[@]}"; then
                # Seen under load: a chunk's last bytes stay in the host's USB MIDI output until
                # the reply watch gives up. Said loudly, and kept, until it is understood.
                results+=("$(printf '%5d s  %-9s %-8s passed the second time (FLAKY: first run in %s)' \
                             $((SECONDS - started)) "$suite" "$name" "$logs/$suite-$name.log")")
                flaky+=("$suite $name")
            else
                status=$?
                results+=("$(printf '%5d s  %-9s %-8s FAILED twice (exit %d)' $((SECONDS - started)) "$suite" "$name" "$status")")
                failed+=("$suite $name")
                grep -v "^Identify: port" "$logs/$suite-$name-again.log" | tail -n 150
            fi
        fi
        grep -E "^\[  (PASSED|FAILED|SKIPPED) " "$logs/$suite-$name.log" | sed 's/^/    /'
    done
done

echo "== kernel tests: the groups"
printf '%s\n' "${results[@]}"
if [ "${#flaky[@]}" -gt 0 ]; then
    echo "run-kernel-tests.sh: FLAKY, passed only the second time: ${flaky[*]}" >&2
fi
if [ "${#failed[@]}" -gt 0 ]; then
    echo "run-kernel-tests.sh: failed: ${failed[*]}" >&2
    exit 1
fi
