#!/usr/bin/env bash
# run-kernel-tests.sh [BUILD_DIR]: the tests that need the real kernel, on Debian 12's and Debian
# 13's own current kernels, each group in a new guest (tests/kernel/run-in-guest.sh): the MIDI
# road's job tests with the module behind a real USB MIDI device (the program, the window, a
# resume, an unplugged device, a held output, an image on a network share) and the contract that
# the sequencer stand-in keeps with the kernel. Prints each group's result and time, and fails if
# any group failed or a kernel could not be had. TORVESK_KERNEL_SUITES narrows the suites.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
suites=${TORVESK_KERNEL_SUITES:-bookworm trixie}

# name | command in the guest. Each group starts with the device freshly plugged in.
groups=(
    "job|$here/guest/midi-road-on-the-kernel.sh $build ModuleBehindACard.*:*ProgramBehindACard.*:*CardsOutputHeld.*:-*DeviceUnplugged*"
    "unplug|$here/guest/midi-road-on-the-kernel.sh $build ModuleBehindACard.DeviceUnplugged*"
    "resume|$here/guest/midi-road-on-the-kernel.sh $build *ModuleKilled.*BehindAUsbCard*"
    "window|$here/guest/midi-road-on-the-kernel.sh $build *WindowOnTheSequencer.*"
)
if [ -x "$here/guest/contract-on-the-kernel.sh" ]; then
    groups+=("contract|$here/guest/contract-on-the-kernel.sh $build")
fi

failed=()
results=()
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
        if "$here/run-in-guest.sh" --suite "$suite" --timeout 900 --keep "$logs/$suite-$name" -- "${command[@]}" \
                > "$logs/$suite-$name.log" 2>&1; then
            results+=("$(printf '%5d s  %-9s %-8s passed' $((SECONDS - started)) "$suite" "$name")")
        else
            status=$?
            results+=("$(printf '%5d s  %-9s %-8s FAILED (exit %d)' $((SECONDS - started)) "$suite" "$name" "$status")")
            failed+=("$suite $name")
            grep -v "^Identify: port" "$logs/$suite-$name.log" | tail -n 150
        fi
        grep -E "^\[  (PASSED|FAILED|SKIPPED) " "$logs/$suite-$name.log" | sed 's/^/    /'
    done
done

echo "== kernel tests: the groups"
printf '%s\n' "${results[@]}"
if [ "${#failed[@]}" -gt 0 ]; then
    echo "run-kernel-tests.sh: failed: ${failed[*]}" >&2
    exit 1
fi
