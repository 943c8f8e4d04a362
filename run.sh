#!/usr/bin/env bash
# Builds Torvesk Wav Transfer in Release and starts it. Installs missing Debian packages first.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh build

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target TorveskWavTransfer wavtransfer

app=build/src/app/TorveskWavTransfer_artefacts/Release/TorveskWavTransfer

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    # Without a display the window cannot open: show the same job on the command line instead,
    # building an image from the example WAV files and programming the software module with it.
    echo "run.sh: no display is available, so here is the headless demo: wavtransfer program --virtual"
    demo_folder=$(mktemp -d)
    trap 'rm -rf "$demo_folder"' EXIT
    XDG_CONFIG_HOME="$demo_folder" \
        build/tools/wavtransfer/wavtransfer_artefacts/Release/wavtransfer program --virtual examples/*.wav
    exit $?
fi

exec "$app" "$@"
