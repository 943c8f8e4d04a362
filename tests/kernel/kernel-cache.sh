#!/usr/bin/env bash
# kernel-cache.sh SUITE: the current kernel of a Debian release (bookworm or trixie), as Debian
# ships it, unpacked into a cache folder; prints that folder. Its boot/vmlinuz-VERSION boots the
# guest and its modules folder (lib/modules/VERSION, or usr/lib/modules/VERSION in trixie) serves
# modprobe there. The package is what the suite's linux-image-amd64 depends on today, fetched with
# apt-get from the suite's own lists, so the cache follows Debian's security updates. A package
# that cannot be fetched fails the script, naming it.
#
# TORVESK_KERNEL_CACHE: the cache folder (default build/kernel-cache beside the sources).
# TORVESK_DEBIAN_MIRROR: the mirror (default: the one this computer's apt uses, else
# http://deb.debian.org/debian); its security updates are looked for beside it (debian-security).
set -euo pipefail
export PATH=$PATH:/usr/sbin:/sbin

suite=${1:?"usage: kernel-cache.sh bookworm|trixie"}
case "$suite" in
    bookworm|trixie) ;;
    *) echo "kernel-cache.sh: no kernel is known for the suite \"$suite\" (bookworm or trixie)" >&2; exit 2 ;;
esac

here=$(cd "$(dirname "$0")" && pwd)
cache=${TORVESK_KERNEL_CACHE:-$here/../../build/kernel-cache}
# The mirror this computer's own apt uses (a machine may reach Debian only through its own), else
# Debian's.
host_mirror() {
    {
        sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null
        awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; break } }' \
            /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null
    } | grep -v -e '-security' -e 'debian-security' | grep -m 1 -E '/debian/?$' | sed 's:/$::'
}
mirror=${TORVESK_DEBIAN_MIRROR:-$(host_mirror || true)}
mirror=${mirror:-http://deb.debian.org/debian}
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
apt_dir=$cache/apt-$suite
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$cache/debs"
cache=$(cd "$cache" && pwd)
apt_dir=$cache/apt-$suite

security_mirror=${mirror%/debian}/debian-security
write_sources() {
    echo "deb [signed-by=$keyring] $mirror $suite main"
    echo "deb [signed-by=$keyring] $mirror $suite-updates main"
    [ "$1" = with-security ] && echo "deb [signed-by=$keyring] $security_mirror $suite-security main"
    return 0
}

apt_options=(
    -o "Dir::Etc::SourceList=$apt_dir/sources.list"
    -o "Dir::Etc::SourceParts=/nonexistent"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache"
    -o "Dir::State::status=/dev/null"
    -o "APT::Architecture=amd64"
    -o "Debug::NoLocking=1"
)

# The lists are fetched again once a day: a kernel that Debian replaced is not booted for long.
stamp=$apt_dir/lists-fetched
if [ ! -f "$stamp" ] || [ -n "$(find "$stamp" -mmin +1440)" ]; then
    # With the security updates where the mirror has them beside it; without, where it has not.
    write_sources with-security > "$apt_dir/sources.list"
    if ! apt-get "${apt_options[@]}" -q --error-on=any update >"$apt_dir/update.log" 2>&1; then
        write_sources without-security > "$apt_dir/sources.list"
        if ! apt-get "${apt_options[@]}" -q --error-on=any update >>"$apt_dir/update.log" 2>&1; then
            cat "$apt_dir/update.log" >&2
            echo "kernel-cache.sh: the package lists of $suite could not be fetched from $mirror" >&2
            exit 1
        fi
        echo "kernel-cache.sh: $security_mirror has no $suite-security; the kernel comes from $mirror alone" >&2
    fi
    touch "$stamp"
fi

# linux-image-amd64 depends on exactly one versioned kernel package.
package=$( (apt-cache "${apt_options[@]}" depends linux-image-amd64 2>/dev/null || true) |
          sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*\)$/\1/p' | head -n 1)
if [ -z "$package" ]; then
    echo "kernel-cache.sh: $suite's lists name no kernel package for linux-image-amd64" >&2
    exit 1
fi

version=${package#linux-image-}
unpacked=$cache/$suite-$version
if [ ! -f "$unpacked/boot/vmlinuz-$version" ]; then
    if ! (cd "$cache/debs" && apt-get "${apt_options[@]}" -q download "$package" >"$apt_dir/download.log" 2>&1); then
        cat "$apt_dir/download.log" >&2
        echo "kernel-cache.sh: the kernel package $package of $suite could not be fetched" >&2
        exit 1
    fi
    deb=$(ls -t "$cache/debs/${package}_"*.deb | head -n 1)
    rm -rf "$unpacked.partial"
    dpkg-deb -x "$deb" "$unpacked.partial"
    if [ ! -f "$unpacked.partial/boot/vmlinuz-$version" ]; then
        echo "kernel-cache.sh: $deb holds no boot/vmlinuz-$version" >&2
        exit 1
    fi
    # Trixie keeps modules under usr/lib; modprobe -d and depmod -b look under lib. The package
    # leaves modules.dep to depmod at install.
    if [ ! -e "$unpacked.partial/lib/modules" ]; then
        mkdir -p "$unpacked.partial/lib"
        ln -s ../usr/lib/modules "$unpacked.partial/lib/modules"
    fi
    depmod -b "$unpacked.partial" "$version"
    rm -rf "$unpacked"
    mv "$unpacked.partial" "$unpacked"
    rm -f "$deb"
fi

echo "$unpacked"
