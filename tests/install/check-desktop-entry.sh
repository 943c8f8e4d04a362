#!/usr/bin/env bash
# The desktop entry as a desktop takes it: desktop-file-validate finds nothing to say about it,
# and its StartupWMClass is the class the window really gives itself (WM_CLASS, read with xprop
# from the running window), which is how a dock ties the window to the entry's icon.
#   check-desktop-entry.sh DESKTOP-FILE WINDOW-PROGRAM
# Runs on the display in DISPLAY, or on a virtual one of its own when there is none.
set -euo pipefail
desktop=$(realpath "$1")
window=$(realpath "$2")

# A display of its own: on a shared one, another test's window of the same title could be the one
# found, and gone before its class is read.
if [ -z "${CHECK_DESKTOP_ENTRY_DISPLAY:-}" ]; then
    CHECK_DESKTOP_ENTRY_DISPLAY=own exec xvfb-run -a "$0" "$@"
fi

fail() { echo "check-desktop-entry: $*" >&2; exit 1; }

said=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate refused the entry: $said"
[ -z "$said" ] || fail "desktop-file-validate warns: $said"

wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
[ -n "$wm_class" ] || fail "the entry names no StartupWMClass"

# The window in folders of its own: its image folder, and the runtime folder where a running
# window would take a second start over.
scratch=$(mktemp -d)
chmod 700 "$scratch"
window_pid=
cleanup() {
    [ -n "$window_pid" ] && kill "$window_pid" 2>/dev/null && wait "$window_pid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -m 700 "$scratch/runtime" "$scratch/config"
XDG_RUNTIME_DIR=$scratch/runtime XDG_CONFIG_HOME=$scratch/config "$window" >"$scratch/window.log" 2>&1 &
window_pid=$!

# The window's title is the program's name; its X window carries the class.
window_id=
for _ in $(seq 1 300); do
    window_id=$(xwininfo -root -tree 2>/dev/null | awk '/"Torvesk Wav Transfer"/ {print $1; exit}')
    [ -n "$window_id" ] && break
    kill -0 "$window_pid" 2>/dev/null || fail "the window ended before it was shown: $(cat "$scratch/window.log")"
    sleep 0.1
done
[ -n "$window_id" ] || fail "no window titled \"Torvesk Wav Transfer\" appeared"

# WM_CLASS(STRING) = "instance", "class"
class=$(xprop -id "$window_id" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\(.*\)"$/\1/p')
[ -n "$class" ] || fail "the window has no WM_CLASS: $(xprop -id "$window_id" WM_CLASS)"
[ "$class" = "$wm_class" ] || fail "the window's class is \"$class\", the entry's StartupWMClass \"$wm_class\""

echo "check-desktop-entry: the entry is valid and its StartupWMClass is the window's class, \"$class\""
