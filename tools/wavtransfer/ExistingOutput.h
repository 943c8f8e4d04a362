#pragma once

#include <juce_core/juce_core.h>

// What an output would replace. A list file, an image or a flash dump is written over an existing
// file of its own kind without a question, as the window's save does; over a file of another kind
// (a list over a WAV file or an image, an image over a WAV file or a list, a flash dump or a trace
// over any of them), a typing slip would lose a file the user meant to keep, so the command
// refuses instead.
enum class FileKind
{
    none,        // nothing there yet
    waveFile,
    listFile,
    image,
    flashDump,   // an image followed by the rest of its erased sectors, as the module's flash holds it
    other        // anything else (a trace, say): replaced as before
};

// The kind of the file at the path, told by its content, not by its name.
FileKind kindOfExistingFile (const juce::File& file);

// "a WAV file", "a list file", "a wave ROM image", "a flash dump".
juce::String describeFileKind (FileKind kind);

// Why `what` ("the image", "the trace") of the kind given may not be written over the file at the
// output's path ("the image would replace PATH, which is a WAV file"), or empty when it may. An
// image may replace a flash dump, which is an image too; an output of kind `other` replaces
// nothing of ours.
juce::String findReplacedKindProblem (const juce::String& what, FileKind outputKind, const juce::File& output);
