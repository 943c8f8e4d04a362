# torvesk_resolve_optional_part(SETTING "what" PACKAGE): sets SETTING_RESOLVED to whether that part
# is built. AUTO builds it when PACKAGE is found and otherwise says so in one line; ON requires the
# package; OFF leaves the part out.
function(torvesk_resolve_optional_part setting what package)
    string(TOUPPER "${${setting}}" choice)

    if(choice STREQUAL "AUTO")
        find_package(${package} QUIET)

        if(${package}_FOUND)
            set(${setting}_RESOLVED ON PARENT_SCOPE)
        else()
            message(STATUS "${what} are left out: ${package} is not installed (scripts/install-deps.sh test installs it)")
            set(${setting}_RESOLVED OFF PARENT_SCOPE)
        endif()
    elseif(choice)
        find_package(${package} REQUIRED)
        set(${setting}_RESOLVED ON PARENT_SCOPE)
    else()
        set(${setting}_RESOLVED OFF PARENT_SCOPE)
    endif()
endfunction()
