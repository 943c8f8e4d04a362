#include "PrepareRomFile.h"

#include "WaveRomLayout.h"

#include "common/UserMessage.h"

namespace
{
// One message names at most this many samples, then says how many more there are.
constexpr int maxNamesInMessage = 10;

juce::String nameSamples (const juce::StringArray& names)
{
    juce::StringArray shown;

    for (int i = 0; i < juce::jmin (names.size(), maxNamesInMessage); ++i)
        shown.add (names[i]);

    auto text = shown.joinIntoString (", ");

    if (names.size() > maxNamesInMessage)
        text << TRANS (" and ") << (names.size() - maxNamesInMessage) << TRANS (" more");

    return text;
}

juce::StringArray namesOfUnreadSamples (const std::vector<const SampleInfo*>& samples)
{
    juce::StringArray names;

    // Memory that ran out is the one reason the user can do something about here.
    for (const auto* sample : samples)
        if (! CWaveRomBuilder::isPackable (*sample))
            names.add (sample->getName() + (sample->ranOutOfMemory() ? TRANS (" (memory ran out)") : juce::String()));

    return names;
}

// Files that were read but hold no whole frame: packed as they are, eight silent frames each.
std::vector<const SampleInfo*> samplesReadAsSilence (const std::vector<const SampleInfo*>& samples)
{
    std::vector<const SampleInfo*> silent;

    for (const auto* sample : samples)
        if (CWaveRomBuilder::isPackable (*sample) && sample->getReadProblem().isNotEmpty())
            silent.push_back (sample);

    return silent;
}

// Why each of these samples gives no sound, for the message's detail: "kick.wav does not exist;
// pad.wav holds no samples: ...".
juce::String describeReadProblems (const std::vector<const SampleInfo*>& samples, bool packable)
{
    juce::StringArray problems;

    for (const auto* sample : samples)
        if (CWaveRomBuilder::isPackable (*sample) == packable && sample->getReadProblem().isNotEmpty())
            problems.add (sample->getPath() + " " + sample->getReadProblem());

    return problems.joinIntoString ("; ");
}

juce::StringArray namesOf (const std::vector<const SampleInfo*>& samples)
{
    juce::StringArray names;

    for (const auto* sample : samples)
        names.add (sample->getName());

    return names;
}

// Refuses, before anything is written, what the image cannot hold: more samples than its table
// has slots for, or nothing but samples whose files were not read. Samples that were not read
// among others are sent as silence, and the user is told which ones once, and why; so are files
// that were read but hold no samples.
bool samplesFit (const std::vector<const SampleInfo*>& samples)
{
    // One slot goes to the silent sample in front.
    if ((int) samples.size() + 1 > WaveRomLayout::maxEntries)
    {
        showUserMessage (UserMessageIcon::info, {},
                         TRANS ("The wave image holds at most 2046 wave files,Please reduce wave files!"));
        return false;
    }

    const auto unread = namesOfUnreadSamples (samples);
    const auto unreadProblems = describeReadProblems (samples, false);

    if (unread.size() == (int) samples.size())
    {
        showUserMessage (UserMessageIcon::info, {},
                         TRANS ("Wave file cannot be sent because it was not read: ") + nameSamples (unread)
                             + TRANS (",Please delete it from the list!"),
                         unreadProblems);
        return false;
    }

    if (! unread.isEmpty())
        showUserMessage (UserMessageIcon::info, {},
                         TRANS ("Wave files that were not read are sent as silence: ") + nameSamples (unread),
                         unreadProblems);

    if (const auto silent = samplesReadAsSilence (samples); ! silent.empty())
        showUserMessage (UserMessageIcon::info, {},
                         TRANS ("Wave files that hold no samples are sent as silence: ") + nameSamples (namesOf (silent)),
                         describeReadProblems (samples, true));

    return true;
}
} // namespace

bool prepareRomFile (CWaveRomBuilder& builder, const SampleList& list, const juce::String& waveStartText,
                     const juce::File& imageFile)
{
    if (list.getNumEntries() == 0)
        return false;

    const int waveStart = waveStartText.getHexValue32();
    const auto samples = list.getEntries();

    if (! samplesFit (samples))
        return false;

    builder.setWorkingListWithSilence (samples);
    builder.buildSampleTable (waveStart);

    // No working folder gives no image file; the image cannot be written then.
    if (imageFile == juce::File())
    {
        showUserMessage (UserMessageIcon::none, {}, TRANS ("Open file fail!"),
                         "there is no working folder: the user's configuration folder cannot be found");
        return false;
    }

    // A new user may have no configuration folder yet; the working folder is made when the image
    // goes there, as it does by default. A file in its place is said by the image's own opening.
    if (imageFile == builder.getImageFile() && ! imageFile.getParentDirectory().existsAsFile())
    {
        const auto folder = imageFile.getParentDirectory();

        if (const auto made = folder.createDirectory(); made.failed())
        {
            showUserMessage (UserMessageIcon::none, {}, TRANS ("Open file fail!"),
                             "the working folder " + folder.getFullPathName() + " could not be created: " + made.getErrorMessage());
            return false;
        }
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
