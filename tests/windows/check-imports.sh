#!/usr/bin/env bash
# The Windows programs import only DLLs that every Windows has: no MinGW runtime (libstdc++,
# libgcc, libwinpthread) and no library of ours beside the .exe.
#   check-imports.sh PROGRAM.exe...
set -euo pipefail

# The system's own DLLs that JUCE's modules and our code link.
system_dlls='^(advapi32|comctl32|comdlg32|crypt32|dwmapi|gdi32|imm32|iphlpapi|kernel32|msvcrt|ole32|oleaut32|opengl32|rpcrt4|setupapi|shell32|shlwapi|user32|uuid|version|wininet|winmm|winspool\.drv|ws2_32|wsock32|bcrypt|dxgi|d2d1|dwrite|d3d11|imagehlp|dbghelp|mpr|netapi32|userenv|secur32|psapi|cfgmgr32|uxtheme)\.dll$'

status=0
for program in "$@"; do
    imports=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)

    if [[ -z $imports ]]; then
        echo "FAIL: $(basename "$program") lists no imports at all"
        status=1
        continue
    fi

    foreign=$(grep -Ev "$system_dlls" <<< "$imports" || true)

    if [[ -n $foreign ]]; then
        echo "FAIL: $(basename "$program") imports DLLs that are not the system's:" $foreign
        status=1
    else
        echo "$(basename "$program") imports only system DLLs:" $imports
    fi
done
exit $status
