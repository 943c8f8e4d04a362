#!/usr/bin/env bash
# Builds Torvesk Wav Transfer in Release and starts it. Installs missing Debian packages first
# (only what building and running need; the tests' packages are test.sh's business).
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh build

# Only what matters of the configure step is shown: the one line naming parts left out (the tests
# and benchmarks, when their packages are not installed), or everything when it fails.
mkdir -p build
if ! cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >build/configure.log 2>&1; then
    cat build/configure.log
    exit 1
fi
grep -E "left out" build/configure.log || true
# The manual pages and the package's documents too, which `cmake --install build` installs.
cmake --build build --target TorveskWavTransfer wavtransfer man-pages package-documents

app=build/src/app/TorveskWavTransfer_artefacts/Release/TorveskWavTransfer
wavtransfer=build/tools/wavtransfer/wavtransfer_artefacts/Release/wavtransfer

# Without a display the window cannot open: show the same job on the command line instead,
# building an image from the example WAV files and programming the software module with it.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

headless_demo() {
    echo "run.sh: $1, so here is the headless demo: wavtransfer program --virtual"
    XDG_CONFIG_HOME="$scratch" "$wavtransfer" program --virtual examples/*.wav
}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    headless_demo "no display is available"
    exit $?
fi

# The window's messages are shown and kept: the one line it prints when the display cannot be
# opened (and it exits with 1) is what tells that case from others.
set +e
{ "$app" "$@" 2>&1 1>&3 3>&- | tee "$scratch/window-errors" >&2; status=${PIPESTATUS[0]}; } 3>&1
set -e

if [ "$status" -eq 1 ] && grep -q "cannot open the display" "$scratch/window-errors"; then
    headless_demo "the display could not be opened"
    exit $?
fi

exit "$status"
