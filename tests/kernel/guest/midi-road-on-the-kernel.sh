#!/usr/bin/env bash
# midi-road-on-the-kernel.sh BUILD_DIR GTEST_FILTER   (in the guest, as root)
# Runs tests of the real MIDI road on the real kernel: plugs the USB MIDI gadget in (named like the
# module), and runs the MIDI road's test runner on it, under a virtual X server for the window's
# tests, with the module at the gadget's far end. The run's folder is a 9p share, which the tests
# use as a network share.
set -euo pipefail

build=${1:?usage: midi-road-on-the-kernel.sh BUILD_DIR GTEST_FILTER}
filter=${2:?usage: midi-road-on-the-kernel.sh BUILD_DIR GTEST_FILTER}
here=$(cd "$(dirname "$0")" && pwd)

eval "$("$here/plug-module-device.sh" --speed "${GUEST_USB_SPEED:-full}")"
echo "guest: gadget's device $GADGET_DEVICE, the host's card $HOST_DEVICE"

export TORVESK_GADGET_DEVICE=$GADGET_DEVICE
export TORVESK_GADGET_UDC_FILE=$GADGET/UDC
export TORVESK_GADGET_CONTROLLER=$UDC
export TORVESK_NETWORK_SHARE=${GUEST_RUN_DIR:-}
export JUCE_FONT_PATH=/usr/share/fonts/truetype/dejavu

exec xvfb-run -a -s "-screen 0 1280x800x24" "$build/tests/midi-road/midi_road_tests" --gtest_filter="$filter"
