#pragma once

#include "ProgramOptions.h"

#include "common/ReplacingFile.h"
#include "common/ReplacingFileStream.h"

#include <memory>
#include <ostream>

// What program has ready before it sends anything: the checked options, the image to send (built
// from the WAV files when they are given), and the trace's file, opened.
struct PreparedProgram
{
    ProgramOptions options;
    juce::File image;

    // Without --trace, both nullptr.
    std::shared_ptr<ReplacingFile> traceFile;
    std::unique_ptr<ReplacingFileStream> traceStream;
};

// Every refusal of program (exit 2) is made here, so a refused run has sent nothing: options that
// do not go together, outputs that would replace an input, an image that cannot be programmed or
// built, a trace that cannot be written. out takes the line about a built image.
PreparedProgram prepareProgram (const ProgramCommandArguments& arguments, std::ostream& out);
