#!/usr/bin/env bash
# Builds the fuzz targets in the sanitizer build (build-asan: clang with the address and
# undefined-behaviour sanitizers, scripts/configure-sanitizer-build.sh) and runs each fuzzer over
# its kept inputs and then for a short fixed-seed stretch, so that an input that once broke a
# fuzzer's target keeps being tried. New inputs the run finds go to a temporary folder, never into
# the kept ones.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/configure-sanitizer-build.sh
cmake --build build-asan --target wave_reader_fuzzer list_file_fuzzer image_check_fuzzer link_reply_fuzzer

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# name, kept inputs, dictionary (or none), runs. The image check reads a whole header and the
# link's fuzzer brings a job to a step for every input, so they get fewer runs in the same time.
run_fuzzer() {
    local name=$1 corpus=$2 dict=$3 runs=$4
    local options=(-runs="$runs" -seed=1 -artifact_prefix="$scratch/$name-")
    if [ "$dict" != none ]; then
        options+=(-dict="$dict")
    fi
    mkdir -p "$scratch/$name"
    echo "== $name"
    build-asan/fuzz/"$name" "${options[@]}" "$scratch/$name" "$corpus"
}

run_fuzzer wave_reader_fuzzer fuzz/corpus fuzz/wave.dict 500000
run_fuzzer list_file_fuzzer fuzz/corpus-list fuzz/list.dict 200000
run_fuzzer image_check_fuzzer fuzz/corpus-image none 5000
run_fuzzer link_reply_fuzzer fuzz/corpus-link fuzz/link.dict 5000
