#!/usr/bin/env bash
# Remakes docs/screenshot-files.png: the real program under a virtual X server, with the example
# WAV files dropped onto its table (the test that drops them keeps the picture).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --build build --target app_tests TorveskWavTransfer
TORVESK_SCREENSHOT="$PWD/docs/screenshot-files.png" \
    xvfb-run -a -s "-screen 0 1280x800x24" build/tests/app_tests --gtest_filter='*DroppedWavFiles*'
