#pragma once

#include <juce_core/juce_core.h>

// What an output would replace. A list file or an image is written over an existing file of its
// own kind without a question, as the window's save does; over a file of another kind (a list
// over a WAV file or an image, an image over a WAV file or a list), a typing slip would lose a
// file the user meant to keep, so the command refuses instead.
enum class FileKind
{
    none,        // nothing there yet
    waveFile,
    listFile,
    image,
    other        // anything else: replaced as before
};

// The kind of the file at the path, told by its content, not by its name.
FileKind kindOfExistingFile (const juce::File& file);

// "a WAV file", "a list file", "a wave ROM image".
juce::String describeFileKind (FileKind kind);
