# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (posix threads, so that std::thread and
# std::mutex work). Programs found on the build machine (juceaide, windres) run here; libraries and
# headers come only from the MinGW root and from our own prefix of libraries built for Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TORVESK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TORVESK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TORVESK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TORVESK_MINGW_TRIPLE}-windres)

# Where the libpng and libjpeg built for Windows go (scripts/windows-third-party.sh).
if(NOT TORVESK_WINDOWS_PREFIX)
    set(TORVESK_WINDOWS_PREFIX "${CMAKE_BINARY_DIR}/third-party/prefix")
endif()
set(TORVESK_WINDOWS_PREFIX "${TORVESK_WINDOWS_PREFIX}" CACHE PATH "Libraries built for Windows")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TORVESK_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${TORVESK_MINGW_TRIPLE} ${TORVESK_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No MinGW runtime DLL beside the programs: the C and C++ runtimes and winpthreads go in statically.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# The download's programs without their symbol tables (a third of their size).
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

# Programs built here run under Wine (tests, and ctest's test discovery).
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
