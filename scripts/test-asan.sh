#!/usr/bin/env bash
# The whole test suite again, built with the address and undefined-behaviour sanitizers in the
# sanitizer build that the fuzzers share (build-asan, scripts/configure-sanitizer-build.sh), with
# leak checking on. Fails on any finding. The window's tests run under a virtual X server, as in
# ./test.sh. Leaks that belong to JUCE or to the
# system's libraries, not to our code, are named in scripts/asan-leaks.supp with the reason.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/configure-sanitizer-build.sh
cmake --build build-asan
echo "test-asan: built in $SECONDS s"

# verify_asan_link_order=0: the sequencer stand-in's library is preloaded in front of the
# sanitizer's runtime in the MIDI-road tests; the runtime still intercepts everything it needs.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:verify_asan_link_order=0:detect_stack_use_after_return=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/asan-leaks.supp:print_suppressions=0"

cd build-asan
xvfb-run -a -s "-screen 0 1280x800x24" ctest --output-on-failure --timeout 900
