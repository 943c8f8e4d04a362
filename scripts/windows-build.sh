#!/usr/bin/env bash
# The Windows build and its tests: installs what is missing (the MinGW-w64 compiler, Wine, Xvfb,
# zlib for MinGW), cross-compiles TorveskWavTransfer.exe and wavtransfer.exe in Release
# (cmake --preset windows, in build-windows), and runs the Windows tests under Wine on a virtual
# X display: core_tests.exe, wavtransfer.exe end to end (its images compared with the Linux
# wavtransfer's), wavtransfer.exe through WinMM and Wine's ALSA driver to the Linux module, the real
# window, the programs' imports and the zip of the download.
# Fails when any of it fails.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh windows

# The Linux wavtransfer, whose images wavtransfer.exe's must equal and which is the module that
# the Windows programs program through Wine, the sequencer stand-in that carries Wine's MIDI, and
# the file dropper for the window: those of ./test.sh's build.
if [[ ! -f build/CMakeCache.txt ]]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTORVESK_BUILD_TESTS=ON
fi
cmake --build build --target wavtransfer seq-broker seq_standin drop-files
linux_wavtransfer=$PWD/build/tools/wavtransfer/wavtransfer_artefacts/Release/wavtransfer

cmake --preset windows -DTORVESK_LINUX_WAVTRANSFER="$linux_wavtransfer"
cmake --build --preset windows

# Wine needs a display for more than the window: without one, messages that one thread posts to
# another's window can be lost. A Wine left running from an earlier display is ended first.
export WINEPREFIX=$PWD/build-windows/wine
export LC_ALL=C.UTF-8  # file names as UTF-8, whatever the machine's locale (scripts/wine-run.sh)
wineserver -k 2> /dev/null || true
cd build-windows
status=0
xvfb-run -a -s "-screen 0 1280x800x24" ctest --output-on-failure --timeout 900 || status=$?
wineserver -k 2> /dev/null || true
exit $status
