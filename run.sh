#!/usr/bin/env bash
# Builds Torvesk Wav Transfer in Release and starts it. Installs missing Debian packages first.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh build

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target TorveskWavTransfer wavtransfer

app=build/src/app/TorveskWavTransfer_artefacts/Release/TorveskWavTransfer

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run.sh: no display is available (DISPLAY is not set), so the window cannot open." >&2
    exit 1
fi

exec "$app" "$@"
