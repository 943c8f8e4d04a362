#!/usr/bin/env bash
# The real window of TorveskWavTransfer.exe under Wine on a virtual X display, looked at as
# Windows sees it (window_probe.exe) and as the user sees it (a screenshot): its title, its
# 650 x 350 client area and its icon, the content painted, one instance (a second start hands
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
grep -qx "icon=yes" window.txt || fail "the window has no icon"

"$wine_run" "$probe" version "$exe" | tr -d '\r' > version.txt || true
grep -qx "product=$title" version.txt || fail "the version resource names no product '$title': $(cat version.txt)"
grep -qx "version=4.0.0" version.txt || fail "the version resource's version: $(cat version.txt)"

# 2. The window as the user sees it, after it has had the time to repaint (Wine's X window has no
# frame of the window manager's here: the client area sits below Wine's own caption).
sleep 5
geometry=$(xwininfo -root -tree | grep -F "\"$title\"" | head -1 | grep -oE '[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+' | head -1)
import -window root screen.png
if [[ -z $geometry ]]; then
    fail "no X window titled '$title'"
else
    read -r width height x y <<< "$(sed -E 's/([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+)/\1 \2 \3 \4/' <<< "$geometry")"
    # The client area is the bottom 650 x 350 of the window, centred across its width.
    client_x=$((x + (width - 650) / 2))
    client_y=$((y + height - 350 - (width - 650) / 2))
    convert screen.png -crop "650x350+$client_x+$client_y" +repage client.png
    convert screen.png -crop "${width}x${height}+$x+$y" +repage window.png

    # The word mark at the bottom right is our bitmap, drawn as on Linux; the status line at the
    # top left holds dark text on the light background.
    logo_difference=$(compare -metric RMSE <(convert client.png -crop 128x36+490+293 +repage png:-) \
                                           <(convert "$source/docs/screenshot-start.png" -crop 128x36+490+293 +repage png:-) \
                                           null: 2>&1 | sed -E 's/.*\((.*)\)/\1/')
    awk -v d="$logo_difference" 'BEGIN { exit !(d < 0.08) }' \
        || fail "the word mark is not where the layout puts it (difference $logo_difference)"

    background=$(convert client.png -crop 1x1+600+200 -format '%[hex:p{0,0}]' info:)
    [[ ${background:0:6} == 8FDCF9 || ${background:0:6} == 8EDCF8 || ${background:0:6} == 90DCF8 ]] \
        || echo "note: background pixel $background"
    dark_text=$(convert client.png -crop 200x20+10+10 +repage -colorspace gray -threshold 50% -format '%[fx:(1-mean)*w*h]' info:)
    awk -v n="$dark_text" 'BEGIN { exit !(n > 100) }' || fail "no status text at the top left ($dark_text dark pixels)"

    [[ -n ${TORVESK_SCREENSHOT:-} ]] && cp window.png "$TORVESK_SCREENSHOT"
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
