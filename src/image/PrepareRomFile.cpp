#include "PrepareRomFile.h"

#include "WaveRomLayout.h"

#include "common/UserMessage.h"

namespace
{
// Refuses, before anything is written, what the image cannot hold: more samples than its table
// has slots for, and samples whose files were not read (no values, or no sample rate).
bool workingListFits (const std::vector<const SampleInfo*>& workingList)
{
    if ((int) workingList.size() > WaveRomLayout::maxEntries)
    {
        showUserMessage (UserMessageIcon::info, {},
                         TRANS ("The wave image holds at most 2046 wave files,Please reduce wave files!"));
        return false;
    }

    for (const auto* sample : workingList)
    {
        if (! CWaveRomBuilder::isPackable (*sample))
        {
            showUserMessage (UserMessageIcon::info, {},
                             TRANS ("Wave file cannot be sent because it was not read: ") + sample->getName()
                                 + TRANS (",Please delete it from the list!"));
            return false;
        }
    }

    return true;
}
} // namespace

bool prepareRomFile (CWaveRomBuilder& builder, const SampleList& list, const juce::String& waveStartText,
                     const juce::File& imageFile)
{
    if (list.getNumEntries() == 0)
        return false;

    const int waveStart = waveStartText.getHexValue32();

    builder.setWorkingListWithSilence (list.getEntries());

    if (! workingListFits (builder.getWorkingList()))
        return false;

    builder.buildSampleTable (waveStart);

    // No working folder gives no image file; the image cannot be written then.
    if (imageFile == juce::File())
    {
        showUserMessage (UserMessageIcon::none, {}, TRANS ("Open file fail!"));
        return false;
    }

    // A path chosen on the command line may name one of the WAV files being packed.
    if (const auto* overwritten = builder.findSampleStoredAt (imageFile))
    {
        showUserMessage (UserMessageIcon::none, {},
                         TRANS ("The image file is the wave file ") + overwritten->getName()
                             + TRANS (",Please write the image to another file!"));
        return false;
    }

    return builder.writeRomFile (imageFile.getFullPathName());
}

bool prepareRomFile (CWaveRomBuilder& builder, const SampleList& list, const juce::String& waveStartText)
{
    return prepareRomFile (builder, list, waveStartText, builder.getImageFile());
}
