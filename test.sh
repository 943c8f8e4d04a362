#!/usr/bin/env bash
# Builds everything and runs every test: the core tests directly, the window's tests under a
# virtual X server. Installs missing Debian packages first. Fails when any test fails. With
# TORVESK_WINDOWS=1 (CI sets it) also the Windows cross-build and its tests under Wine. Each stage
# says how long it took, and the whole run ends with a table of the stages' times.
set -euo pipefail
cd "$(dirname "$0")"

stage_times=()

# stage NAME COMMAND...: runs one stage and notes its time.
stage() {
    local name=$1 started=$SECONDS
    shift
    echo "== test.sh: $name"
    "$@"
    stage_times+=("$(printf '%5d s  %s' $((SECONDS - started)) "$name")")
    echo "== test.sh: $name took $((SECONDS - started)) s"
}

print_stage_times() {
    echo "== test.sh: the stages' times"
    printf '%s\n' "${stage_times[@]}"
    printf '%5d s  %s\n' "$SECONDS" "in all"
}
trap print_stage_times EXIT

release_build() {
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTORVESK_BUILD_TESTS=ON -DTORVESK_BUILD_BENCHMARKS=ON
    cmake --build build
}

release_suite() {
    (cd build && xvfb-run -a -s "-screen 0 1280x800x24" ctest --output-on-failure --timeout 600)
}

stage "packages" scripts/install-deps.sh test
stage "release build" release_build
stage "release suite" release_suite

# The MIDI road on Debian 12's and Debian 13's own kernels, in QEMU, with a real USB MIDI device.
stage "real kernel" tests/kernel/run-kernel-tests.sh build

# The fuzz configuration, built with clang, and a short regression run of every fuzzer.
stage "fuzz regression" fuzz/regression.sh

# The module link's tests again, under the thread sanitizer in a build of their own.
stage "thread sanitizer" scripts/link-tsan.sh

# The whole suite again under the address and undefined-behaviour sanitizers, with leak checking,
# in a build of its own.
stage "address sanitizer" scripts/test-asan.sh

# With TORVESK_WINDOWS=1 (CI sets it), the Windows cross-build and its tests under Wine, in
# build-windows.
if [ "${TORVESK_WINDOWS:-0}" = "1" ]; then
    stage "windows" scripts/windows-build.sh
fi
