# Warnings for our own targets (JUCE's sources keep their own settings).
add_library(torvesk_warnings INTERFACE)
target_compile_options(torvesk_warnings INTERFACE
    $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wpedantic>)
