#!/usr/bin/env bash
# contract-on-the-kernel.sh BUILD_DIR [GTEST_ARGS...]   (in the guest, as root)
# Runs the card contract tests on the real kernel, with the USB MIDI gadget plugged in: the same
# program that ctest runs against the stand-in.
set -euo pipefail

build=${1:?usage: contract-on-the-kernel.sh BUILD_DIR [GTEST_ARGS...]}
shift
here=$(cd "$(dirname "$0")" && pwd)

eval "$("$here/plug-module-device.sh")"
export GADGET_DEVICE HOST_DEVICE HOST_CARD UDC GADGET
TORVESK_CONTRACT_DEVICE=gadget exec "$build/tests/sequencer/card_contract_tests" "$@"
