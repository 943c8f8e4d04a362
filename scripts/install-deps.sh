#!/usr/bin/env bash
# Installs the Debian packages this project needs, only those not yet installed. Every name is one
# that Debian 12 (bookworm) and Debian 13 (trixie) both have; the unversioned names (libclang-rt-dev,
# llvm) bring each release's own clang runtime and symbolizer.
# This file is the one place where the package lists live; run.sh and test.sh call it.
#   scripts/install-deps.sh build   what building and running the program needs
#   scripts/install-deps.sh test    that, plus what the tests, fuzzing and benchmarks need
#   scripts/install-deps.sh windows that, plus the Windows cross-build and Wine to test it under
set -euo pipefail

build_packages=(
    build-essential cmake ninja-build pkg-config
    juce-modules-source
    libpugixml-dev
    libcli11-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev
    fonts-dejavu-core
    xdg-utils
)

test_packages=(
    libgtest-dev libgmock-dev googletest
    libbenchmark-dev
    libsndfile1-dev
    clang libclang-rt-dev
    llvm
    xvfb xauth x11-utils
    python3
    ccache
    gdb
    libxtst-dev
    openbox
    sox
    file dpkg-dev lintian man-db desktop-file-utils bash-completion
    qemu-system-x86 busybox-static cpio kmod xz-utils alsa-utils
)

# The Windows build: MinGW-w64 with posix threads, Debian's zlib for it, the source packages of
# libpng, libjpeg-turbo and pugixml (dpkg-dev unpacks them), Wine with its fonts and X libraries
# (its recommendations), and what the tests look at the window and the download with.
windows_packages=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    libz-mingw-w64-dev
    dpkg-dev
    wine wine64 fonts-wine
    imagemagick unzip xdotool
)

# The programs the tests, the packaging and their scripts run, each with the package that brings it
# (as program:package). Those of Debian's essential packages (script, setarch, flock, cmp, timeout,
# dpkg-deb, perl, gzip) are on every Debian and not named; bash-completion brings no program, only
# the loader the completion's test sources. After installing, each must be found: a
# program added to the tests without its package fails here, on the machine that lacks it.
test_programs=(
    xvfb-run:xvfb xauth:xauth xwininfo:x11-utils openbox:openbox
    gdb:gdb sox:sox python3:python3 clang:clang llvm-symbolizer:llvm ccache:ccache
    file:file dpkg-shlibdeps:dpkg-dev cpack:cmake lintian:lintian man:man-db
    desktop-file-validate:desktop-file-utils xprop:x11-utils
    qemu-system-x86_64:qemu-system-x86 cpio:cpio depmod:kmod xz:xz-utils amidi:alsa-utils aconnect:alsa-utils
)
windows_programs=(
    x86_64-w64-mingw32-g++-posix:g++-mingw-w64-x86-64-posix x86_64-w64-mingw32-objdump:binutils-mingw-w64-x86-64
    dpkg-source:dpkg-dev wine:wine import:imagemagick convert:imagemagick compare:imagemagick
    unzip:unzip xdotool:xdotool
)

want=("${build_packages[@]}")
with_recommends=()
programs=()
case "${1:-build}" in
    build) ;;
    test) want+=("${test_packages[@]}"); programs=("${test_programs[@]}") ;;
    windows)
        want+=("${test_packages[@]}"); with_recommends=("${windows_packages[@]}")
        programs=("${test_programs[@]}" "${windows_programs[@]}") ;;
    *) echo "install-deps: unknown stage '$1' (build, test or windows)" >&2; exit 2 ;;
esac

# Every program's package is one this script installs for the stage.
for entry in "${programs[@]}"; do
    package=${entry#*:}
    if [[ " ${want[*]} ${with_recommends[*]} " != *" $package "* ]]; then
        echo "install-deps: ${entry%%:*} comes from $package, which the '$1' stage does not install" >&2
        exit 2
    fi
done

check_programs() {
    local lacking=()
    for entry in "${programs[@]}"; do
        command -v "${entry%%:*}" >/dev/null || lacking+=("${entry%%:*} (from ${entry#*:})")
    done
    if [ "${#lacking[@]}" -gt 0 ]; then
        echo "install-deps: still missing after installing: ${lacking[*]}" >&2
        exit 1
    fi
}

not_installed() {
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            echo "$p"
        fi
    done
}

mapfile -t missing < <(not_installed "${want[@]}")
mapfile -t missing_with_recommends < <(not_installed "${with_recommends[@]}")

if [ "${#missing[@]}" -eq 0 ] && [ "${#missing_with_recommends[@]}" -eq 0 ]; then
    check_programs
    exit 0
fi

echo "Installing missing packages: ${missing[*]} ${missing_with_recommends[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
# apt's own lines (hundreds on a new machine) are shown only when something goes wrong.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
quietly() {
    if ! "$@" >>"$log" 2>&1; then
        cat "$log" >&2
        echo "install-deps: installing the packages failed" >&2
        exit 1
    fi
}
quietly "${sudo_cmd[@]}" apt-get update -qq
if [ "${#missing[@]}" -gt 0 ]; then
    quietly "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# Wine comes with what it recommends: its fonts and the X libraries it loads at run time.
if [ "${#missing_with_recommends[@]}" -gt 0 ]; then
    quietly "${sudo_cmd[@]}" apt-get install -y -qq "${missing_with_recommends[@]}"
fi
echo "Installed $((${#missing[@]} + ${#missing_with_recommends[@]})) packages and what they need."
check_programs
