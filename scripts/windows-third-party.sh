#!/usr/bin/env bash
# Builds the libraries that the Windows build links and Debian does not ship for MinGW: libpng and
# libjpeg (libjpeg-turbo) for JUCE, and pugixml for the list files; static, from Debian's own
# source packages, into PREFIX. CLI11's headers are copied there too.
# The sources are fetched through a source list of our own under WORK, so the system's apt setup
# stays as it is. A finished prefix is kept: a second run with the same versions does nothing.
#
#   scripts/windows-third-party.sh TOOLCHAIN_FILE WORK PREFIX
set -euo pipefail

toolchain=$(realpath "$1")
work=$(realpath -m "$2")
prefix=$(realpath -m "$3")
stamp="$prefix/.torvesk-third-party"
wanted="libpng1.6 libjpeg-turbo pugixml (static, $(basename "$toolchain"))"

# CLI11 is headers only: Debian's copy (libcli11-dev) serves, from the prefix, so that the build
# never searches the build machine's /usr/include, whose headers are Linux's.
mkdir -p "$prefix/include" "$prefix/lib/cmake/CLI11"
rm -rf "$prefix/include/CLI"
cp -r /usr/include/CLI "$prefix/include/CLI"
cat > "$prefix/lib/cmake/CLI11/CLI11Config.cmake" <<'CONFIG'
# Debian's CLI11 headers, copied for the Windows build by scripts/windows-third-party.sh.
if(NOT TARGET CLI11::CLI11)
    add_library(CLI11::CLI11 INTERFACE IMPORTED)
    get_filename_component(cli11_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
    set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${cli11_prefix}/include")
endif()
CONFIG

if [[ -f $stamp && $(cat "$stamp") == "$wanted" ]]; then
    exit 0
fi

jobs=${TORVESK_JOBS:-2}
apt_dir="$work/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$work/src"
cat > "$apt_dir/sources.list" <<LIST
deb-src http://deb.debian.org/debian bookworm main
LIST
apt_options=(
    -o "Dir::Etc::SourceList=$apt_dir/sources.list"
    -o "Dir::Etc::SourceParts=/dev/null"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache"
    -o "Debug::NoLocking=1"
    -o "APT::Sandbox::User=root"
)

cd "$work/src"
if ! ls -d libpng1.6-*/ libjpeg-turbo-*/ pugixml-*/ > /dev/null 2>&1; then
    echo "windows-third-party: fetching the sources of libpng1.6, libjpeg-turbo and pugixml"
    apt-get "${apt_options[@]}" -qq update
    apt-get "${apt_options[@]}" -qq source libpng1.6 libjpeg-turbo pugixml > /dev/null
fi
png_source=$(realpath libpng1.6-*/)
jpeg_source=$(realpath libjpeg-turbo-*/)
pugixml_source=$(realpath pugixml-*/)

configure_and_install() {
    local name=$1 source=$2
    shift 2
    echo "windows-third-party: building $name"
    cmake -S "$source" -B "$work/build-$name" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DTORVESK_WINDOWS_PREFIX="$prefix" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_POLICY_DEFAULT_CMP0074=NEW \
        -Wno-dev "$@" > "$work/build-$name.log" 2>&1 \
        && cmake --build "$work/build-$name" -j "$jobs" >> "$work/build-$name.log" 2>&1 \
        && cmake --install "$work/build-$name" >> "$work/build-$name.log" 2>&1 \
        || { tail -40 "$work/build-$name.log"; echo "windows-third-party: $name failed" >&2; exit 1; }
}

# zlib is Debian's own for MinGW (libz-mingw-w64-dev), linked statically.
configure_and_install libpng "$png_source" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON \
    -DZLIB_USE_STATIC_LIBS=ON

# No SIMD: it needs NASM, and JUCE decodes a few small images at most.
configure_and_install libjpeg "$jpeg_source" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF

configure_and_install pugixml "$pugixml_source" -DBUILD_SHARED_LIBS=OFF -DPUGIXML_BUILD_TESTS=OFF

# JUCE's JPEG code includes jpegint.h, which libjpeg-turbo keeps to itself.
cp "$jpeg_source/jpegint.h" "$prefix/include/"

# libjpeg-turbo's Windows jconfig.h leaves out its `boolean` typedef once <windows.h> (rpcndr.h)
# has been read, leaning on that header's global one. JUCE includes jpeglib.h inside a namespace
# of its own and then names jpeglibNamespace::boolean, which therefore must be declared there too:
# the typedef is made unconditional (the same type as rpcndr.h's, so the two never conflict).
perl -0pi -e 's/#ifndef __RPCNDR_H__[^\n]*\n(typedef unsigned char boolean;)\n#endif/$1/' "$prefix/include/jconfig.h"
grep -q "^typedef unsigned char boolean;" "$prefix/include/jconfig.h"

echo "$wanted" > "$stamp"
