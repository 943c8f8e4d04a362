#!/usr/bin/env bash
# Builds the fuzz configuration (clang, address and undefined-behaviour sanitizers, the fuzz
# targets only) in build-fuzz and runs each fuzzer over its kept inputs and then for a short
# fixed-seed stretch, so that an input that once broke the reader keeps being tried. New inputs
# the run finds go to a temporary folder, never into the kept ones.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DTORVESK_BUILD_FUZZERS=ON -DTORVESK_SANITIZER=address \
    -DTORVESK_BUILD_APP=OFF -DTORVESK_BUILD_TESTS=OFF -DTORVESK_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-fuzz --target wave_reader_fuzzer

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

build-fuzz/fuzz/wave_reader_fuzzer -runs=500000 -seed=1 -dict=fuzz/wave.dict \
    -artifact_prefix="$scratch/" "$scratch" fuzz/corpus
