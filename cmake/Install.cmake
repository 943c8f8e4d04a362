# What `cmake --install` puts where, and the Debian package `cpack -G DEB` makes of it: the window
# and wavtransfer in bin, their manual pages, wavtransfer's bash completion, a desktop entry, the
# application icon in the hicolor theme, and the README, copyright and changelog under
# share/doc. The Windows build makes a zip instead (cmake/WindowsPackage.cmake).
if(WIN32)
    include(cmake/WindowsPackage.cmake)
    return()
endif()

include(GNUInstallDirs)
include(cmake/ManPages.cmake)

set(TORVESK_DEB_PACKAGE torvesk-wav-transfer)
set(TORVESK_DEB_RELEASE 1)
set(TORVESK_DEB_VERSION ${PROJECT_VERSION}-${TORVESK_DEB_RELEASE})

if(TARGET TorveskWavTransfer)
    install(TARGETS TorveskWavTransfer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/torvesk-wav-transfer.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${CMAKE_BINARY_DIR}/man/TorveskWavTransfer.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

    foreach(size 16 32 48 256)
        install(FILES ${PROJECT_SOURCE_DIR}/resources/icon-${size}.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
                RENAME torvesk-wav-transfer.png)
    endforeach()
endif()

install(TARGETS wavtransfer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/man/wavtransfer.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# bash-completion loads a command's completion from this folder, by the command's name, the first
# time it is completed.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/completion/wavtransfer.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME wavtransfer)

# The documents Debian asks of every package, in share/doc under the package's name.
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${TORVESK_DEB_PACKAGE})
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz
    COMMAND ${TORVESK_GZIP} -9nc ${CMAKE_BINARY_DIR}/debian/changelog.Debian > ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz
    DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.Debian
    VERBATIM)
add_custom_target(package-documents ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
              ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz
              ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${doc_dir})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${TORVESK_DEB_PACKAGE})
# The pictures the README shows, where its links find them.
install(FILES ${PROJECT_SOURCE_DIR}/docs/screenshot-files.png ${PROJECT_SOURCE_DIR}/docs/screenshot-start.png
              ${PROJECT_SOURCE_DIR}/docs/screenshot-windows.png
        DESTINATION ${doc_dir}/docs)

set(CPACK_PACKAGE_NAME ${TORVESK_DEB_PACKAGE})
set(CPACK_PACKAGE_VENDOR "Torvesk")
set(CPACK_PACKAGE_CONTACT "Torvesk <support@torvesk.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "loads WAV files into the Torvesk sound module over MIDI")
# Debian's extended description, under the summary; CPack indents its lines and marks the blank
# one between the paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A desktop tool with one window that lists WAV files (from a file chooser,
by drag and drop, or from list files), packs the first channel of each into
one wave ROM image and programs that image into the sound module's flash
memory over MIDI system-exclusive messages.

The package also holds wavtransfer, the same work on the command line
(reading WAV files, building and checking images, writing list files,
listing MIDI ports, programming the module), and a software module that
answers as the hardware does, for trying it all without the module.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TORVESK_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The programs go into the package stripped; their debugging symbols go into a package of their
# own (torvesk-wav-transfer-dbgsym, a .ddeb beside the .deb), found by build ID.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
# The libraries the programs link (ALSA, X11, FreeType, fontconfig, pugixml) become the package's
# dependencies, as dpkg-shlibdeps finds them.
# JUCE opens the other X11 libraries at run time, and JUCE 7 fontconfig too, so those are named
# here, with the fonts the window draws with and the opener of the help document; libx11-6, which
# the programs link, and JUCE 8's fontconfig, which they link as well, come from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(torvesk_opened_at_run_time "libxext6, libxrandr2, libxinerama1, libxcursor1")
if(JUCE_VERSION VERSION_LESS 8)
    string(APPEND torvesk_opened_at_run_time ", libfontconfig1")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${torvesk_opened_at_run_time}, fonts-dejavu-core, xdg-utils")
# The installed files' folders are root's and readable by all, whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

include(CPack)
