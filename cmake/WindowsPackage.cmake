# The Windows download, made by `cpack -G ZIP` in the Windows build: the two programs, the README
# and the licence texts of everything linked into them, in one folder.
# The .exe files alone: their icon and version are resources inside them.
install(PROGRAMS $<TARGET_FILE:TorveskWavTransfer> $<TARGET_FILE:wavtransfer> DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)

# The programs carry JUCE, libpng, libjpeg, zlib, pugixml, CLI11 and the MinGW-w64 runtime inside
# them.
set(third_party_sources ${CMAKE_BINARY_DIR}/third-party/src)
file(GLOB libpng_licence ${third_party_sources}/libpng1.6-*/LICENSE)
file(GLOB libjpeg_licence ${third_party_sources}/libjpeg-turbo-*/LICENSE.md)
file(GLOB libjpeg_ijg_notice ${third_party_sources}/libjpeg-turbo-*/README.ijg)
file(GLOB pugixml_licence ${third_party_sources}/pugixml-*/LICENSE.md)

set(torvesk_licence_texts
    "JUCE.txt|/usr/share/doc/juce-modules-source/copyright"
    "libpng.txt|${libpng_licence}"
    "libjpeg-turbo.md|${libjpeg_licence}"
    "libjpeg-turbo-IJG.txt|${libjpeg_ijg_notice}"
    "pugixml.md|${pugixml_licence}"
    "CLI11.txt|/usr/share/doc/libcli11-dev/copyright"
    "zlib.txt|/usr/share/doc/libz-mingw-w64/copyright"
    "MinGW-w64-runtime.txt|/usr/share/doc/mingw-w64-x86-64-dev/copyright")

foreach(entry IN LISTS torvesk_licence_texts)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 name)
    list(GET entry 1 source)

    if(NOT EXISTS "${source}")
        message(FATAL_ERROR "The licence text for ${name} is missing (${source})")
    endif()

    install(FILES ${source} DESTINATION licences RENAME ${name})
endforeach()

set(CPACK_PACKAGE_NAME torvesk-wav-transfer)
set(CPACK_PACKAGE_VENDOR "Torvesk")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME torvesk-wav-transfer-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_GENERATOR ZIP)

include(CPack)
