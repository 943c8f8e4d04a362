#!/usr/bin/env bash
# run-contract-tests.sh [BUILD_DIR] [-- GTEST_ARGS...]
#
# Runs the card contract tests (tests/sequencer/contract) on the real kernel: in a guest of each
# Debian suite (bookworm: 6.1, trixie: 6.12), with the USB MIDI gadget plugged in, the binary
# built in BUILD_DIR (default: build) runs with TORVESK_CONTRACT_DEVICE=gadget. The same binary
# runs against the stand-in under ctest. Exits non-zero when either suite fails; both always run.
set -u

repository_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build_dir=${1:-$repository_root/build}
[ $# -gt 0 ] && shift
[ "${1:-}" = "--" ] && shift

build_dir=$(cd "$build_dir" 2>/dev/null && pwd) || { echo "run-contract-tests: no build folder ${1:-}" >&2; exit 2; }
program=$build_dir/tests/sequencer/card_contract_tests

if [ ! -x "$program" ]; then
    echo "run-contract-tests: $program not found (build the card_contract_tests target)" >&2
    exit 2
fi

# The guest's shell: plug the gadget, hand its names to the program, run it.
guest_command='eval "$(tests/kernel/guest/plug-module-device.sh)" || exit 125
export GADGET_DEVICE HOST_DEVICE HOST_CARD UDC GADGET
TORVESK_CONTRACT_DEVICE=gadget exec "$0" "$@"'

status=0

for suite in bookworm trixie; do
    echo "=== card contract on $suite ==="

    if (cd "$repository_root" && tests/kernel/run-in-guest.sh --suite "$suite" --timeout 600 -- \
            bash -c "$guest_command" "$program" "$@"); then
        echo "=== $suite: passed ==="
    else
        echo "=== $suite: FAILED ===" >&2
        status=1
    fi
done

exit $status
