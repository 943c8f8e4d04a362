#include "ImageHeaderCommand.h"

#include "ImageInputs.h"

#include "image/WaveRomImage.h"

#include <iostream>

namespace
{
juce::String hex (std::uint32_t value, int digits)
{
    return "0x" + juce::String::toHexString ((juce::int64) value).paddedLeft ('0', digits);
}

juce::var toJson (const InspectedImage& image)
{
    juce::Array<juce::var> entries;

    for (const auto& entry : image.entries)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("name", entry.name);
        object->setProperty ("pitch", entry.pitch);
        object->setProperty ("startAddress", (juce::int64) entry.startAddress);
        object->setProperty ("loopStartAddress", (juce::int64) entry.loopStartAddress);
        object->setProperty ("loopEndAddress", (juce::int64) entry.loopEndAddress);
        object->setProperty ("durationSeconds", entry.durationSeconds);
        entries.add (juce::var (object.release()));
    }

    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("valid", image.valid);
    object->setProperty ("problem", image.problem);
    object->setProperty ("fileSize", (juce::int64) image.fileSize);
    object->setProperty ("entryCount", image.entryCount);
    object->setProperty ("marker", (int) image.marker);
    object->setProperty ("checksum", (int) image.storedChecksum);
    object->setProperty ("checksumHolds", image.storedChecksum == image.computedChecksum);
    object->setProperty ("entries", entries);
    return juce::var (object.release());
}

void printTable (const InspectedImage& image)
{
    std::cout << "  #  name                              pitch  start       loop start  loop end    seconds" << std::endl;

    for (size_t k = 0; k < image.entries.size(); ++k)
    {
        const auto& entry = image.entries[k];
        std::cout << juce::String ((int) k).paddedLeft (' ', 3) << "  " << entry.name.paddedRight (' ', 32).substring (0, 32)
                  << "  " << juce::String (entry.pitch).paddedLeft (' ', 5) << "  " << hex (entry.startAddress, 8)
                  << "  " << hex (entry.loopStartAddress, 8) << "  " << hex (entry.loopEndAddress, 8) << "  "
                  << entry.durationSeconds << std::endl;
    }

    std::cout << "entries: " << image.entryCount << ", marker: " << hex (image.marker, 4) << ", checksum: "
              << hex (image.storedChecksum, 4) << " (holds), bytes: " << image.fileSize << std::endl;
}

void runInspect (const juce::ArgumentList& args)
{
    const auto parsed = parseCommandArguments (args, "inspect", {}, { "--json" });

    if (parsed.problem.isNotEmpty() || parsed.positional.size() != 1)
        juce::ConsoleApplication::fail ("wavtransfer inspect: name one image file" + (parsed.problem.isEmpty() ? juce::String() : " (" + parsed.problem + ")"), 1);

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (parsed.positional[0]);
    const auto image = inspectWaveRomFile (file);

    if (parsed.flags.contains ("--json"))
        std::cout << juce::JSON::toString (toJson (image)) << std::endl;
    else if (image.valid)
        printTable (image);

    if (! image.valid)
        juce::ConsoleApplication::fail ("wavtransfer inspect: not a valid wave ROM image: " + image.problem, 1);
}
} // namespace

juce::ConsoleApplication::Command inspectCommand()
{
    return { "inspect",
             "inspect FILE [--json]",
             "Prints the entry table of a wave ROM image and checks its header",
             "Prints each entry (name, pitch, start, loop start and loop end word addresses, duration), the\n"
             "entry count, the marker and whether the checksum holds. Exits with 1, giving the reason, for a\n"
             "file that is no valid image: too short, a bad marker or checksum, an entry count that does not\n"
             "fit the table (0, beyond its slots, or unlike the slots that hold entries), no data after the\n"
             "header, half a word at the end, entries out of order, or a data area too short or too long for\n"
             "the last entry's start and duration.",
             runInspect };
}
