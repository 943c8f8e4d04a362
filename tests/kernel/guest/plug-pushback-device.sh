#!/usr/bin/env bash
# plug-pushback-device.sh BUILD_DIR LOG [DEVICE OPTION...]   (in the guest, as root)
# Plugs in a USB MIDI device that pushes back: dummy_hcd wires a host controller to a device
# controller, and the device's function is FunctionFS (usb_f_fs), served by
# torvesk_pushback_device, which takes the host's bytes only at a cable's pace (its options, e.g.
# --rate din --stall-after 3000 --flash-dump FILE, follow). It runs in the background, its output
# in LOG. FunctionFS refuses the USB MIDI class-specific descriptors, so snd-usb-audio binds the
# device through a fixed-endpoint MIDI quirk (its quirk_alias parameter); the product string
# names the card and its sequencer port like the module. Prints, in shell form:
#   HOST_DEVICE=hw:H,0,0  HOST_CARD=H  UDC=dummy_udc.0  GADGET=/sys/...  DEVICE_PID=P
set -euo pipefail

build=${1:?usage: plug-pushback-device.sh BUILD_DIR LOG [DEVICE OPTION...]}
log=${2:?usage: plug-pushback-device.sh BUILD_DIR LOG [DEVICE OPTION...]}
shift 2
name="Torvesk Virtual Module"
vendor=0x1d6b    # the Linux Foundation's
product=0x0104   # its multifunction composite gadget
# The Edirol UM-3G's entry in snd-usb-audio's quirk table: fixed-endpoint MIDI on interface 0's
# bulk endpoints, with no name of its own, so the device's strings name the card (cable 0 is port 1).
quirk_alias=1d6b0104:05820108

modprobe snd-seq
modprobe snd-seq-midi
modprobe snd-usb-audio quirk_alias=$quirk_alias
modprobe libcomposite
modprobe usb_f_fs
modprobe dummy_hcd is_high_speed=0
mountpoint -q /sys/kernel/config || mount -t configfs configfs /sys/kernel/config

gadget=/sys/kernel/config/usb_gadget/torvesk
mkdir "$gadget"
echo $vendor > "$gadget/idVendor"
echo $product > "$gadget/idProduct"
echo 0x0200 > "$gadget/bcdUSB"
mkdir "$gadget/strings/0x409"
echo "Torvesk" > "$gadget/strings/0x409/manufacturer"
printf '%s\n' "$name" > "$gadget/strings/0x409/product"
echo "0001" > "$gadget/strings/0x409/serialnumber"
mkdir "$gadget/configs/c.1"
mkdir "$gadget/functions/ffs.module"
ln -s "$gadget/functions/ffs.module" "$gadget/configs/c.1/"

functionfs=/dev/ffs-module
mkdir -p "$functionfs"
mount -t functionfs module "$functionfs"

"$build/tests/kernel/pushback-device/torvesk_pushback_device" --functionfs "$functionfs" "$@" > "$log" 2>&1 &
device_pid=$!

# The endpoint files appear once the device wrote its descriptors and strings; the gadget binds
# only then.
for _ in $(seq 1 200); do
    [ -e "$functionfs/ep2" ] && grep -q "endpoints open" "$log" && break
    kill -0 "$device_pid" 2>/dev/null || break
    sleep 0.05
done
if [ ! -e "$functionfs/ep2" ]; then
    echo "plug-pushback-device.sh: the device did not come up; its output:" >&2
    cat "$log" >&2
    exit 1
fi

udc=$(ls /sys/class/udc | head -n 1)
echo "$udc" > "$gadget/UDC"

host_card=
for _ in $(seq 1 200); do
    for card in /proc/asound/card[0-9]*; do
        [ -f "$card/id" ] || continue
        if grep -qF "$name" /proc/asound/cards && ls "$card" | grep -q '^midi'; then
            host_card=${card#/proc/asound/card}
        fi
    done
    [ -n "$host_card" ] && break
    sleep 0.05
done

if [ -z "$host_card" ]; then
    echo "plug-pushback-device.sh: the host did not make a card of the device (cards: $(tr '\n' ' ' < /proc/asound/cards)); the kernel said:" >&2
    dmesg | grep -iE "usb|snd|midi|ffs|gadget" | tail -n 30 >&2
    echo "its output:" >&2
    cat "$log" >&2
    exit 1
fi

echo "HOST_DEVICE=hw:$host_card,0,0 HOST_CARD=$host_card UDC=$udc GADGET=$gadget DEVICE_PID=$device_pid"
