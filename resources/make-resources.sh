#!/usr/bin/env bash
# Remakes the artwork and the two stand-in loader images of this folder. The outputs are kept in
# the repository; run this only to change them (it needs ImageMagick and the DejaVu fonts).
set -euo pipefail
cd "$(dirname "$0")"

if ! command -v convert >/dev/null; then
    echo "make-resources.sh needs ImageMagick: apt-get install imagemagick fonts-dejavu-core" >&2
    exit 1
fi

font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf

# Logo: the blue "Torvesk" word mark inside a rounded frame, on a transparent background.
convert -size 465x120 xc:none \
    -fill none -stroke '#1560BD' -strokewidth 6 -draw "roundrectangle 4,4 460,115 26,26" \
    -stroke none -fill '#1560BD' -font "$font" -pointsize 78 -gravity center \
    -annotate +0+2 'Torvesk' \
    -strip -define png:color-type=6 logo.png

# Application icon: a light-blue hexagon with a white circular arrow, drawn at 256 pixels and
# scaled down for the smaller sizes.
convert -size 256x256 xc:none \
    -fill '#6EC6F0' -stroke '#2A8CC4' -strokewidth 6 \
    -draw "polygon 128,8 232,68 232,188 128,248 24,188 24,68" \
    -fill none -stroke white -strokewidth 22 -draw "arc 66,66 190,190 20,300" \
    -stroke none -fill white -draw "polygon 143,94 171,46 190,92" \
    -strip -define png:color-type=6 icon-256.png
for size in 16 32 48; do
    convert icon-256.png -resize "${size}x${size}" -strip -define png:color-type=6 "icon-${size}.png"
done

# Loader images: 4096 bytes each. They stand in for the module maker's controller firmware, which
# this project does not have. Bytes 0-15 name the image (so a test can tell which one was sent);
# the sector map at byte 16 describes 1536 sectors of 128 KiB (16-bit little-endian size in KiB,
# then count), ended by an entry whose count is 0; every other byte is 0xFF.
make_loader() {
    local out=$1 label=$2
    {
        printf '%s' "$label"
        head -c $((16 - ${#label})) /dev/zero
        printf '\x80\x00\x00\x06'   # 128 KiB x 1536
        printf '\x00\x00\x00\x00'   # end of the map
        head -c $((4096 - 24)) /dev/zero | tr '\0' '\377'
    } > "$out"
    [ "$(stat -c %s "$out")" = 4096 ]
}
make_loader loader-default.bin "TORVESK LOADER"
make_loader loader-dovri90.bin "DOVRI 90 LOADER"

echo "resources remade"
