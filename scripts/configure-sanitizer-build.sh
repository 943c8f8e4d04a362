#!/usr/bin/env bash
# Configures build-asan, the one sanitizer build that the fuzzers (fuzz/regression.sh) and the
# address-sanitizer suite (scripts/test-asan.sh) share, so that JUCE is compiled once for both:
# clang with the address and undefined-behaviour sanitizers over the whole tree, JUCE included.
# The fuzz targets link libFuzzer; the tests, the window and the tools do not.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DTORVESK_SANITIZER=address -DTORVESK_BUILD_FUZZERS=ON \
    -DTORVESK_BUILD_TESTS=ON -DTORVESK_BUILD_BENCHMARKS=OFF >/dev/null
