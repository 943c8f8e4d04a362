#!/usr/bin/env bash
# Configures the project as ./run.sh does on a machine that has only the program's packages: no
# GoogleTest, no Google Benchmark and no libsndfile (hidden from CMake and pkg-config here). The
# configuration must succeed with one line for each part it leaves out, and still build the two
# programs; asking for the tests outright must fail and name what is missing.
set -euo pipefail
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "check-configure: $*" >&2; exit 1; }

# pkg-config with every module of this machine but libsndfile.
mkdir "$scratch/pkgconfig"
IFS=: read -ra search_path <<< "$(pkg-config --variable pc_path pkg-config)"
for folder in "${search_path[@]}"; do
    [ -d "$folder" ] && find "$folder" -maxdepth 1 -name '*.pc' -exec ln -sf {} "$scratch/pkgconfig/" \;
done
rm -f "$scratch/pkgconfig/sndfile.pc"
export PKG_CONFIG_LIBDIR="$scratch/pkgconfig"

without=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)

cmake -S "$source_dir" -B "$scratch/build" -G Ninja "${without[@]}" >"$scratch/configure.log" 2>&1 \
    || { cat "$scratch/configure.log"; fail "configuring without the test packages failed"; }

left_out=$(grep -E "left out" "$scratch/configure.log" || true)
expected="-- the tests are left out: GTest, sndfile not installed (scripts/install-deps.sh test installs them)
-- the benchmarks are left out: benchmark, sndfile not installed (scripts/install-deps.sh test installs them)"
[ "$left_out" = "$expected" ] || fail "the configuration said
$left_out
instead of
$expected"

targets=$(cmake --build "$scratch/build" --target help)
grep -q "^TorveskWavTransfer:" <<< "$targets" || fail "the window is not among the targets"
grep -q "^wavtransfer:" <<< "$targets" || fail "wavtransfer is not among the targets"
! grep -q "^core_tests:" <<< "$targets" || fail "the tests are built without their packages"

if cmake -S "$source_dir" -B "$scratch/asked" -G Ninja "${without[@]}" -DTORVESK_BUILD_TESTS=ON >"$scratch/asked.log" 2>&1; then
    fail "asking for the tests without their packages did not fail"
fi
grep -q "the tests need GTest, sndfile, which are not installed" "$scratch/asked.log" \
    || { cat "$scratch/asked.log"; fail "the failure does not name the missing packages"; }

echo "check-configure: configured without the test packages; the tests and benchmarks were left out"
