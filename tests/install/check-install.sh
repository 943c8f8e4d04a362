#!/usr/bin/env bash
# Installs the build in BUILD_DIR into a fresh prefix, as `cmake --install` does for a user, and
# checks what a desktop needs of it: both programs in bin (and running), a desktop entry whose
# Exec and Icon lead to what was installed, the icon in the hicolor theme, the manual pages, and
# the bash completion where bash-completion's loader finds it; then builds the Debian package and
# checks that it holds the same files.
set -euo pipefail
build_dir=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

fail() { echo "check-install: $*" >&2; exit 1; }

cmake --install "$build_dir" --prefix "$prefix" >/dev/null

expected=(
    bin/TorveskWavTransfer
    bin/wavtransfer
    share/applications/torvesk-wav-transfer.desktop
    share/icons/hicolor/16x16/apps/torvesk-wav-transfer.png
    share/icons/hicolor/32x32/apps/torvesk-wav-transfer.png
    share/icons/hicolor/48x48/apps/torvesk-wav-transfer.png
    share/icons/hicolor/256x256/apps/torvesk-wav-transfer.png
    share/man/man1/wavtransfer.1.gz
    share/man/man1/TorveskWavTransfer.1.gz
    share/bash-completion/completions/wavtransfer
    share/doc/torvesk-wav-transfer/copyright
    share/doc/torvesk-wav-transfer/README.md
)

for file in "${expected[@]}"; do
    [ -f "$prefix/$file" ] || fail "$file was not installed"
done

[ -x "$prefix/bin/TorveskWavTransfer" ] || fail "the window's program is not executable"
"$prefix/bin/wavtransfer" --version | grep -q "^wavtransfer 4.0" || fail "the installed wavtransfer does not run"

desktop=$prefix/share/applications/torvesk-wav-transfer.desktop
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
icon_line=$(sed -n 's/^Icon=//p' "$desktop")
grep -qx "Name=Torvesk Wav Transfer" "$desktop" || fail "the desktop entry's name is not the window's title"
grep -qx "Type=Application" "$desktop" || fail "the desktop entry is not an application"
[ -x "$prefix/bin/${exec_line%% *}" ] || fail "the desktop entry starts '$exec_line', which was not installed"
[ -f "$prefix/share/icons/hicolor/256x256/apps/$icon_line.png" ] || fail "the desktop entry's icon '$icon_line' is not in the theme"

# The icons are the sizes their folders say.
for size in 16 32 48 256; do
    dimensions=$(python3 -c "import struct,sys; d=open(sys.argv[1],'rb').read(24); print(*struct.unpack('>II', d[16:24]))" \
        "$prefix/share/icons/hicolor/${size}x${size}/apps/torvesk-wav-transfer.png")
    [ "$dimensions" = "$size $size" ] || fail "the ${size}x${size} icon is $dimensions"
done

# bash-completion loads the completion of wavtransfer from the installed share folder, by name,
# the first time the command is completed.
loaded=$(XDG_DATA_DIRS=$prefix/share bash --norc -c '
    source /usr/share/bash-completion/bash_completion
    _completion_loader wavtransfer
    complete -p wavtransfer' 2>&1) || fail "bash-completion did not load the installed completion: $loaded"
[ "$loaded" = "complete -F _wavtransfer wavtransfer" ] || fail "bash-completion loaded '$loaded' for wavtransfer"

package_dir=$(mktemp -d)
trap 'rm -rf "$prefix" "$package_dir"' EXIT
(cd "$package_dir" && cpack -G DEB --config "$build_dir/CPackConfig.cmake" >/dev/null)
package=$(ls "$package_dir"/*.deb)
contents=$(dpkg-deb -c "$package" | awk '{print $6}')
for file in "${expected[@]}"; do
    grep -qx "\./usr/$file" <<<"$contents" || fail "the package lacks /usr/$file"
done
dpkg-deb -f "$package" Depends | grep -q "libasound2" || fail "the package does not depend on ALSA"

echo "check-install: the installed files, the desktop entry and the package are complete"
