#include "SoftwareModuleOptions.h"

#include "Command.h"
#include "CommandArguments.h"
#include "CommandMessages.h"

#include "virtual-module/FaultGrammar.h"

#include <cctype>

namespace
{
// Whole milliseconds in the range the module may be made to wait, as the parser checks a value.
std::string checkMilliseconds (const std::string& text)
{
    const auto value = fromArgument (text);

    if (! value.containsOnly ("0123456789") || value.isEmpty() || value.length() > 9 || value.getIntValue() > kLongestLateMs)
        return value.quoted().toStdString() + " is not a number of milliseconds from 0 to " + std::to_string (kLongestLateMs);

    return {};
}

// Program's help says "(with --virtual) a fault ...", the module's own "A fault ...".
std::string help (const std::string& prefix, std::string text)
{
    if (prefix.empty())
        text[0] = (char) std::toupper ((unsigned char) text[0]);

    return prefix + text;
}
} // namespace

SoftwareModuleOptions declareSoftwareModuleOptions (CLI::App& command, SoftwareModuleArguments& arguments,
                                                    const std::string& helpPrefix)
{
    SoftwareModuleOptions options;
    options.fault = command.add_option ("--fault", arguments.faults, help (helpPrefix, "a fault the software module makes; see below"))
                        ->type_name ("WHEN:WHAT")
                        ->allow_extra_args (false);
    options.replyDelay = command.add_option ("--reply-delay", arguments.replyDelayMs,
                                             help (helpPrefix, "the software module waits MS milliseconds before each answer"))
                             ->check (CLI::Validator (checkMilliseconds, ""))
                             ->type_name ("MS");
    return options;
}

void applySoftwareModuleArguments (const SoftwareModuleArguments& arguments, VirtualModuleSettings& settings)
{
    if (const auto problem = applyFaultSpecs (fromArguments (arguments.faults), settings); problem.isNotEmpty())
        failCommand (ExitCode::refused, problem, kFaultSpecGrammar);

    settings.replyDelay = std::chrono::milliseconds (arguments.replyDelayMs);
}
