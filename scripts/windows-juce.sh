#!/usr/bin/env bash
# Prints the JUCE CMake package that the Windows build uses. That is the build machine's own, unless
# it refuses MinGW, as JUCE 8 does ("MinGW is not supported" in juce_TargetPlatform.h; Debian 13
# ships JUCE 8.0.6): then it is Debian 12's JUCE 7.0.5, whose two packages are fetched through a
# package list of our own under WORK (the system's apt setup stays as it is) and unpacked there,
# with the paths its CMake files name moved into the unpacked tree. A finished tree is kept.
#
#   scripts/windows-juce.sh MACHINE_JUCE_DIR WORK
set -euo pipefail

machine_juce=$(realpath "$1")
work=$(realpath -m "$2")
modules=$(sed -n 's/^set(JUCE_MODULES_DIR "\(.*\)" CACHE.*/\1/p' "$machine_juce/JUCEConfig.cmake")

if ! grep -q "MinGW is not supported" "$modules/juce_core/system/juce_TargetPlatform.h"; then
    echo "$machine_juce"
    exit 0
fi

root="$work/juce-bookworm"

if [[ ! -f $root/.torvesk-unpacked ]]; then
    apt_dir="$work/apt-juce"
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$work/debs"
    echo "deb http://deb.debian.org/debian bookworm main" > "$apt_dir/sources.list"
    apt_options=(
        -o "Dir::Etc::SourceList=$apt_dir/sources.list"
        -o "Dir::Etc::SourceParts=/dev/null"
        -o "Dir::State::Lists=$apt_dir/lists"
        -o "Dir::State::Status=/dev/null"
        -o "Dir::Cache=$apt_dir/cache"
        -o "Debug::NoLocking=1"
        -o "APT::Sandbox::User=root"
    )
    echo "windows-juce: this machine's JUCE refuses MinGW; fetching Debian 12's JUCE for the Windows build" >&2
    rm -rf "$root" "$work"/debs/*.deb
    (cd "$work/debs" &&
        apt-get "${apt_options[@]}" -qq update &&
        apt-get "${apt_options[@]}" -qq download juce-modules-source juce-modules-source-data) >&2
    for deb in "$work"/debs/juce-modules-source*.deb; do
        dpkg-deb -x "$deb" "$root"
    done
    # Debian's CMake files name their files by absolute paths under /usr.
    sed -i "s|\"/usr/|\"$root/usr/|g" "$root"/usr/lib/x86_64-linux-gnu/cmake/JUCE-*/*.cmake
    touch "$root/.torvesk-unpacked"
fi

configs=("$root"/usr/lib/x86_64-linux-gnu/cmake/JUCE-*)
echo "${configs[0]}"
