#!/bin/busybox sh
# The guest's first process, from its initramfs (busybox). It mounts the host's root, shared
# read-only over 9p, and the run's own folder, shared writable at its path, runs the run's
# command there as root in a chroot, keeps its exit code in the run's folder and powers off.
# /run.conf, added to the initramfs for each run, sets RUN_DIR and KERNEL_ROOT.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
. /run.conf

say() { echo "guest: $*" > /dev/console; }
end() { sync; poweroff -f; }

for module in $(cat /modules/order); do
    insmod "/modules/$module" 2>/dev/null || say "could not load $module"
done

# The host's root, read-only, under a layer of the guest's own memory: the guest may write
# anywhere, as on a machine of its own, and nothing reaches the host but the run's folder.
mkdir -p /lower /layer /host
if ! mount -t 9p -o trans=virtio,version=9p2000.L,ro,msize=262144 root /lower; then
    say "the host's root could not be mounted over 9p"
    end
fi
mount -t tmpfs layer /layer
mkdir -p /layer/upper /layer/work
if ! mount -t overlay overlay -o lowerdir=/lower,upperdir=/layer/upper,workdir=/layer/work /host; then
    say "the host's root could not be layered (overlay)"
    end
fi

mount -t proc proc /host/proc
mount -t sysfs sys /host/sys
mount -t devtmpfs dev /host/dev
mkdir -p /host/dev/pts /host/dev/shm
mount -t devpts devpts /host/dev/pts
mount -t tmpfs shm /host/dev/shm
# /tmp stays the layered one: the sources or the build may live under the host's /tmp.
mount -t tmpfs run /host/run
mount -t configfs configfs /host/sys/kernel/config 2>/dev/null

mkdir -p "/host$RUN_DIR"
if ! mount -t 9p -o trans=virtio,version=9p2000.L run "/host$RUN_DIR"; then
    say "the run's folder $RUN_DIR could not be mounted over 9p"
    end
fi

# The guest kernel's modules where modprobe, and the kernel's own requests for modules, look.
modules="/host/lib/modules/$(uname -r)"
mkdir -p "$modules"
mount --bind "/host$KERNEL_ROOT/lib/modules/$(uname -r)" "$modules"

say "up: kernel $(uname -r)"
chroot /host /bin/bash "$RUN_DIR/command.sh" > "/host$RUN_DIR/output.log" 2>&1
echo $? > "/host$RUN_DIR/exit-code"
say "the command ended with $(cat "/host$RUN_DIR/exit-code")"
end
