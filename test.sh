#!/usr/bin/env bash
# Builds everything and runs every test: the core tests directly, the window's tests under a
# virtual X server. Installs missing Debian packages first. Fails when any test fails. With
# TORVESK_WINDOWS=1 (CI sets it) also the Windows cross-build and its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh test

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTORVESK_BUILD_TESTS=ON -DTORVESK_BUILD_BENCHMARKS=ON
cmake --build build

cd build
xvfb-run -a -s "-screen 0 1280x800x24" ctest --output-on-failure --timeout 600

# The fuzz configuration, built with clang, and a short regression run of every fuzzer.
cd ..
fuzz/regression.sh

# The module link's tests again, under the thread sanitizer in a build of their own.
scripts/link-tsan.sh

# The whole suite again under the address and undefined-behaviour sanitizers, with leak checking,
# in a build of its own.
scripts/test-asan.sh

# With TORVESK_WINDOWS=1 (CI sets it), the Windows cross-build and its tests under Wine, in
# build-windows.
if [ "${TORVESK_WINDOWS:-0}" = "1" ]; then
    scripts/windows-build.sh
fi
