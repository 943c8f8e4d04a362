# torvesk_resolve_optional_part(SETTING "what" REQUIREMENT...): sets SETTING_RESOLVED to whether
# that part is built. AUTO builds it when every requirement is installed and otherwise says in one
# line which are missing; ON requires them; OFF leaves the part out. A requirement is a CMake
# package (GTest, benchmark), a pkg-config module written pkg:NAME, or an X11 library written
# X11:NAME (as FindX11 names it, e.g. Xtst).
function(torvesk_requirement_found requirement result)
    # The name is kept at once: the finders run regular expressions of their own.
    if(requirement MATCHES "^pkg:(.+)$")
        set(module ${CMAKE_MATCH_1})
        find_package(PkgConfig QUIET)
        set(found OFF)

        if(PkgConfig_FOUND)
            pkg_check_modules(torvesk_probe_${module} QUIET ${module})
            set(found ${torvesk_probe_${module}_FOUND})
        endif()
    elseif(requirement MATCHES "^X11:(.+)$")
        set(library ${CMAKE_MATCH_1})
        find_package(X11 QUIET)
        set(found ${X11_${library}_FOUND})
    else()
        find_package(${requirement} QUIET)
        set(found ${${requirement}_FOUND})
    endif()

    if(found)
        set(${result} ON PARENT_SCOPE)
    else()
        set(${result} OFF PARENT_SCOPE)
    endif()
endfunction()

function(torvesk_resolve_optional_part setting what)
    string(TOUPPER "${${setting}}" choice)

    if(NOT choice OR choice STREQUAL "OFF")
        set(${setting}_RESOLVED OFF PARENT_SCOPE)
        return()
    endif()

    set(missing "")

    foreach(requirement IN LISTS ARGN)
        torvesk_requirement_found(${requirement} found)

        if(NOT found)
            string(REGEX REPLACE "^(pkg|X11):" "" name "${requirement}")
            list(APPEND missing ${name})
        endif()
    endforeach()

    if(NOT missing)
        set(${setting}_RESOLVED ON PARENT_SCOPE)
        return()
    endif()

    list(JOIN missing ", " names)

    if(choice STREQUAL "AUTO")
        message(STATUS "${what} are left out: ${names} not installed (scripts/install-deps.sh test installs them)")
        set(${setting}_RESOLVED OFF PARENT_SCOPE)
    else()
        message(FATAL_ERROR "${what} need ${names}, which are not installed (scripts/install-deps.sh test installs them)")
    endif()
endfunction()
