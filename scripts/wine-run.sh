#!/usr/bin/env bash
# Runs a Windows program under Wine in the prefix WINEPREFIX names, made on first use without any
# dialog: WINEPREFIX=build-windows/wine scripts/wine-run.sh PROGRAM.exe ARGUMENTS...
set -euo pipefail

: "${WINEPREFIX:?WINEPREFIX names the Wine prefix to use (the Windows build uses its folder wine)}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64

# Wine takes the encoding of Unix file names from the locale: in the C locale (a machine where no
# LANG is set) a name with é or 日本語 cannot be made at all. The file system holds UTF-8.
export LC_ALL=C.UTF-8

if [[ ! -f $WINEPREFIX/system.reg ]]; then
    mkdir -p "$WINEPREFIX"
    # One start at a time makes the prefix; the others wait for it.
    exec 9> "$WINEPREFIX.lock"
    flock 9
    if [[ ! -f $WINEPREFIX/system.reg ]]; then
        wineboot -i > /dev/null 2>&1
        wineserver -w
    fi
    exec 9>&-
fi

exec wine "$@"
