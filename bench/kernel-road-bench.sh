#!/usr/bin/env bash
# kernel-road-bench.sh [BUILD_DIR]: the same 2 MB job through the real kernel and through the
# sequencer stand-in's USB card, time per chunk side by side. The real kernel runs emulated
# (QEMU, tests/kernel), so the emulation's own speed is measured beside it: the same build of a
# wave ROM image from samples in memory (image_bench), in the guest and on this computer. The
# stand-in's card is paced at a USB interface's 48,000 bytes/s; the kernel's USB link to the
# gadget sets no pace, so its figure is what the kernel's stack, the emulation and our host take.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The median time (ms) of image_bench's build of an image from samples in memory.
image_build() {
    "$build/bench/image_bench" --benchmark_filter=BuildImageFromSamplesInMemory 2>/dev/null |
        sed 's/\x1b\[[0-9;]*m//g' | awk '/BuildImageFromSamplesInMemory.*_median/ { print $2 }'
}

echo "== on this computer: the stand-in's USB card"
TORVESK_SEQUENCER_DIR=$build/tests/sequencer "$here/../scripts/with-sequencer.sh" "$build/bench/card_road_bench" --usb-only \
    | tee "$work/stand-in.txt"
host_ms=$(image_build)

# In the guest, whose /tmp is its own: what it measures goes to the run's shared folder.
cat > "$work/guest.sh" <<'GUEST'
set -euo pipefail
source=$1 build=$2
eval "$("$source/tests/kernel/guest/plug-module-device.sh")"
TORVESK_GADGET_DEVICE=$GADGET_DEVICE "$build/bench/card_road_bench" > "$GUEST_RUN_DIR/kernel.txt"
"$build/bench/image_bench" --benchmark_filter=BuildImageFromSamplesInMemory 2>/dev/null |
    sed 's/\x1b\[[0-9;]*m//g' | awk '/BuildImageFromSamplesInMemory.*_median/ { print $2 }' > "$GUEST_RUN_DIR/image-ms.txt"
GUEST

for suite in ${TORVESK_KERNEL_SUITES:-bookworm trixie}; do
    echo "== in the guest: Debian's $suite kernel"
    run=$work/run-$suite
    mkdir -p "$run"
    cp "$work/guest.sh" "$run/guest.sh"
    "$here/../tests/kernel/run-in-guest.sh" --suite "$suite" --timeout 900 --keep "$run" -- bash "$run/guest.sh" "$here/.." "$build"
    cat "$run/kernel.txt"
    cp "$run/kernel.txt" "$work/kernel.txt"
    guest_ms=$(cat "$run/image-ms.txt")
    stand_in_chunk=$(awk '/^  per chunk \(ms\)/ { print $NF; exit }' "$work/stand-in.txt")
    kernel_chunk=$(awk '/^  per chunk \(ms\)/ { print $NF; exit }' "$work/kernel.txt")
    awk -v s="$stand_in_chunk" -v k="$kernel_chunk" -v h="$host_ms" -v g="$guest_ms" -v suite="$suite" 'BEGIN {
        printf "  %-44s %10s %10s\n", "2 MB job, per chunk (ms)", "kernel", "stand-in"
        printf "  %-44s %10.3f %10.3f\n", "as measured", k, s
        printf "  %-44s %10.1f %10.1f\n", "image build from samples in memory (ms)", g, h
        printf "  %-44s %10.1f\n", "the emulation is slower by (x)", g / h
        printf "  %-44s %10.3f %10.3f\n", "per chunk, the emulation taken out (ms)", k / (g / h), s
    }'
done
