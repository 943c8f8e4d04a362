#!/usr/bin/env bash
# plug-module-device.sh [--speed full|high] [--name NAME]   (in the guest, as root)
# Plugs a real USB MIDI device in: dummy_hcd wires a USB host controller to a device controller,
# and the MIDI gadget function on the device side makes a USB MIDI device whose product string is
# the module's name. The host side's snd-usb-audio makes it a card with a raw MIDI device and,
# through the kernel's bridge, a sequencer port "NAME MIDI 1"; the gadget's own side is a card of
# its own, a raw MIDI device where the software module answers. Prints, in shell form:
#   GADGET_DEVICE=hw:G,0,0  HOST_DEVICE=hw:H,0,0  HOST_CARD=H  UDC=dummy_udc.0  GADGET=/sys/...
# Full speed (12 Mbit/s, 64-byte packets) is what most MIDI interfaces are; high speed is
# dummy_hcd's default.
set -euo pipefail

speed=full
name="Torvesk Virtual Module"
while [ $# -gt 0 ]; do
    case "$1" in
        --speed) speed=$2; shift 2 ;;
        --name) name=$2; shift 2 ;;
        *) echo "plug-module-device.sh: unknown option $1" >&2; exit 2 ;;
    esac
done

case "$speed" in
    full) high=0 ;;
    high) high=1 ;;
    *) echo "plug-module-device.sh: --speed is full or high" >&2; exit 2 ;;
esac

modprobe snd-seq
modprobe snd-seq-midi
modprobe snd-seq-dummy    # "Midi Through" (client 14), as on every desktop
modprobe snd-usb-audio
modprobe libcomposite
modprobe usb_f_midi
modprobe dummy_hcd is_high_speed=$high
mountpoint -q /sys/kernel/config || mount -t configfs configfs /sys/kernel/config

gadget=/sys/kernel/config/usb_gadget/torvesk
mkdir "$gadget"
echo 0x1d6b > "$gadget/idVendor"     # the Linux Foundation's
echo 0x0104 > "$gadget/idProduct"    # its multifunction composite gadget
echo 0x0200 > "$gadget/bcdUSB"
mkdir "$gadget/strings/0x409"
echo "Torvesk" > "$gadget/strings/0x409/manufacturer"
printf '%s\n' "$name" > "$gadget/strings/0x409/product"
echo "0001" > "$gadget/strings/0x409/serialnumber"
mkdir "$gadget/configs/c.1"
mkdir "$gadget/functions/midi.module"
echo 1 > "$gadget/functions/midi.module/in_ports"
echo 1 > "$gadget/functions/midi.module/out_ports"
echo "Gadget" > "$gadget/functions/midi.module/id"
ln -s "$gadget/functions/midi.module" "$gadget/configs/c.1/"

udc=$(ls /sys/class/udc | head -n 1)
echo "$udc" > "$gadget/UDC"

# The gadget's card appears when its function binds, the host's once the host side enumerated it.
host_card=
gadget_card=
for _ in $(seq 1 200); do
    for card in /proc/asound/card[0-9]*; do
        [ -f "$card/id" ] || continue
        number=${card#/proc/asound/card}
        if [ "$(cat "$card/id")" = Gadget ]; then
            gadget_card=$number
        elif grep -qF "$name" "$card/../cards" 2>/dev/null && [ -d "$card" ] && ls "$card" | grep -q '^midi'; then
            host_card=$number
        fi
    done
    [ -n "$host_card" ] && [ -n "$gadget_card" ] && break
    sleep 0.05
done

if [ -z "$host_card" ] || [ -z "$gadget_card" ]; then
    echo "plug-module-device.sh: the device did not appear (cards: $(cat /proc/asound/cards | tr '\n' ' '))" >&2
    exit 1
fi

echo "GADGET_DEVICE=hw:$gadget_card,0,0 HOST_DEVICE=hw:$host_card,0,0 HOST_CARD=$host_card UDC=$udc GADGET=$gadget"
