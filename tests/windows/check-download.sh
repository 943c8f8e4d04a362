#!/usr/bin/env bash
# The Windows download: `cpack -G ZIP` in the Windows build makes one zip that holds the two
# programs, the README and the licence texts, in one folder, and nothing else; the programs in it
# are the ones just built.
#   check-download.sh WINDOWS_BUILD_FOLDER
set -euo pipefail
cd "$1"

rm -f torvesk-wav-transfer-*-windows-x86_64.zip
cpack -G ZIP > cpack.log 2>&1 || { cat cpack.log; exit 1; }
zip=$(ls torvesk-wav-transfer-*-windows-x86_64.zip)
top=${zip%.zip}

expected="$top/README.md
$top/TorveskWavTransfer.exe
$top/licences/CLI11.txt
$top/licences/JUCE.txt
$top/licences/MinGW-w64-runtime.txt
$top/licences/libjpeg-turbo-IJG.txt
$top/licences/libjpeg-turbo.md
$top/licences/libpng.txt
$top/licences/pugixml.md
$top/licences/zlib.txt
$top/wavtransfer.exe"
actual=$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)

if [[ $actual != "$(LC_ALL=C sort <<< "$expected")" ]]; then
    echo "FAIL: $zip holds"
    echo "$actual"
    echo "instead of"
    echo "$expected"
    exit 1
fi

for program in TorveskWavTransfer.exe wavtransfer.exe; do
    if ! cmp -s <(unzip -p "$zip" "$top/$program") "$(find . -path ./_CPack_Packages -prune -o -name "$program" -print | head -1)"; then
        echo "FAIL: $program in $zip is not the one built"
        exit 1
    fi
done

for licence in $(grep licences/ <<< "$expected"); do
    if [[ $(unzip -p "$zip" "$licence" | wc -c) -lt 200 ]]; then
        echo "FAIL: $licence in $zip is (nearly) empty"
        exit 1
    fi
done

echo "$zip holds the two programs, the README and the licence texts"
