#!/usr/bin/env bash
# guest-initramfs.sh KERNEL_ROOT: builds the guest's initramfs for a kernel unpacked by
# kernel-cache.sh (once; kept beside it) and prints its path: busybox, our first process, and the
# modules that mounting the host's root over 9p needs, uncompressed for busybox's insmod.
set -euo pipefail
export PATH=$PATH:/usr/sbin:/sbin

kernel_root=$(cd "${1:?usage: guest-initramfs.sh KERNEL_ROOT}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
version=$(basename "$(ls -d "$kernel_root"/lib/modules/*/ | head -n 1)")
initramfs=$kernel_root/initramfs.cpio.gz

if [ -f "$initramfs" ] && [ "$initramfs" -nt "$here/guest-init.sh" ] && [ "$initramfs" -nt "$0" ]; then
    echo "$initramfs"
    exit 0
fi

busybox=/bin/busybox
if [ ! -x "$busybox" ] || ldd "$busybox" >/dev/null 2>&1; then
    echo "guest-initramfs.sh: $busybox is not busybox-static's" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/{bin,dev,proc,sys,modules,host}
cp "$busybox" "$work/bin/busybox"
cp "$here/guest-init.sh" "$work/init"
chmod +x "$work/init"

# In dependency order, each once; modules built into the kernel are left out by modprobe itself.
for wanted in virtio_pci 9pnet_virtio 9p overlay; do
    modprobe -d "$kernel_root" -S "$version" --show-depends "$wanted" | awk '$1 == "insmod" { print $2 }'
done | awk '! seen[$0]++' | while read -r path; do
    name=$(basename "$path")
    case "$name" in
        *.xz) xz -dc "$path" > "$work/modules/${name%.xz}"; name=${name%.xz} ;;
        *.zst) zstd -qdc "$path" > "$work/modules/${name%.zst}"; name=${name%.zst} ;;
        *) cp "$path" "$work/modules/$name" ;;
    esac
    echo "$name" >> "$work/modules/order"
done

(cd "$work" && find . | cpio -o -H newc --quiet | gzip -1) > "$initramfs.partial"
mv "$initramfs.partial" "$initramfs"
echo "$initramfs"
