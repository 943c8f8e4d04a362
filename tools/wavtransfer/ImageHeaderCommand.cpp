#include "ImageHeaderCommand.h"

#include "CommandArguments.h"
#include "CommandMessages.h"

#include "common/TerminalSafeText.h"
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
        object->setProperty ("frameCount", (juce::int64) entry.frameCount);

        if (entry.sampleRate > 0.0)
            object->setProperty ("seconds", juce::String (entry.getSeconds(), 1).getDoubleValue());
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
        std::cout << juce::String ((int) k).paddedLeft (' ', 3) << "  " << escapeControlCharacters (entry.name).paddedRight (' ', 32).substring (0, 32)
                  << "  " << juce::String (entry.pitch).paddedLeft (' ', 5) << "  " << hex (entry.startAddress, 8)
                  << "  " << hex (entry.loopStartAddress, 8) << "  " << hex (entry.loopEndAddress, 8) << "  "
                  << (entry.sampleRate > 0.0 ? juce::String (entry.getSeconds(), 1) : juce::String ("?")).paddedLeft (' ', 7)
                  << std::endl;
    }

    std::cout << "entries: " << image.entryCount << ", marker: " << hex (image.marker, 4) << ", checksum: "
              << hex (image.storedChecksum, 4) << " (holds), bytes: " << image.fileSize << std::endl;
}

// The usage line names the one image inspect takes, "FILE". The argument is kept as a list, so that
// a name after "--" joins it and a second name is refused with words of ours.
class OneImageUsage final : public CLI::Formatter
{
public:
    explicit OneImageUsage (const CLI::Formatter& settings) : CLI::Formatter (settings) {}

    std::string make_option_usage (const CLI::Option* option) const override { return make_option_name (option, true); }

    // "FILE FILE" in the list of arguments, not the "FILE FILE ..." of a list.
    std::string make_option_opts (const CLI::Option* option) const override
    {
        auto opts = CLI::Formatter::make_option_opts (option);
        const std::string many = " ...";

        if (opts.size() >= many.size() && opts.compare (opts.size() - many.size(), many.size(), many) == 0)
            opts.erase (opts.size() - many.size());

        return opts;
    }
};

struct InspectOptions
{
    bool asJson = false;
    std::vector<std::string> files;
};

void runInspect (const InspectOptions& options)
{
    if (options.files.empty())
        failCommand (ExitCode::refused, "name one image file");

    // The table and the JSON object are of one image.
    if (options.files.size() > 1)
        failCommand (ExitCode::refused, "inspect reads one image file, and " + juce::String ((int) options.files.size())
                                            + " were named");

    const auto file = fileFromArgument (fromArgument (options.files.front()));
    const auto image = inspectWaveRomFile (file);

    if (options.asJson)
        std::cout << juce::JSON::toString (toJson (image)) << std::endl;
    else if (image.valid)
        printTable (image);

    if (! image.valid)
        failCommand (ExitCode::failed, "not a valid wave ROM image: " + escapeControlCharacters (image.problem));
}
} // namespace

Command inspectCommand (CLI::App& parser)
{
    auto options = std::make_shared<InspectOptions>();
    auto* command = parser.add_subcommand ("inspect", "Prints the entry table of a wave ROM image and checks its header");
    command->add_flag ("--json", options->asJson, "Prints the header and the entries as one JSON object");
    command->add_option ("FILE", options->files, "The image file")->type_name ("FILE");

    if (const auto settings = std::dynamic_pointer_cast<CLI::Formatter> (parser.get_formatter()))
        command->formatter (std::make_shared<OneImageUsage> (*settings));
    command->footer ("Prints each entry (name, pitch, start, loop start and loop end word addresses, and its length\n"
                     "in seconds from its words and the rate its pitch stands for, \"?\" where the pitch stands for\n"
                     "none), the entry count, the marker and whether the checksum holds. The JSON gives each entry's\n"
                     "stored durationSeconds (whole seconds plus one), its frameCount and its seconds.\n"
                     "Exit codes: 0 a valid image; 1 no valid image, with the reason: too short, a bad marker or\n"
                     "checksum, an entry count that does not fit the table (0, beyond its slots, or unlike the slots\n"
                     "that hold entries), no data after the header, half a word at the end, entries out of order, or\n"
                     "a data area too short or too long for the last entry's start and duration; 2 a usage error.");

    return { command, &options->files, [options] { runInspect (*options); } };
}
