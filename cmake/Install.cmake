# What `cmake --install` puts where, and the Debian package `cpack -G DEB` makes of it: the window
# and wavtransfer in bin, a desktop entry, and the application icon in the hicolor theme. The
# Windows build makes a zip instead (cmake/WindowsPackage.cmake).
if(WIN32)
    include(cmake/WindowsPackage.cmake)
    return()
endif()

include(GNUInstallDirs)

if(TARGET TorveskWavTransfer)
    install(TARGETS TorveskWavTransfer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/torvesk-wav-transfer.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

    foreach(size 16 32 48 256)
        install(FILES ${PROJECT_SOURCE_DIR}/resources/icon-${size}.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
                RENAME torvesk-wav-transfer.png)
    endforeach()
endif()

install(TARGETS wavtransfer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(CPACK_PACKAGE_NAME torvesk-wav-transfer)
set(CPACK_PACKAGE_VENDOR "Torvesk")
set(CPACK_PACKAGE_CONTACT "Torvesk <support@torvesk.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Loads WAV files into the Torvesk sound module over MIDI")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# The libraries the programs link (ALSA, X11, FreeType, fontconfig) become the package's
# dependencies, as dpkg-shlibdeps finds them.
# JUCE opens X11 and fontconfig at run time, so those are named here, with the fonts the window
# draws with and the opener of the help document.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libx11-6, libxext6, libxrandr2, libxinerama1, libxcursor1, libfontconfig1, fonts-dejavu-core, xdg-utils")

include(CPack)
