#!/usr/bin/env bash
# run-in-guest.sh [--suite bookworm|trixie] [--timeout SECONDS] [--keep DIR] -- COMMAND [ARG...]
# Boots the current Debian kernel of the suite in QEMU, runs COMMAND in it as root, from the
# folder this was started in, and exits with COMMAND's exit code after printing its output. The
# guest's root is this computer's root, shared read-only over 9p, so the guest runs the programs
# just built; /tmp and /run are its own. The run's folder (--keep DIR, else a temporary one) is
# shared writable at the same path, and its path is in GUEST_RUN_DIR for COMMAND: what COMMAND
# leaves there outlives the guest. It also keeps the guest's console (console.log).
#
# Exit codes: COMMAND's; 124 when the guest did not end in time; 125 when it did not come up or
# gave no exit code (the console says why).
set -euo pipefail

suite=bookworm
timeout_seconds=600
keep=
while [ $# -gt 0 ]; do
    case "$1" in
        --suite) suite=$2; shift 2 ;;
        --timeout) timeout_seconds=$2; shift 2 ;;
        --keep) keep=$2; shift 2 ;;
        --) shift; break ;;
        *) echo "run-in-guest.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
[ $# -gt 0 ] || { echo "run-in-guest.sh: no command given" >&2; exit 2; }

here=$(cd "$(dirname "$0")" && pwd)
kernel_root=$("$here/kernel-cache.sh" "$suite")
base_initramfs=$("$here/guest-initramfs.sh" "$kernel_root")
version=$(basename "$(ls -d "$kernel_root"/lib/modules/*/ | head -n 1)")

if [ -n "$keep" ]; then
    mkdir -p "$keep"
    run_dir=$(cd "$keep" && pwd)
    rm -f "$run_dir/exit-code" "$run_dir/output.log" "$run_dir/console.log"
else
    run_dir=$(mktemp -d "${TMPDIR:-/tmp}/guest-run.XXXXXX")
    trap 'rm -rf "$run_dir"' EXIT
fi
case "$run_dir$kernel_root" in
    *[[:space:]\"\'\\]*) echo "run-in-guest.sh: the run's folder and the kernel cache need paths without blanks or quotes" >&2; exit 2 ;;
esac

# The command, quoted for the guest's bash; the run's settings, as a second initramfs archive.
{
    echo "cd $(printf '%q' "$PWD") || exit 125"
    echo "export GUEST_RUN_DIR=$run_dir HOME=/tmp/home PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
    echo "export LANG=C.UTF-8 TERM=dumb XDG_RUNTIME_DIR=/run/user/0"
    echo "mkdir -p \$HOME /run/user/0"
    printf 'exec'
    printf ' %q' "$@"
    echo
} > "$run_dir/command.sh"

conf=$(mktemp -d)
printf 'RUN_DIR=%s\nKERNEL_ROOT=%s\n' "$run_dir" "$kernel_root" > "$conf/run.conf"
(cd "$conf" && echo run.conf | cpio -o -H newc --quiet | gzip -1) > "$run_dir/run.cpio.gz"
rm -rf "$conf"
cat "$base_initramfs" "$run_dir/run.cpio.gz" > "$run_dir/initramfs.cpio.gz"

# Software emulation by default: a /dev/kvm that opens does not always run a guest (nested, it
# spun here without a line on the console). GUEST_ACCEL=kvm asks for it.
accel=(-accel tcg,thread=multi -cpu max)
if [ "${GUEST_ACCEL:-tcg}" = kvm ]; then
    accel=(-accel kvm -cpu host)
fi

status=0
timeout --kill-after=10 "$timeout_seconds" \
    qemu-system-x86_64 "${accel[@]}" -m 2048 -smp 2 -no-reboot -display none -monitor none \
        -serial "file:$run_dir/console.log" \
        -kernel "$kernel_root/boot/vmlinuz-$version" -initrd "$run_dir/initramfs.cpio.gz" \
        -append "console=ttyS0 panic=-1 loglevel=4 printk.time=1" \
        -virtfs "local,path=/,mount_tag=root,security_model=none,readonly=on,multidevs=remap" \
        -virtfs "local,path=$run_dir,mount_tag=run,security_model=none,multidevs=remap" \
        -device virtio-rng-pci </dev/null || status=$?

[ -f "$run_dir/output.log" ] && cat "$run_dir/output.log"

if [ "$status" = 124 ] || [ "$status" = 137 ]; then
    echo "run-in-guest.sh: the guest ($suite, $version) did not end within $timeout_seconds s; its console:" >&2
    tail -n 60 "$run_dir/console.log" >&2
    exit 124
fi
if [ ! -f "$run_dir/exit-code" ]; then
    if ! grep -q "guest: up" "$run_dir/console.log" 2>/dev/null; then
        echo "run-in-guest.sh: the guest ($suite, $version) did not come up (qemu exit $status); its console:" >&2
    else
        echo "run-in-guest.sh: the guest ($suite, $version) ended without an exit code (qemu exit $status); its console:" >&2
    fi
    tail -n 60 "$run_dir/console.log" >&2
    exit 125
fi
exit "$(cat "$run_dir/exit-code")"
