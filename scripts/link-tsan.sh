#!/usr/bin/env bash
# The module link's tests under the thread sanitizer, in a build tree of their own (build-tsan):
# only JUCE, the core, the software module and the link's test runner are built. Fails on any
# report. Address-space randomisation is turned off for the run, as the sanitizer's fixed memory
# layout does not fit every kernel's randomised mappings.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVESK_SANITIZER=thread \
    -DTORVESK_BUILD_APP=OFF -DTORVESK_BUILD_TESTS=ON -DTORVESK_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-tsan --target link_tests

run=(build-tsan/tests/link/link_tests --gtest_brief=1)

if setarch "$(uname -m)" -R true 2>/dev/null; then
    run=(setarch "$(uname -m)" -R "${run[@]}")
fi

TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "${run[@]}"
