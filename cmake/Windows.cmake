# The Windows build: a cross-build with MinGW-w64 (cmake --preset windows), whose programs and
# tests run under Wine here.

# libpng, libjpeg and pugixml for Windows, built once into the build tree from Debian's sources.
execute_process(
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/windows-third-party.sh
            ${CMAKE_TOOLCHAIN_FILE} ${CMAKE_BINARY_DIR}/third-party ${TORVESK_WINDOWS_PREFIX}
    RESULT_VARIABLE third_party_result)
if(NOT third_party_result EQUAL 0)
    message(FATAL_ERROR "The libraries for Windows could not be built (scripts/windows-third-party.sh)")
endif()

# Debian's zlib for MinGW, linked into the programs rather than beside them as a DLL.
set(ZLIB_USE_STATIC_LIBS ON)

# Wine runs in a prefix of the build tree's own, without its debug output and without the Mono
# and Gecko installers' dialogs.
set(TORVESK_WINEPREFIX ${CMAKE_BINARY_DIR}/wine)
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${TORVESK_WINEPREFIX} ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh)

# Debian's JUCE package lives in the build machine's multiarch folder, which a cross-build does
# not search by itself. JUCE 8 (Debian 13's) refuses MinGW; with it, the Windows programs are built
# with Debian 12's JUCE 7.0.5, fetched into the build tree (scripts/windows-juce.sh).
if(NOT JUCE_DIR)
    file(GLOB juce_config_folders /usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake/JUCE-*)
    list(SORT juce_config_folders)
    list(POP_BACK juce_config_folders juce_config_folder)
    execute_process(
        COMMAND ${PROJECT_SOURCE_DIR}/scripts/windows-juce.sh ${juce_config_folder} ${CMAKE_BINARY_DIR}/third-party
        OUTPUT_VARIABLE juce_config_folder OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE juce_result)
    if(NOT juce_result EQUAL 0)
        message(FATAL_ERROR "No JUCE that builds with MinGW could be had (scripts/windows-juce.sh)")
    endif()
    set(JUCE_DIR ${juce_config_folder} CACHE PATH "The JUCE CMake package of the Windows build" FORCE)
endif()
