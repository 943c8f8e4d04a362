# The manual pages, gzipped as Debian keeps them: wavtransfer's is written from its own help when
# it has been built (packaging/man/help-to-man.pl; perl-base, on every Debian system, runs it), so
# it lists every command the parser knows; the window's is written by hand. `man-pages` builds
# both and is part of every full build.
find_program(TORVESK_PERL perl REQUIRED)
find_program(TORVESK_GZIP gzip REQUIRED)

set(man_dir ${CMAKE_BINARY_DIR}/man)
set(man_sources ${PROJECT_SOURCE_DIR}/packaging/man)

configure_file(${man_sources}/TorveskWavTransfer.1.in ${man_dir}/TorveskWavTransfer.1 @ONLY)

add_custom_command(OUTPUT ${man_dir}/wavtransfer.1
    COMMAND ${TORVESK_PERL} ${man_sources}/help-to-man.pl $<TARGET_FILE:wavtransfer>
            ${man_sources}/wavtransfer-extra.roff ${man_dir}/wavtransfer.1
    DEPENDS wavtransfer ${man_sources}/help-to-man.pl ${man_sources}/wavtransfer-extra.roff
    COMMENT "Writing the manual page of wavtransfer from its help"
    VERBATIM)

set(torvesk_man_pages)
foreach(page wavtransfer.1 TorveskWavTransfer.1)
    # -n: no name or time in the archive, so that the same page gives the same bytes.
    add_custom_command(OUTPUT ${man_dir}/${page}.gz
        COMMAND ${TORVESK_GZIP} -9nc ${man_dir}/${page} > ${man_dir}/${page}.gz
        DEPENDS ${man_dir}/${page}
        VERBATIM)
    list(APPEND torvesk_man_pages ${man_dir}/${page}.gz)
endforeach()

add_custom_target(man-pages ALL DEPENDS ${torvesk_man_pages})
