#!/usr/bin/env bash
# The real window of TorveskWavTransfer.exe under Wine on a virtual X display, looked at as
# Windows sees it (window_probe.exe) and as the user sees it (a screenshot): its title, its
# 650 x 350 client area, its icon and version resources, the content painted, one instance (a second start hands
# over and ends), and a close request that ends the program with exit code 0.
#
#   window-under-wine.sh TorveskWavTransfer.exe WORK_FOLDER SOURCE_FOLDER
# WINEPREFIX names the Wine prefix, TORVESK_WINDOW_PROBE the probe; TORVESK_SCREENSHOT, when set,
# names a file to keep the window's picture in (the README's).
set -euo pipefail

if [[ -z ${DISPLAY:-} ]]; then
    exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

exe=$(realpath "$1")
work=$(realpath -m "$2")
source=$(realpath "$3")
probe=${TORVESK_WINDOW_PROBE:?the window probe}
wine_run="$source/scripts/wine-run.sh"
title="Torvesk Wav Transfer"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$work"
mkdir -p "$work"
cd "$work"

"$wine_run" "$exe" > app.out 2>&1 &
app=$!
trap 'kill $app 2> /dev/null || true' EXIT

# 1. The window as Windows sees it.
"$wine_run" "$probe" wait "$title" 90 | tr -d '\r' > window.txt || true
cat window.txt
grep -qx "title=$title" window.txt || fail "no window titled '$title'"
grep -qx "client=650x350" window.txt || fail "the client area is not 650 x 350: $(grep client= window.txt)"

# The icon and the version are resources of the .exe.
"$wine_run" "$probe" resources "$exe" | tr -d '\r' > resources.txt || true
grep -qx "product=$title" resources.txt || fail "the version resource names no product '$title': $(cat resources.txt)"
grep -qx "version=4.0" resources.txt || fail "the version resource's version: $(cat resources.txt)"
grep -qE "^icons=[1-9]" resources.txt || fail "the .exe holds no icon: $(cat resources.txt)"

# 2. The window as the user sees it. Wine's X window holds the client area (no window manager
# runs here to add a frame); it is found by its title.
geometry=$(xwininfo -root -tree | grep -F "\"$title\"" | grep -oE '[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+' | head -1 || true)
[[ -n $geometry ]] || fail "no X window titled '$title'"
read -r width height x y <<< "$(sed -E 's/([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+)/\1 \2 \3 \4/' <<< "${geometry:-0x0+0+0}")"
client_x=$((x + (width - 650) / 2))
client_y=$((y + height - 350 - (width - 650) / 2))

# The client area's pixel at (px, py) after the pointer has moved to (mx, my) of the client area
# and the window has had the time to repaint.
pixel_after_pointer_at() {
    xdotool mousemove $((client_x + $1)) $((client_y + $2))
    sleep 2
    import -window root screen.png
    convert screen.png -crop "650x350+$client_x+$client_y" +repage client.png
    convert client.png -format "%[hex:p{$3,$4}]" info:
}

# The drop zone (the table's place, x 8-472, y 40-255) lights up with a blue frame while the pointer
# is over it, and goes dark again when the pointer leaves: both are repaints after the first frame.
frame_away=$(pixel_after_pointer_at 600 330 9 150)
frame_over=$(pixel_after_pointer_at 240 150 9 150)
frame_left=$(pixel_after_pointer_at 600 330 9 150)
[[ ${frame_over:0:6} == 0000FF ]] || fail "the drop zone shows no frame under the pointer (pixel $frame_over)"
[[ ${frame_away:0:6} != 0000FF && ${frame_left:0:6} != 0000FF ]] \
    || fail "the drop zone's frame shows without the pointer (pixels $frame_away, $frame_left)"

# The word mark at the bottom right is our bitmap, drawn where the layout puts it, as on Linux.
convert client.png -crop 128x36+490+293 +repage logo-here.png
convert "$source/docs/screenshot-start.png" -crop 128x36+490+293 +repage logo-linux.png
logo_difference=$(compare -metric RMSE logo-here.png logo-linux.png null: 2>&1 | sed -E 's/.*\((.*)\)/\1/' || true)
awk -v d="$logo_difference" 'BEGIN { exit !(d + 0 < 0.08) }' \
    || fail "the word mark is not where the layout puts it (difference $logo_difference)"

# The status line at the top left: dark text on the light background.
dark_text=$(convert client.png -crop 200x20+10+10 +repage -colorspace gray -threshold 50% -format '%[fx:(1-mean)*w*h]' info: || true)
awk -v n="$dark_text" 'BEGIN { exit !(n + 0 > 100) }' || fail "no status text at the top left ($dark_text dark pixels)"

# The picture for the README: the window with the pointer over its drop zone.
pixel_after_pointer_at 240 150 9 150 > /dev/null
if [[ -n ${TORVESK_SCREENSHOT:-} ]]; then
    cp client.png "$TORVESK_SCREENSHOT"
fi

# 3. One instance: a second start hands over to the first and ends.
if timeout 60 "$wine_run" "$exe" > second.out 2>&1; then
    windows=$("$wine_run" "$probe" count "$title" | tr -d '\r')
    [[ $windows == "windows=1" ]] || fail "after a second start: $windows"
else
    fail "the second start did not end by itself with exit code 0"
fi
kill -0 $app 2> /dev/null || fail "the first instance ended when the second started"

# 4. The close request (the window's close button) ends the program with exit code 0.
"$wine_run" "$probe" close "$title" || fail "no window to close"
code=0
timeout 60 tail --pid=$app -f /dev/null || fail "the program did not end after the close request"
wait $app || code=$?
[[ $code == 0 ]] || fail "the program ended with exit code $code after the close request"
trap - EXIT

if (( failures > 0 )); then
    echo "$failures failed"
    exit 1
fi
echo "The window under Wine: its title, 650 x 350, its icon and version, painted, one instance, closed cleanly"
