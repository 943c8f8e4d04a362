#include "CommandLine.h"

#include "Command.h"
#include "CommandArguments.h"
#include "CommandMessages.h"
#include "Commands.h"
#include "OptionRules.h"
#include "StandardOutput.h"

#include "common/QuitRequests.h"
#include "common/UserMessage.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <iostream>
#include <sstream>

namespace
{
constexpr const char* description =
    "wavtransfer: builds wave ROM images from WAV files and programs them into the sound module.\n"
    "Run \"wavtransfer COMMAND --help\" or \"wavtransfer help COMMAND\" for one command in full.";

constexpr const char* exitCodes =
    "Exit codes: 0 done; 1 failed; 2 a usage error or input refused before anything was done;\n"
    "3 no module was found; 128 + a signal: ended by it (130 Ctrl+C, 143 SIGTERM, 129 SIGHUP,\n"
    "141 a closed output: the reader of a pipe ended).\n"
    "Options take their value as \"--option value\" or \"--option=value\"; \"--\" ends the options,\n"
    "so that a file whose name begins with a dash can follow it.";

// The parser with every command on it, and the commands that run once it has parsed.
struct CommandLine
{
    CommandLine()
    {
        parser.set_version_flag ("-V,--version", wavtransferVersionText().toStdString(), "Prints the version and exits");
        parser.set_help_flag ("-h,--help", "Prints this help, or with a command that command's, and exits");
        parser.footer (exitCodes);
        parser.get_formatter()->column_width (26);
        parser.get_formatter()->label ("Subcommands", "Commands");
        parser.get_formatter()->label ("SUBCOMMAND", "COMMAND");
        parser.get_formatter()->label ("Positionals", "Arguments");

        commands = wavtransferCommands (parser);

        helpCommand = parser.add_subcommand ("help", "Prints the help of one command, or this list");

        for (auto* command : parser.get_subcommands ({}))
            command->group ("Commands");

        parser.require_subcommand (1);
        parser.failure_message ([this] (const CLI::App*, const CLI::Error& error) { return describeParseError (error); });
    }

    // The rules name the parser's options, which go with it.
    ~CommandLine() { OptionRules::forgetAll(); }

    // A parse error as the rest of wavtransfer says things. What was wrong is found from what the
    // parser took (the command, the options given, the arguments left over), not from the words
    // of its message.
    std::string describeParseError (const CLI::Error& error) const
    {
        const auto* command = parsedCommand();
        const auto left = parser.remaining (true);
        const auto noCommand = dynamic_cast<const CLI::RequiredError*> (&error) != nullptr && command == nullptr;

        // An argument the parser could not place is named before a missing command: "wavtransfer -v"
        // is an unknown option more than a line without a command.
        if (dynamic_cast<const CLI::ExtrasError*> (&error) != nullptr || (noCommand && ! left.empty()))
        {
            const auto unexpected = left.empty() ? juce::String() : fromArgument (left.front());

            if (unexpected.startsWithChar ('-') && command != nullptr)
                return ("unknown option " + unexpected + " (a file whose name begins with a dash goes after \"--\")").toStdString();

            if (unexpected.startsWithChar ('-'))
                return ("unknown option " + unexpected).toStdString();

            return ("unexpected argument " + unexpected).toStdString();
        }

        if (noCommand)
            return ("name a command; the commands are " + commandNames()).toStdString();

        if (dynamic_cast<const CLI::ExcludesError*> (&error) != nullptr || dynamic_cast<const CLI::RequiresError*> (&error) != nullptr)
            if (const auto broken = OptionRules::describeBrokenRule (command != nullptr ? *command : parser); broken.isNotEmpty())
                return broken.toStdString();

        // An option given last, or before another option, has no value; the parser names it first.
        if (dynamic_cast<const CLI::ArgumentMismatch*> (&error) != nullptr)
            if (const auto* option = optionNamedAtTheStartOf (command != nullptr ? *command : parser, error.what()))
                return option->get_name() + " needs a value";

        return error.what();
    }

    static const CLI::Option* optionNamedAtTheStartOf (const CLI::App& command, const std::string& text)
    {
        for (const auto* option : command.get_options())
            if (text.rfind (option->get_name() + ":", 0) == 0)
                return option;

        return nullptr;
    }

    const Command* findCommand (const std::string& name) const
    {
        const auto found = std::find_if (commands.begin(), commands.end(), [&] (const auto& c) { return c.parser->get_name() == name; });
        return found != commands.end() ? &*found : nullptr;
    }

    bool isCommandName (const std::string& name) const
    {
        return name == helpCommand->get_name() || findCommand (name) != nullptr;
    }

    // The command the parser took, or nullptr.
    const CLI::App* parsedCommand() const
    {
        const auto parsed = parser.get_subcommands();
        return parsed.empty() ? nullptr : parsed.front();
    }

    juce::String commandNames() const
    {
        juce::StringArray names;

        for (const auto& command : commands)
            names.add (command.parser->get_name());

        names.add (helpCommand->get_name());
        return names.joinIntoString (", ");
    }

    CLI::App parser { description, "wavtransfer" };
    std::vector<Command> commands;
    CLI::App* helpCommand = nullptr;  // answered before the parser runs; listed with the others
};

// The first argument that is not an option: the command the user meant.
std::string firstWord (const std::vector<std::string>& arguments)
{
    for (const auto& argument : arguments)
        if (argument.empty() || argument[0] != '-')
            return argument;

    return {};
}

int printHelpOf (const CLI::App& app)
{
    // A command's usage line starts with "wavtransfer COMMAND".
    const auto* parent = app.get_parent();
    std::cout << app.help (parent != nullptr ? parent->get_name() : std::string()) << std::flush;
    return ExitCode::done;
}

int usageError (const juce::String& text, const juce::String& helpHint)
{
    printCommandMessage (text);
    std::cerr << "Run \"" << helpHint << "\" for the usage." << std::endl;
    return ExitCode::refused;
}
// The arguments before the first "--", for the parser, and those after it, which are positional
// arguments of the command whatever they look like.
struct SplitArguments
{
    std::vector<std::string> options;
    std::vector<std::string> afterMark;
};

SplitArguments splitAtMark (std::vector<std::string> arguments)
{
    SplitArguments split;

    if (const auto mark = std::find (arguments.begin(), arguments.end(), "--"); mark != arguments.end())
    {
        split.afterMark.assign (mark + 1, arguments.end());
        arguments.erase (mark, arguments.end());
    }

    // "--option=" gives the option an empty value; the parser would take the next argument for
    // it instead.
    for (auto it = arguments.begin(); it != arguments.end(); ++it)
    {
        if (it->size() > 3 && it->compare (0, 2, "--") == 0 && it->find ('=') == it->size() - 1)
        {
            it->pop_back();
            it = arguments.insert (it + 1, std::string());
        }
    }

    split.options = std::move (arguments);
    return split;
}

int unknownCommand (const CommandLine& line, const std::string& name)
{
    return usageError ("unknown command \"" + fromArgument (name) + "\"; the commands are " + line.commandNames(), "wavtransfer --help");
}

// "wavtransfer help [COMMAND]" is answered without the parser, which would take a command's name
// after it for that command itself.
int answerHelpCommand (const CommandLine& line, const SplitArguments& arguments)
{
    const auto& help = line.helpCommand->get_name();
    std::vector<std::string> topics;
    std::copy_if (arguments.options.begin(), arguments.options.end(), std::back_inserter (topics), [&] (const auto& a) { return a != help; });
    topics.insert (topics.end(), arguments.afterMark.begin(), arguments.afterMark.end());
    setRunningCommandName (help);

    if (topics.empty())
        return printHelpOf (line.parser);

    if (topics.size() > 1)
        return usageError ("help takes one command name", "wavtransfer --help");

    if (const auto* command = line.findCommand (topics.front()))
        return printHelpOf (*command->parser);

    return unknownCommand (line, topics.front());
}

// Parses the options; an exit code when that already ended the run (help, the version, a usage
// error), nothing when a command is to run.
std::optional<int> parse (CommandLine& line, std::vector<std::string> options)
{
    // The parser takes the arguments last first.
    std::reverse (options.begin(), options.end());

    try
    {
        line.parser.parse (options);
    }
    catch (const CLI::CallForHelp&)
    {
        const auto* command = line.parsedCommand();
        return printHelpOf (command != nullptr ? *command : line.parser);
    }
    catch (const CLI::CallForVersion&)
    {
        std::cout << wavtransferVersionText() << std::endl;
        return ExitCode::done;
    }
    catch (const CLI::ParseError& error)
    {
        const auto* command = line.parsedCommand();
        setRunningCommandName (command != nullptr ? juce::String (command->get_name()) : juce::String());

        // The parser words the error through its failure message, which is ours.
        std::ostringstream said;
        line.parser.exit (error, said, said);
        return usageError (juce::String::fromUTF8 (said.str().c_str()),
                           command != nullptr ? "wavtransfer " + command->get_name() + " --help" : "wavtransfer --help");
    }

    return std::nullopt;
}

int runCommand (const Command& command, const std::vector<std::string>& afterMark)
{
    setRunningCommandName (command.parser->get_name());

    if (! afterMark.empty())
    {
        if (command.positionals == nullptr)
            return usageError ("unexpected argument " + fromArgument (afterMark.front()),
                               "wavtransfer " + command.parser->get_name() + " --help");

        command.positionals->insert (command.positionals->end(), afterMark.begin(), afterMark.end());
    }

    try
    {
        command.run();
    }
    catch (const CommandFailure& failure)
    {
        printCommandMessage (failure.text);

        if (failure.ownLinesAfter.isNotEmpty())
            std::cerr << failure.ownLinesAfter << std::endl;

        return failure.exitCode;
    }

    return ExitCode::done;
}

// A run that seemed done did not deliver its results when they never reached standard output. A
// run that failed has said why already, and keeps its own code.
int endWithStandardOutputChecked (int exitCode)
{
    const auto failure = findStandardOutputFailure();

    if (failure.isEmpty() || exitCode != ExitCode::done)
        return exitCode;

    printCommandMessage (failure);
    return ExitCode::failed;
}

int runCommandLine (std::vector<std::string> arguments)
{
    // Outside program's and module's jobs, which end themselves in order, a command ended by
    // Ctrl+C, SIGTERM or SIGHUP removes the temporary files of its outputs and exits with 128 +
    // the signal.
    QuitRequests::endAtOnceOnRequests();

    // The core's messages name files; printCommandMessage keeps a name from acting on the terminal.
    setUserMessageHandler ([] (const UserMessage& message)
    {
        auto text = message.title.isEmpty() ? message.text : message.title + ": " + message.text;

        if (message.detail.isNotEmpty())
            text << " (" << message.detail << ")";

        printCommandMessage (text);
    });

    CommandLine line;

    if (arguments.empty())
    {
        std::cerr << line.parser.help() << std::flush;
        return ExitCode::refused;
    }

    const auto split = splitAtMark (std::move (arguments));
    const auto word = firstWord (split.options);

    if (! word.empty() && ! line.isCommandName (word))
        return unknownCommand (line, word);

    if (word == line.helpCommand->get_name())
        return answerHelpCommand (line, split);

    if (const auto ended = parse (line, split.options))
        return *ended;

    return runCommand (*line.findCommand (line.parsedCommand()->get_name()), split.afterMark);
}
} // namespace

int runWavtransfer (std::vector<std::string> arguments)
{
    return endWithStandardOutputChecked (runCommandLine (std::move (arguments)));
}
