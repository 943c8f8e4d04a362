#include "ProgramPreparation.h"

#include "CommandArguments.h"
#include "CommandMessages.h"
#include "CountedWords.h"
#include "common/TerminalSafeText.h"
#include "ExistingOutput.h"
#include "ImageInputs.h"
#include "common/RegularFile.h"
#include "image/PrepareRomFile.h"
#include "image/WaveRomImage.h"
#include "image/WaveRomLayout.h"

namespace
{
[[noreturn]] void refuse (const juce::String& text)
{
    failCommand (ExitCode::refused, text);
}

// The trace and the flash dump are written after the job; neither may replace a file the job
// reads.
void refuseOutputOver (const juce::File& output, const juce::File& input, const juce::String& what)
{
    if (output != juce::File() && RegularFile::isSameFile (output, input))
        refuse (what + " " + output.getFullPathName() + " would replace the input " + input.getFullPathName()
                + "; nothing was done");
}

void refuseOutputsOverInputs (const ProgramOptions& options)
{
    for (const auto* output : { &options.trace, &options.flashDump })
    {
        if (*output == juce::File())
            continue;

        if (const auto input = findInputAt (*output, options.inputs); input.isNotEmpty())
            refuseOutputOver (*output, fileFromArgument (input), output == &options.trace ? "the trace" : "the flash dump");
    }
}

// Nor may either replace a WAV file, a list or an image that a typing slip named: the flash dump
// replaces only an earlier dump, the trace none of these.
void refuseOutputsOverOtherKinds (const ProgramOptions& options)
{
    if (options.trace != juce::File())
        if (const auto problem = findReplacedKindProblem ("the trace", FileKind::other, options.trace); problem.isNotEmpty())
            refuse (problem + "; nothing was done");

    if (options.flashDump != juce::File())
        if (const auto problem = findReplacedKindProblem ("the flash dump", FileKind::flashDump, options.flashDump); problem.isNotEmpty())
            refuse (problem + "; nothing was done");
}

juce::File imageToProgram (const ProgramOptions& options, std::ostream& out)
{
    if (options.inputs.isEmpty())
    {
        if (! RegularFile::exists (options.image))
            refuse ("the image " + options.image.getFullPathName() + " does not exist or is not a regular file");

        // Checked as inspect checks it, before anything goes to the module.
        if (const auto problem = findProgrammingProblem (options.image); problem.isNotEmpty())
            refuse ("the image " + options.image.getFullPathName() + " cannot be programmed: " + problem);

        return options.image;
    }

    // Built exactly as wavtransfer build and "Send to Module" build it: rwtemp.rom in the working
    // folder, with the default WaveStart.
    SampleList list;

    if (! addImageInputs (list, options.inputs))
        refuse ("no image was built");

    if (list.getNumEntries() == 0)
        refuse ("no WAV file is listed");

    CWaveRomBuilder builder;
    const auto image = builder.getImageFile();

    if (! prepareRomFile (builder, list, WaveRomLayout::defaultWaveStartText, image))
        refuse ("the image is not ready");

    out << "Built " << escapeControlCharacters (image.getFullPathName()) << " from " << counted (list.getNumEntries(), "sample", "samples")
        << std::endl;
    return image;
}

// The trace takes the place of an older one only once it is complete.
void openTrace (PreparedProgram& prepared)
{
    const auto& trace = prepared.options.trace;

    if (trace == juce::File())
        return;

    prepared.traceFile = std::make_shared<ReplacingFile> (trace);

    if (! prepared.traceFile->openedOk())
        refuse ("cannot write the trace " + trace.getFullPathName() + " (" + prepared.traceFile->describeFailure() + ")");

    prepared.traceStream = std::make_unique<ReplacingFileStream> (prepared.traceFile);

    if (! prepared.traceStream->openedOk())
        refuse ("cannot write the trace " + trace.getFullPathName() + " (" + prepared.traceFile->describeFailure() + ")");
}
} // namespace

PreparedProgram prepareProgram (const ProgramCommandArguments& arguments, std::ostream& out)
{
    PreparedProgram prepared;
    prepared.options = readProgramOptions (arguments);
    const auto& options = prepared.options;

    refuseOutputsOverInputs (options);
    refuseOutputsOverOtherKinds (options);
    prepared.image = imageToProgram (options, out);
    refuseOutputOver (options.trace, prepared.image, "the trace");
    refuseOutputOver (options.flashDump, prepared.image, "the flash dump");
    openTrace (prepared);
    return prepared;
}
