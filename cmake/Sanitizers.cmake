# One sanitizer for the whole build tree, JUCE included, so that every frame it reports is
# instrumented. The thread sanitizer build runs the link's tests.
if(TORVESK_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -g -O1)
    add_link_options(-fsanitize=thread)
elseif(TORVESK_SANITIZER STREQUAL "address")
    # -O1 and line tables only (-g1): reports keep their functions and lines, and the tree
    # compiles four to five times faster than at -O2 with full debug information (with gcc,
    # JUCE's gui_basics alone took 12 minutes of a 2-core machine).
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -O1 -g1)
    add_link_options(-fsanitize=address,undefined)
elseif(NOT TORVESK_SANITIZER STREQUAL "")
    message(FATAL_ERROR "Unknown TORVESK_SANITIZER '${TORVESK_SANITIZER}'")
endif()
