#!/usr/bin/env bash
# probe-functionfs-descriptors.sh   (in the guest, as root)
# Shows which of a USB MIDI device's descriptors FunctionFS takes: it writes four sets to the ep0
# of a fresh FunctionFS mount and prints, for each, whether the kernel accepted or refused it.
# The kernel's descriptor walk (ffs_do_single_desc in f_fs.c) knows interface, endpoint (7 or 9
# bytes), interface association, OTG and SuperSpeed companion descriptors, and the class
# descriptor 0x21 only for HID, CCID (and, in later kernels, DFU) interfaces; everything else,
# the audio class's CS_INTERFACE (0x24) and CS_ENDPOINT (0x25) among them, is refused.
set -euo pipefail

modprobe libcomposite
modprobe usb_f_fs
mountpoint -q /sys/kernel/config || mount -t configfs configfs /sys/kernel/config
mkdir -p /sys/kernel/config/usb_gadget/probe
mkdir /sys/kernel/config/usb_gadget/probe/functions/ffs.probe
mkdir -p /dev/ffs-probe
mount -t functionfs probe /dev/ffs-probe

python3 - <<'PY'
import os, struct

def blob(descriptors):
    # FUNCTIONFS_DESCRIPTORS_MAGIC_V2, full and high speed, the same set for both.
    body = b"".join(bytes(d) for d in descriptors)
    count = len(descriptors)
    return struct.pack("<IIIII", 3, 20 + 2 * len(body), 3, count, count) + body + body

control = [9, 0x04, 0, 0, 0, 0x01, 0x01, 0, 0]
control_header = [9, 0x24, 0x01, 0x00, 0x01, 9, 0, 1, 1]
streaming = [9, 0x04, 1, 0, 2, 0x01, 0x03, 0, 0]
streaming_header = [7, 0x24, 0x01, 0x00, 0x01, 37, 0]
jacks = [[6, 0x24, 2, 1, 1, 0], [6, 0x24, 2, 2, 2, 0], [9, 0x24, 3, 1, 3, 1, 2, 1, 0], [9, 0x24, 3, 2, 4, 1, 1, 1, 0]]
out_endpoint = [9, 0x05, 0x01, 0x02, 64, 0, 0, 0, 0]
in_endpoint = [9, 0x05, 0x81, 0x02, 64, 0, 0, 0, 0]
out_class_endpoint = [5, 0x25, 0x01, 1, 1]
in_class_endpoint = [5, 0x25, 0x01, 1, 3]

sets = [
    ("the USB MIDI class set (AC header, MS header, jacks, class endpoints)",
     [control, control_header, streaming, streaming_header] + jacks + [out_endpoint, out_class_endpoint, in_endpoint, in_class_endpoint]),
    ("the same without any class-specific descriptor (9-byte audio endpoints kept)",
     [control, streaming, out_endpoint, in_endpoint]),
    ("that and the Audio Control class header alone (CS_INTERFACE, 0x24)",
     [control, control_header, streaming, out_endpoint, in_endpoint]),
    ("that and one class endpoint descriptor alone (CS_ENDPOINT, 0x25)",
     [control, streaming, out_endpoint, out_class_endpoint, in_endpoint]),
]

for name, descriptors in sets:
    # A refused set leaves ep0 waiting for descriptors again once it is closed.
    ep0 = os.open("/dev/ffs-probe/ep0", os.O_RDWR)
    try:
        os.write(ep0, blob(descriptors))
        print("accepted:", name)
    except OSError as error:
        print("refused (%s):" % error.strerror, name)
    os.close(ep0)
PY
