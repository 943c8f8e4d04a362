#include "CommandArguments.h"

#include "Command.h"
#include "CommandMessages.h"

#include "common/RegularFile.h"
#include "common/TerminalSafeText.h"

#include <cstdio>
#include <iostream>

#if JUCE_WINDOWS
 #include <fcntl.h>
 #include <io.h>
#endif

juce::String fromArgument (const std::string& argument)
{
    return juce::String::fromUTF8 (argument.data(), (int) argument.size());
}

juce::StringArray fromArguments (const std::vector<std::string>& arguments)
{
    juce::StringArray result;

    for (const auto& argument : arguments)
        result.add (fromArgument (argument));

    return result;
}

juce::StringArray fromInputArguments (const std::vector<std::string>& arguments)
{
    for (const auto& argument : arguments)
        if (! isValidUtf8 (argument))
            failCommand (ExitCode::refused, escapeControlCharacters (escapeInvalidUtf8 (argument))
                                                + ": the name is not valid UTF-8, which neither a list file nor the image can hold: "
                                                  "rename the file");

    return fromArguments (arguments);
}

juce::File fileFromArgument (const juce::String& argument)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (argument);
}

void addOutputOption (CLI::App& command, std::optional<std::string>& output, const std::string& description)
{
    command.add_option_function<std::string> ("-o,--output", [&output] (const std::string& value) { output = value; }, description)
        ->type_name ("FILE");
}

juce::File namedFileFromArgument (const juce::String& option, const std::string& argument)
{
    if (argument.empty())
        failCommand (ExitCode::refused, option + " needs a file name, and \"\" is none");

    return fileFromArgument (fromArgument (argument));
}

bool copyFileToStandardOutput (const juce::File& file)
{
    const auto in = RegularFile::openForReading (file);

    if (in == nullptr)
        return false;

    std::cout << std::flush;

   #if JUCE_WINDOWS
    // Text mode would turn every 0x0A byte of an image into 0x0D 0x0A.
    _setmode (_fileno (stdout), _O_BINARY);
   #endif

    char buffer[65536];

    for (;;)
    {
        const auto read = in->read (buffer, (int) sizeof (buffer));

        if (read <= 0)
            break;

        if (std::fwrite (buffer, 1, (size_t) read, stdout) != (size_t) read)
            return false;
    }

    return std::fflush (stdout) == 0 && in->isExhausted();
}
