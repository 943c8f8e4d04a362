#!/usr/bin/env bash
# Installs the Debian 12 packages this project needs, only those not yet installed.
# This file is the one place where the package lists live; run.sh and test.sh call it.
#   scripts/install-deps.sh build   what building and running the program needs
#   scripts/install-deps.sh test    that, plus what the tests, fuzzing and benchmarks need
set -euo pipefail

build_packages=(
    build-essential cmake ninja-build pkg-config
    juce-modules-source
    libpugixml-dev
    libcli11-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev
    fonts-dejavu-core
    xdg-utils
)

test_packages=(
    libgtest-dev libgmock-dev googletest
    libbenchmark-dev
    libsndfile1-dev
    clang libclang-rt-14-dev
    xvfb xauth x11-utils
    python3
    ccache
    gdb
    libxtst-dev
    openbox
    sox
)

want=("${build_packages[@]}")
if [ "${1:-build}" = "test" ]; then
    want+=("${test_packages[@]}")
fi

missing=()
for p in "${want[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ "${#missing[@]}" -eq 0 ]; then
    exit 0
fi

echo "Installing missing packages: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

# apt's own lines (hundreds on a new machine) are shown only when something goes wrong.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { "${sudo_cmd[@]}" apt-get update -qq && "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "install-deps: installing the packages failed" >&2
    exit 1
fi
echo "Installed ${#missing[@]} packages and what they need."
