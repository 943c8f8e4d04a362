# Every JUCE module this project uses, compiled once into one static library. The core, the
# application, the command line, the software module, the tests and the benchmarks all link it,
# so no target compiles JUCE again and no symbol exists twice.
set(torvesk_juce_modules
    juce::juce_core
    juce::juce_cryptography
    juce::juce_events
    juce::juce_data_structures
    juce::juce_graphics
    juce::juce_gui_basics
    juce::juce_audio_basics
    juce::juce_audio_devices
    juce::juce_audio_formats)

add_library(juce_modules STATIC)
target_link_libraries(juce_modules
    PRIVATE ${torvesk_juce_modules}
    PUBLIC juce::juce_recommended_config_flags)

# The module targets describe themselves through interface properties; hand their include path
# and their "module available" definitions on to everything that links juce_modules.
foreach(module IN LISTS torvesk_juce_modules)
    get_target_property(module_defs ${module} INTERFACE_COMPILE_DEFINITIONS)
    get_target_property(module_includes ${module} INTERFACE_INCLUDE_DIRECTORIES)
    target_compile_definitions(juce_modules PUBLIC ${module_defs})
    target_include_directories(juce_modules SYSTEM PUBLIC ${module_includes})
endforeach()

target_compile_definitions(juce_modules PUBLIC
    JUCE_STANDALONE_APPLICATION=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_REPORT_APP_USAGE=0
    JUCE_USE_XRANDR=1
    JUCE_USE_XINERAMA=1
    # Of JUCE's audio formats only WAV is used (wavtransfer convert decodes with it). Debian's JUCE
    # ships without the bundled FLAC and Ogg Vorbis sources, and Windows Media would need the
    # Windows SDK's headers, which MinGW does not have.
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0)

# JUCE 7 shows its splash screen unless told not to; JUCE 8 has none, and says so for every build
# that still tells it.
if(JUCE_VERSION VERSION_LESS 8)
    target_compile_definitions(juce_modules PUBLIC JUCE_DISPLAY_SPLASH_SCREEN=0)
endif()

# Debian's JUCE uses the system's zlib, libpng and libjpeg instead of its bundled copies.
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
target_link_libraries(juce_modules PUBLIC PNG::PNG JPEG::JPEG ZLIB::ZLIB)

set_target_properties(juce_modules PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
