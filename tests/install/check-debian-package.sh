#!/usr/bin/env bash
# Builds the Debian package from BUILD_DIR as a user does (cpack -G DEB) and checks it as Debian
# would: lintian finds no error and no warning; the programs are stripped and still run, and
# their debugging symbols are in the -dbgsym package under the programs' build IDs; no package is
# named twice in Depends; the description has its extended text; the manual pages, the bash
# completion, the copyright file and changelog.Debian.gz are where Debian looks for them; and the
# manual page of wavtransfer, shown with man, holds every command and every option the program's
# help lists.
#   check-debian-package.sh BUILD_DIR
set -euo pipefail
build_dir=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() { echo "check-debian-package: $*" >&2; failures=$((failures + 1)); }

(cd "$scratch" && cpack -G DEB --config "$build_dir/CPackConfig.cmake" >cpack.log 2>&1) \
    || { cat "$scratch/cpack.log" >&2; echo "check-debian-package: cpack failed" >&2; exit 1; }
package=$(ls "$scratch"/*.deb)
debug_package=$(ls "$scratch"/*.ddeb 2>/dev/null || true)
name=$(dpkg-deb -f "$package" Package)
version=$(dpkg-deb -f "$package" Version)

# lintian, with its tags shown whatever it finds; running as root is only warned about.
if ! lintian --fail-on error,warning "$package" >"$scratch/lintian.log" 2>&1; then
    fail "lintian found errors or warnings:
$(grep -v 'running with root privileges' "$scratch/lintian.log")"
fi

contents=$(dpkg-deb -c "$package" | awk '{print $6}')
for file in \
    ./usr/share/man/man1/wavtransfer.1.gz \
    ./usr/share/man/man1/TorveskWavTransfer.1.gz \
    ./usr/share/bash-completion/completions/wavtransfer \
    "./usr/share/doc/$name/copyright" \
    "./usr/share/doc/$name/changelog.Debian.gz" \
    "./usr/share/doc/$name/README.md"; do
    grep -qxF "$file" <<<"$contents" || fail "the package lacks ${file#.}"
done
! grep -q '^\./usr/lib/debug/' <<<"$contents" || fail "the package holds debugging symbols"

# Depends: each package once.
twice=$(dpkg-deb -f "$package" Depends | tr ',' '\n' | sed 's/^ *//; s/[ (].*//' | sort | uniq -d)
[ -z "$twice" ] || fail "Depends names these more than once: $twice"

description_lines=$(dpkg-deb -f "$package" Description | wc -l)
[ "$description_lines" -ge 3 ] || fail "the description has no extended text"

changelog_version=$(dpkg-deb --fsys-tarfile "$package" | tar -xO "./usr/share/doc/$name/changelog.Debian.gz" \
    | gzip -dc | sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p') || true
[ "$changelog_version" = "$version" ] || fail "the changelog's version is '$changelog_version', the package's '$version'"
dpkg-deb --fsys-tarfile "$package" | tar -xO "./usr/share/doc/$name/copyright" | sed -n 1p \
    | grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
    || fail "the copyright file is not in the machine-readable format"

# The programs: stripped, running, their symbols in the -dbgsym package by build ID.
root=$scratch/root
dpkg-deb -x "$package" "$root"
debug_contents=
[ -z "$debug_package" ] || debug_contents=$(dpkg-deb -c "$debug_package")
for program in wavtransfer TorveskWavTransfer; do
    described=$(file "$root/usr/bin/$program")
    [[ $described == *", stripped"* ]] || fail "$program is not stripped: $described"
    build_id=$(sed -n 's/.*BuildID\[sha1\]=\([0-9a-f]*\).*/\1/p' <<<"$described")
    if [ -z "$debug_package" ]; then
        fail "there is no -dbgsym package beside the package"
    elif ! grep -q "/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug$" <<<"$debug_contents"; then
        fail "the -dbgsym package has no symbols for $program (build ID $build_id)"
    fi
done
"$root/usr/bin/wavtransfer" --version | grep -q "^wavtransfer " || fail "the packaged wavtransfer does not run"

# The manual pages as man shows them: no complaint from groff, and every command of the help,
# each with its options, in wavtransfer's.
show_page() { MANWIDTH=200 LC_ALL=C.UTF-8 man --warnings -l "$1" 2>"$scratch/man-warnings"; }
page=$(show_page "$root/usr/share/man/man1/wavtransfer.1.gz")
[ ! -s "$scratch/man-warnings" ] || fail "groff warns about wavtransfer(1): $(cat "$scratch/man-warnings")"
window_page=$(show_page "$root/usr/share/man/man1/TorveskWavTransfer.1.gz")
[ ! -s "$scratch/man-warnings" ] || fail "groff warns about TorveskWavTransfer(1): $(cat "$scratch/man-warnings")"
grep -q "^NAME" <<<"$window_page" && grep -q "^ENVIRONMENT" <<<"$window_page" \
    || fail "TorveskWavTransfer(1) has no NAME or ENVIRONMENT section"

# Every command has its section, and every option of its help is the tag of a paragraph in it
# (read from the page's source: in the shown page a tag and its text may share a line).
wavtransfer=$root/usr/bin/wavtransfer
source_page=$(gzip -dc "$root/usr/share/man/man1/wavtransfer.1.gz")
commands=$("$wavtransfer" --help | awk '/^Commands:$/ {on = 1; next} on && /^$/ {on = 0} on {print $1}')
[ -n "$commands" ] || fail "the packaged wavtransfer lists no commands"
for command in $commands; do
    grep -q "^ *wavtransfer $command\b" <<<"$page" || fail "wavtransfer(1) has no section for '$command'"
    [ "$command" = help ] && continue
    tags=$(awk -v head=".SS \"wavtransfer $command " '
        index($0, head) == 1 { on = 1; next }
        on && /^\.S[SH] / { on = 0 }
        on && tag { print; tag = 0 }
        on && /^\.TP$/ { tag = 1 }' <<<"$source_page" | sed 's/\\f[BIR]//g; s/\\-/-/g')
    for option in $("$wavtransfer" help "$command" | awk '/^Options:$/ {on = 1; next} on && /^$/ {on = 0} on && /^  -/ {print $1}' | tr ',' ' '); do
        grep -qE -- "(^|, )$option( |,|$)" <<<"$tags" || fail "wavtransfer(1) has no paragraph for $option under '$command'"
    done
done

[ "$failures" -eq 0 ] || exit 1
echo "check-debian-package: $(basename "$package") is lintian-clean, stripped, and holds its pages, completion and documents"
