#include "ProgramOptions.h"

#include "CommandArguments.h"
#include "CommandMessages.h"
#include "OptionRules.h"

namespace
{
[[noreturn]] void refuse (const juce::String& text)
{
    failCommand (ExitCode::refused, text);
}

// Whole seconds from one to a day, as the parser checks a value.
std::string checkSeconds (const std::string& text)
{
    const auto value = fromArgument (text);

    if (! value.containsOnly ("0123456789") || value.isEmpty() || value.length() > 6 || value.getIntValue() < 1
        || value.getIntValue() > kLongestSearchSeconds)
        return value.quoted().toStdString() + " is not a number of seconds from 1 to " + std::to_string (kLongestSearchSeconds);

    return {};
}
} // namespace

void declareProgramOptions (CLI::App& command, ProgramCommandArguments& arguments)
{
    const auto optionalText = [] (std::optional<std::string>& target)
    {
        return [&target] (const std::string& value) { target = value; };
    };

    command.add_option_function<std::string> ("--image", optionalText (arguments.image),
        "The image to program, checked first as inspect checks it and against the\n"
        "module's wave area of 26083328 bytes; without it, the WAV and list files\n"
        "INPUT... are built into rwtemp.rom in the working folder, as build does")
        ->type_name ("FILE.rom");
    auto* port = command.add_option_function<std::string> ("--port", optionalText (arguments.port),
        "Look for the module on the output and input ports called NAME, or where none\n"
        "is, on those whose names contain NAME, whatever else they are called (with a\n"
        "warning when they are not named like the module's): with several modules\n"
        "plugged in, the one to program")
        ->type_name ("NAME");
    command.add_option ("--timeout", arguments.timeoutSeconds,
        "Give the search for the module up after SECONDS (exit 3), instead of after the\n"
        "window's 100 searches of about a second each; once the module has answered, the\n"
        "job takes the time it needs")
        ->check (CLI::Validator (checkSeconds, ""))
        ->type_name ("SECONDS");
    auto* useVirtual = command.add_flag ("--virtual", arguments.useVirtualModule,
        "Program the software module instead; its flash is then compared with the image,\n"
        "and a difference is an error");
    const auto module = declareSoftwareModuleOptions (command, arguments.module, "(with --virtual) ");
    auto* resume = command.add_flag ("--resume", arguments.resume,
        "Go on where the last job of the same image to the same module stopped: the\n"
        "sectors the module confirmed (rwtemp.progress in the working folder) are neither\n"
        "erased nor sent again. Without it every job starts from the beginning");
    auto* force = command.add_flag ("--force", arguments.force,
        "Program even when the progress record of an earlier job cannot be removed (a\n"
        "read-only working folder): a later --resume could then trust that record over\n"
        "what this job writes");
    command.add_option_function<std::string> ("--trace", optionalText (arguments.trace),
        "Write every message the host sent, in order (also when the job fails or is\n"
        "interrupted)")
        ->type_name ("FILE.syx");
    auto* flashDump = command.add_option_function<std::string> ("--flash-dump", optionalText (arguments.flashDump),
        "(with --virtual) write the software module's flash from the image's offset over\n"
        "the erased sectors")
        ->type_name ("FILE");
    auto* quiet = command.add_flag ("-q,--quiet", arguments.quiet, "No status lines and no progress; the messages still go to stderr");
    auto* verbose = command.add_flag ("-v,--verbose", arguments.verbose, "Also log each step's status, with its time, on stderr");
    command.add_option ("INPUT", arguments.inputs, "WAV files (.wav) and list files (.ini) to build the image from")
        ->type_name ("FILE");

    OptionRules::exclude (quiet, verbose, "-q and -v cannot be used together");
    OptionRules::exclude (port, useVirtual, "--port and --virtual cannot be used together");
    OptionRules::exclude (resume, useVirtual,
                          "--resume goes on where a module that keeps its flash stopped, and the software module of --virtual "
                          "starts empty each time");
    OptionRules::exclude (force, useVirtual,
                          "--force programs past an earlier job's progress record, and the software module of --virtual keeps none");
    OptionRules::require (flashDump, useVirtual, "--flash-dump reads the software module's flash and needs --virtual");

    for (auto* misbehaviour : { module.fault, module.replyDelay })
        OptionRules::require (misbehaviour, useVirtual, "--fault and --reply-delay make the software module misbehave and need --virtual");
}

ProgramOptions readProgramOptions (const ProgramCommandArguments& arguments)
{
    ProgramOptions options;
    options.useVirtualModule = arguments.useVirtualModule;
    options.resume = arguments.resume;
    options.force = arguments.force;
    options.quiet = arguments.quiet;
    options.verbose = arguments.verbose;
    options.searchTimeoutSeconds = arguments.timeoutSeconds;
    options.inputs = fromInputArguments (arguments.inputs);

    if (arguments.port.has_value())
    {
        if (arguments.port->empty())
            refuse ("--port needs a name, and \"\" is none");

        options.portName = fromArgument (*arguments.port);
    }

    if (arguments.trace.has_value())      options.trace = namedFileFromArgument ("--trace", *arguments.trace);
    if (arguments.flashDump.has_value())  options.flashDump = namedFileFromArgument ("--flash-dump", *arguments.flashDump);
    if (arguments.image.has_value())      options.image = namedFileFromArgument ("--image", *arguments.image);

    applySoftwareModuleArguments (arguments.module, options.module);

    // The WAV files after "--" reach the command after the parser has run, so these two are
    // judged here.
    if (arguments.image.has_value() && ! options.inputs.isEmpty())
        refuse ("give either --image FILE.rom or WAV files, not both");

    if (! arguments.image.has_value() && options.inputs.isEmpty())
        refuse ("nothing to program: give --image FILE.rom or WAV files");

    return options;
}
